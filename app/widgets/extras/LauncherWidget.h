#pragma once

#include <QLabel>

/// A frameless window in the shape of its picture, which stays on top and is dragged with the left button.
class LauncherWidget : public QLabel {
public:
    explicit LauncherWidget(QWidget* parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    /// It is a drop target, but takes nothing.
    void dragEnterEvent(QDragEnterEvent*) override {}
    void dropEvent(QDropEvent*) override {}

private:
    QPoint dragOffset_;
};
