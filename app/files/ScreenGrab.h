#pragma once

#include <QPixmap>
#include <QTimer>
#include <QWidget>

#include <optional>

/// Freezes the screen and lets the user drag a rectangle out of it. A click takes it all; Escape gives up.
class ScreenGrab : public QWidget {
    Q_OBJECT

public:
    ScreenGrab();

    /// Grabs the screen after a pause in which our own windows can leave it, then calls `selectFrom`.
    void begin();
    /// Fills the screen with `desktop` for the user to choose from.
    void selectFrom(const QPixmap& desktop);

signals:
    /// Once for each grab. Null when the user gave up, or the screen could not be read.
    void grabbedPixmap(const QPixmap& pixmap);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void finish(const QPixmap& result);

    QTimer pause_;
    QPixmap desktop_;
    std::optional<QPoint> anchor_;
    QRect selection_;
};
