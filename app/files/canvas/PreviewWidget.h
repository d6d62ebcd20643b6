#pragma once

#include <QPixmap>
#include <QWidget>

/// A canvas in small. Whoever writes the members calls `update`.
class PreviewWidget : public QWidget {
public:
    explicit PreviewWidget(QWidget* parent = nullptr) : QWidget(parent) {}

    QSize canvasSize{1, 1};
    QPixmap backdrop;
    QColor colour = Qt::white;

protected:
    void paintEvent(QPaintEvent* event) override;
};
