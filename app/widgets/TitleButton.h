#pragma once

#include <QAbstractButton>

/// A flat icon button for a panel's title bar. It never takes the keyboard focus.
class TitleButton : public QAbstractButton {
    Q_OBJECT

public:
    explicit TitleButton(QWidget* parent);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap smallIcon(QIcon::Mode mode, QIcon::State state) const;
};
