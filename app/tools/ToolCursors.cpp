/*
 * Turns a `ToolCursor` value into a picture from the resources together with the hot spot that
 * belongs to that picture.
 */
#include "tools/ToolCursors.h"

#include <QIcon>
#include <QPixmap>

namespace {

constexpr QSize CursorSize(32, 32);

QCursor drawnCursor(const QString& name, int hotX, int hotY)
{
    // An icon picks the picture that suits the screen's density.
    const QPixmap picture = QIcon(QStringLiteral(":/images/curs_data_%1.png").arg(name)).pixmap(CursorSize);
    // A missing picture gives a cross, so the tool still has a visible pointer.
    return picture.isNull() ? QCursor(Qt::CrossCursor) : QCursor(picture, hotX, hotY);
}

} // namespace

QCursor toolCursor(ToolCursor cursor)
{
    switch (cursor) {
    case ToolCursor::Polygon:
        return drawnCursor("poly", 5, 16);
    case ToolCursor::PointingHand:
        return drawnCursor("handpoint", 5, 1);
    case ToolCursor::OpenHand:
        return drawnCursor("handopen", 7, 7);
    case ToolCursor::GrabbingHand:
        return drawnCursor("handgrab", 8, 9);
    case ToolCursor::ZoomIn:
        return drawnCursor("zoomin", 6, 6);
    case ToolCursor::ZoomOut:
        return drawnCursor("zoomout", 6, 6);
    case ToolCursor::ZoomUnavailable:
        return drawnCursor("zoomunavailable", 6, 6);
    case ToolCursor::Pipette:
        // In a picture of 32 by 32, (0, 31) is the bottom left pixel.
        return drawnCursor("pipette", 0, 31);
    }
    // Reached only by a value outside the enumeration.
    return {};
}
