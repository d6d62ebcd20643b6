#include "document/shapes/Shape.h"

#include "document/WkModel.h"
#include "document/shapes/ShapeGeometry.h"
#include "image/ImageDescriptors.h"

#include <QBitmap>
#include <QPainter>

#include <algorithm>
#include <new>
#include <numeric>
#include <utility>

namespace {

int sumOfIndices(const QImage& mask)
{
    int sum = 0;
    for (int y = 0; y < mask.height(); ++y)
        sum = std::accumulate(mask.constScanLine(y), mask.constScanLine(y) + mask.width(), sum);
    return sum;
}

/// Stops at the first pixel set, which most shapes have in their first rows.
bool hasPixelSet(const QImage& mask)
{
    for (int y = 0; y < mask.height(); ++y) {
        const uchar* row = mask.constScanLine(y);
        if (std::any_of(row, row + mask.width(), [](uchar index) { return index != 0; }))
            return true;
    }
    return false;
}

} // namespace

Shape::Shape() : pixelState_(std::make_unique<PixelState>()) {}

Shape::Shape(const Shape& other)
    : changed_(other.changed_), pixelState_(std::make_unique<PixelState>()),
      hitTolerance_(other.hitTolerance_)
{}

Shape::~Shape() = default;

ImageRectF Shape::drawnRect() const
{
    return hasOutlineArea() ? spanning(boundingRect().normalized(), outline_.bounds) : boundingRect();
}

QImage Shape::makePxSelectionQImage(const QPen& pen, const QBrush& brush) const
{
    const WkModel& model = *WkModel::theModel();
    const QRect area = coveringPixels(grownBy(rectToWorkingResolution(boundingRect()), 1)) &
                       QRect(QPoint(), model.workingSize());
    if (area.isEmpty())
        return {};

    QBitmap bitmap(area.size());
    if (bitmap.isNull())
        throw std::bad_alloc();
    bitmap.fill(Qt::color0);
    QPainter painter(&bitmap);
    painter.translate(-area.topLeft());
    painter.scale(1.0 / model.resolution(), 1.0 / model.resolution());
    painter.setPen(pen);
    painter.setBrush(brush);
    draw(painter, rectFromWorkingResolution(area), Face::Mask, UseColour::Painter, 0.0);
    painter.end();

    const QImage bits = bitmap.toImage();
    QImage mask = unpackedMask(bits, bits.rect());
    if (mask.isNull())
        throw std::bad_alloc();
    if (!hasPixelSet(mask))
        return {};
    mask.setOffset(area.topLeft());
    return mask;
}

void Shape::syncPerimeterOutline(const PxSession* session)
{
    // The old outline has stayed where the shape was before it was dragged.
    announceDirtyArea(outline_.bounds, DirtyHint::Edit);
    buildPolylines(outline_, session);
    announceDirtyArea(outline_.bounds, DirtyHint::Edit);
}

PixelState& Shape::rasterised(const QPen& pen, const QBrush& brush)
{
    if (!pixelState_->hasMask())
        pixelState_->rasterise(*this, pen, brush);
    return *pixelState_;
}

std::unique_ptr<PixelState> Shape::takePixelState()
{
    return std::exchange(pixelState_, std::make_unique<PixelState>());
}

void Shape::clearPixelState()
{
    pixelState_->clear();
}

int Shape::pixelSum() const
{
    return pixelState_->hasMask() ? sumOfIndices(*pixelState_->mask()) : 0;
}

void Shape::adoptLineScale(double lineScale) const
{
    if (lineScale > 0)
        hitTolerance_ = lineScale / 2;
}
