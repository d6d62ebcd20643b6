#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <QToolButton>

/// A flat icon button. It shows a frame only under the mouse or while checked, and a small
/// triangle when it carries several actions.
class ToolPaletteButton : public QToolButton {
    Q_OBJECT

public:
    explicit ToolPaletteButton(QWidget* parent = nullptr);

    /// What a second click within the double-click interval triggers instead of the default action.
    void setDoubleClickAction(QAction* action) { doubleClickAction_ = action; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void nextCheckState() override;

private:
    void paintIcon(QPainter& painter) const;
    void paintGroupMark(QPainter& painter) const;

    QPointer<QAction> doubleClickAction_;
    QElapsedTimer sinceLastClick_;
};
