#include "document/shapes/Shape.h"

#include "document/WkModel.h"
#include "document/shapes/ShapeGeometry.h"

#include <QPainter>

#include <algorithm>
#include <exception>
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

// The colours of the two indices of a `QBitmap`, which a painter's `Qt::color0` and `Qt::color1` pick.
constexpr QRgb ClearBit = qRgb(255, 255, 255);
constexpr QRgb SetBit = qRgb(0, 0, 0);

/// Draws the shape's mask face a byte a pixel, and turns what it covers into indices in place. Not on bits:
/// the toolkit fills the spans of a large drawing side by side, and the spans of a one-bit image share bytes,
/// so that a pixel or two would come out either way from one drawing to the next.
QImage paintedMask(const Shape& shape, const QRect& area, const ImageRectF& visible, int divisor,
                   const QPen& pen, const QBrush& brush)
{
    QImage mask(area.size(), QImage::Format_Alpha8);
    if (mask.isNull())
        throw std::bad_alloc();
    mask.fill(0);
    QPainter painter(&mask);
    painter.translate(-area.topLeft());
    painter.scale(1.0 / divisor, 1.0 / divisor);
    painter.setPen(pen);
    painter.setBrush(brush);
    shape.draw(painter, visible, Shape::Face::Mask, Shape::UseColour::Painter, 0.0);
    painter.end();

    bool covers = false;
    for (int y = 0; y < mask.height(); ++y) {
        uchar* row = mask.scanLine(y);
        std::transform(row, row + mask.width(), row, [&](uchar alpha) {
            covers = covers || alpha != 0;
            return uchar(alpha != 0);
        });
    }
    if (!covers)
        return {};
    // Indexed as a bitmap's bits are when they are unpacked.
    mask.reinterpretAsFormat(QImage::Format_Indexed8);
    mask.setColorTable({ClearBit, SetBit});
    mask.setOffset(area.topLeft());
    return mask;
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
    return pxSelectionMaker(pen, brush)();
}

Shape::MaskMaker Shape::pxSelectionMaker(const QPen& pen, const QBrush& brush) const
{
    const WkModel& model = *WkModel::theModel();
    const QRect area = coveringPixels(grownBy(rectToWorkingResolution(boundingRect()), 1)) &
                       QRect(QPoint(), model.workingSize());
    if (area.isEmpty())
        return [] { return QImage(); };

    const ImageRectF visible = rectFromWorkingResolution(area);
    const int divisor = model.resolution();
    if (std::shared_ptr<const Shape> copy = copyForMask())
        return [copy = std::move(copy), area, visible, divisor, pen, brush] {
            return paintedMask(*copy, area, visible, divisor, pen, brush);
        };
    // Drawn now, and thrown when the maker is called, as it would have been had it been drawn then.
    std::exception_ptr failure;
    QImage mask;
    try {
        mask = paintedMask(*this, area, visible, divisor, pen, brush);
    } catch (const std::bad_alloc&) {
        failure = std::current_exception();
    }
    return [mask = std::move(mask), failure] {
        if (failure)
            std::rethrow_exception(failure);
        return mask;
    };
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
