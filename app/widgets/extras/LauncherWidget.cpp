/*
 * Shows a picture as a window of the same shape. The constructor hardens the picture's edges,
 * sizes the window to it and takes the window's mask from its transparency. The mouse handlers
 * then move the window by the offset noted when the left button went down.
 */
#include "widgets/extras/LauncherWidget.h"

#include <QBitmap>
#include <QDebug>
#include <QMouseEvent>

#include <span>

namespace {

/// A window's mask is all or nothing, so whatever shows at all becomes opaque.
QImage withHardEdges(QImage image)
{
    // This format keeps colours unpremultiplied, so raising the alpha leaves them as they are:
    // 0x40FF8000 becomes 0xFFFF8000.
    image.convertTo(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (QRgb& pixel : std::span(reinterpret_cast<QRgb*>(image.scanLine(y)), size_t(image.width()))) {
            if (qAlpha(pixel) != 0)
                pixel |= qRgba(0, 0, 0, 255);
        }
    }
    return image;
}

} // namespace

LauncherWidget::LauncherWidget(QWidget* parent)
    : QLabel(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setContextMenuPolicy(Qt::ActionsContextMenu);
    const QImage image(":/images/launcherwidget_sketch.png");
    qDebug() << "LauncherWidget image: " << image.rect();

    const QPixmap picture = QPixmap::fromImage(withHardEdges(image));
    resize(picture.size());
    qDebug() << picture.rect() << rect();
    setPixmap(picture);
    setMask(picture.mask());
    setAcceptDrops(true);
}

void LauncherWidget::mousePressEvent(QMouseEvent* event)
{
    // With the frame at (500, 300), a press at (510, 320) stores (10, 20). A move to (600, 400)
    // then puts the frame at (590, 380).
    if (event->button() == Qt::LeftButton)
        dragOffset_ = event->globalPosition().toPoint() - frameGeometry().topLeft();
}

void LauncherWidget::mouseMoveEvent(QMouseEvent* event)
{
    if (event->buttons().testFlag(Qt::LeftButton))
        move(event->globalPosition().toPoint() - dragOffset_);
}
