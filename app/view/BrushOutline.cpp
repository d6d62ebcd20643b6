#include "view/BrushOutline.h"

#include "document/WkModel.h"
#include "document/WkRegion.h"
#include "document/shapes/Brushing.h"
#include "tools/BrushingTool.h"
#include "view/WkZoomWidget.h"

#include <QPainter>

#include <algorithm>

namespace {

// The centre marks, in screen pixels from the centre.
constexpr int armStart = 4;
constexpr int armEnd = 8;
constexpr int squareReach = 5;

/// From this many screen pixels to a working pixel, the footprint shows.
constexpr double footprintScale = 5;
constexpr int footprintAlpha = 45;
constexpr int ringAlpha = 220;

QColor withAlpha(QColor colour, int alpha)
{
    colour.setAlpha(alpha);
    return colour;
}

/// Fills `right`, which lies to the right of pixel (0, 0), and its likenesses below, to the left and above.
void fillArms(QPainter& painter, const QRect& right, const QColor& colour)
{
    const QRect left(QPoint(-right.right(), right.top()), right.size());
    for (const QRect& arm : {right, left}) {
        painter.fillRect(arm, colour);
        painter.fillRect(QRect(arm.topLeft().transposed(), arm.size().transposed()), colour);
    }
}

constexpr QRect crosshairArm(QPoint(armStart, 0), QPoint(armEnd, 0));

void paintCrosshair(QPainter& painter, const QColor& colour)
{
    fillArms(painter, crosshairArm.adjusted(0, -1, 0, 1), Qt::white);
    fillArms(painter, crosshairArm.adjusted(-1, 0, 1, 0), Qt::white);
    fillArms(painter, crosshairArm, colour);
}

void paintSquare(QPainter& painter, const QColor& colour)
{
    const QRect side(QPoint(squareReach, -squareReach), QPoint(squareReach, squareReach));
    fillArms(painter, side.adjusted(-1, -1, 1, 1), Qt::white);
    fillArms(painter, side, colour);
}

} // namespace

BrushOutline::BrushOutline(const WkZoomWidget& canvas)
    : imageOrigin_(canvas.imageRect().topLeft()), imageSize_(canvas.imageRect().size()),
      screenCentre_(canvas.brushOutlinePos()), scale_(canvas.workingScale()),
      centre_(QPointF(screenCentre_) * (1 / scale_)), diameter_(BrushingTool::brushSize())
{}

QRect BrushOutline::widgetArea() const
{
    const double reach = std::max(diameter_ * 0.5, armEnd / scale_) + 0.5;
    const QRectF workingPixels =
        coveringPixels({centre_ - QPointF(reach, reach), centre_ + QPointF(reach, reach)});
    const QRectF onScreen(workingPixels.topLeft() * scale_, workingPixels.bottomRight() * scale_);
    return coveringPixels(onScreen.adjusted(-1, -1, 1, 1)).translated(imageOrigin_);
}

void BrushOutline::paint(QPainter& painter, const QColor& colour) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.translate(imageOrigin_);
    if (scale_ >= footprintScale) {
        // A stroke stops at the picture's edge, although a working pixel of its last row or column may reach
        // past it; the ring still shows the brush whole.
        painter.save();
        painter.setClipRect(QRect(QPoint(), imageSize_), Qt::IntersectClip);
        paintFootprint(painter, withAlpha(colour, footprintAlpha));
        painter.restore();
    }

    painter.translate(screenCentre_);
    if (isOverActivePatch())
        paintSquare(painter, withAlpha(colour, 255));
    else
        paintCrosshair(painter, withAlpha(colour, 255));
    paintRing(painter, withAlpha(colour, ringAlpha));
    painter.restore();
}

void BrushOutline::paintFootprint(QPainter& painter, const QColor& colour) const
{
    const double radius = diameter_ * 0.5;
    const QPoint corner = pixelAt(centre_ - QPointF(radius, radius)) - QPoint(1, 1);

    // Painted just as a stroke paints its mask, and only then given its colour.
    QImage footprint(diameter_ + 3, diameter_ + 3, QImage::Format_Mono);
    footprint.setColorTable({qRgba(0, 0, 0, 0), qRgb(255, 255, 255)});
    footprint.fill(0);
    QPainter dabPainter(&footprint);
    dabPainter.setPen(QPen(Qt::white, diameter_, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    paintDot(dabPainter, centre_ - corner);
    dabPainter.end();

    footprint.setColor(1, colour.rgba());
    painter.drawImage(QRectF(QPointF(corner) * scale_, QSizeF(footprint.size()) * scale_),
                      footprint.convertToFormat(QImage::Format_ARGB32_Premultiplied));
}

void BrushOutline::paintRing(QPainter& painter, const QColor& colour) const
{
    // A dark edge outside and a light one inside keep the ring visible on any picture.
    constexpr double edge = 0.1;
    const double radius = diameter_ * 0.5 * scale_;
    const auto circle = [&](const QColor& ink, double r) {
        painter.setPen(QPen(ink, 1));
        painter.drawEllipse(QPointF(), r, r);
    };
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    circle(Qt::black, radius + edge);
    circle(Qt::white, radius - edge);
    circle(colour, radius);
}

bool BrushOutline::isOverActivePatch() const
{
    const WkRegion* patch = WkModel::theModel()->activeRegion();
    return patch && patch->shape()->contains(fromWorkingResolution(centre_));
}

QCursor BrushOutline::crosshairCursor(const QColor& colour)
{
    constexpr int cursorSide = 32;
    QPixmap picture(cursorSide, cursorSide);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.translate(armEnd, armEnd);
    fillArms(painter, crosshairArm, withAlpha(colour, 255));
    painter.end();
    return QCursor(picture, armEnd, armEnd);
}
