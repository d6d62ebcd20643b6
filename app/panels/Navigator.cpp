/*
 * Paints a small copy of the model's image and turns presses and drags on it into requests to move
 * the view. `updateImage` drops both cached pictures; the next paint works out scale and offset,
 * then makes whatever is missing. The mouse handlers and the partial repaints convert between
 * widget and image pixels with the scale and offset of the last paint. A press or drag changes no
 * box here: it emits a signal, and `setRect` brings the new box.
 */
#include "panels/Navigator.h"

#include "document/WkModel.h"
#include "document/WkRegion.h"
#include "document/shapes/Shape.h"
#include "image/OvSourceImage.h"
#include "tools/ToolCursors.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <utility>

namespace {

constexpr int SmallestSide = 80;
/// Covers the antialiased outline of the box.
constexpr int RepaintMargin = 3;
/// Several samples to each pixel of any likely thumbnail, yet quick to average.
constexpr int ReducedSide = 1600;
/// Between the widget's edge and a message in its place.
constexpr int TextMargin = 6;

const OvSourceImage* sourceImage()
{
    return WkModel::theModel()->sourceImage();
}

// Keeps the proportions, so 4000 x 3000 becomes 1600 x 1200, and never enlarges. The default fast
// scaling picks pixels without averaging; the smoothing is left to `thumbnailOf`.
QImage reduce(const QImage& image)
{
    const bool isLarge = std::max(image.width(), image.height()) > ReducedSide;
    const QImage sampled = isLarge ? image.scaled(ReducedSide, ReducedSide, Qt::KeepAspectRatio) : image;
    return sampled.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

void drawActivePatch(QPainter& painter)
{
    const WkRegion* patch = WkModel::theModel()->activeRegion();
    if (!patch)
        return;
    painter.save();
    // Width 0 makes a cosmetic pen, one pixel wide however far the painter is scaled down.
    painter.setPen(QPen(patch->colour(), 0));
    const Shape* shape = patch->shape();
    shape->draw(painter, shape->boundingRect(), Shape::Face::Plain, Shape::UseColour::Painter, 0);
    painter.restore();
}

} // namespace

Navigator::Navigator(QWidget* parent)
    : QWidget(parent), pointingHand_(toolCursor(ToolCursor::PointingHand)),
      openHand_(toolCursor(ToolCursor::OpenHand)), grabbingHand_(toolCursor(ToolCursor::GrabbingHand))
{
    setMouseTracking(true);
    setMinimumSize(SmallestSide, SmallestSide);
    connect(WkModel::theModel(), &WkModel::activeRegionChanged, this, qOverload<>(&QWidget::update));
}

// A scale of 0 makes the mouse handlers ignore presses and drags once the image is closed. With a
// new image, the old scale and box stay until the next paint and the next `setRect`.
void Navigator::updateImage()
{
    reduced_ = {};
    thumbnail_ = {};
    if (!sourceImage()) {
        scale_ = 0;
        viewBox_ = {};
    }
    setCursor(sourceImage() ? pointingHand_ : QCursor(Qt::ArrowCursor));
    updateGeometry();
    update();
}

void Navigator::setRect(const GRectF& box)
{
    const GRectF old = std::exchange(viewBox_, box);
    // A null box is painted as a frame around the whole image, so changing to or from it can touch
    // any part of the widget.
    if (box.isNull() || old.isNull()) {
        update();
    } else if (box.intersects(old)) {
        updateAround(box | old);
    } else {
        // Two separate areas, so that a far jump does not repaint everything in between.
        updateAround(box);
        updateAround(old);
    }
}

QSize Navigator::sizeHint() const
{
    const OvSourceImage* image = sourceImage();
    // At a width of 300, a 4000 x 3000 image gives 225. A 6000 x 1000 one gives 50, which is
    // raised to 80, as is the 0 for no image.
    const int fittingHeight =
        image ? floorToInt(static_cast<double>(image->height()) * width() / image->width()) : 0;
    return {SmallestSide, std::clamp(fittingHeight, SmallestSide, QWIDGETSIZE_MAX)};
}

void Navigator::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The hint depends on the width alone, so a change of height need not bother the layout again.
    if (event->size().width() != event->oldSize().width())
        updateGeometry();
}

void Navigator::paintEvent(QPaintEvent*)
{
    const OvSourceImage* image = sourceImage();
    if (!image)
        return;
    // Must precede `thumbnailOf`, which takes its size from `scale_`.
    fitThumbnail(image->size());

    QPainter painter(this);
    const QPixmap& thumbnail = thumbnailOf(image->image());
    if (thumbnail.isNull()) {
        // The next repaint tries again, and shows the picture once there is room for it.
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(rect().adjusted(TextMargin, TextMargin, -TextMargin, -TextMargin),
                         Qt::AlignCenter | Qt::TextWordWrap,
                         tr("There was not enough memory to show the picture here."));
    } else {
        painter.drawPixmap(offset_, thumbnail);
    }

    // From here on drawing is in image pixels. The thumbnail and the message above are placed in
    // widget pixels.
    painter.translate(offset_);
    painter.scale(scale_, scale_);
    painter.setRenderHint(QPainter::Antialiasing);
    drawActivePatch(painter);
    painter.setPen(QPen(Qt::red, 0));
    // Half a screen pixel in, or the widget's edge would cut the frame's line in two.
    const double inset = 0.5 / scale_;
    painter.drawRect(viewBox_.isNull() ? QRectF(image->rect()).adjusted(inset, inset, -inset, -inset)
                                       : viewBox_);
}

void Navigator::fitThumbnail(const QSize& imageSize)
{
    const auto scaleToFit = [](int room, int length) {
        return 1 / static_cast<float>(length) * static_cast<float>(room);
    };
    // The tighter side decides: a 4000 x 3000 image in a 300 x 200 widget gets about 0.067 from
    // the height, not 0.075. That leaves some 33 pixels of width, hence an offset of 17.
    scale_ = std::min(scaleToFit(width(), imageSize.width()), scaleToFit(height(), imageSize.height()));
    const QSizeF spare = QSizeF(size()) - QSizeF(imageSize) * scale_;
    offset_ = roundHalfUp(QPointF(spare.width(), spare.height()) / 2);
}

const QPixmap& Navigator::thumbnailOf(const QImage& image)
{
    if (reduced_.isNull())
        reduced_ = reduce(image);
    // Counted in device pixels, and at least 1 x 1 for very narrow images. A thumbnail that could
    // not be made has size 0 x 0, which never matches, so each paint tries again.
    const QSize wanted = (image.size() * (scale_ * devicePixelRatio())).expandedTo({1, 1});
    if (thumbnail_.size() != wanted)
        thumbnail_ =
            QPixmap::fromImage(reduced_.scaled(wanted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    thumbnail_.setDevicePixelRatio(devicePixelRatio());
    return thumbnail_;
}

QRect Navigator::widgetRect(const ImageRectF& rect) const
{
    return coveringPixels(QRectF(rect.topLeft() * scale_, rect.size() * scale_)).translated(offset_);
}

void Navigator::updateAround(const ImageRectF& rect)
{
    update(widgetRect(rect).adjusted(-RepaintMargin, -RepaintMargin, RepaintMargin, RepaintMargin));
}

void Navigator::mousePressEvent(QMouseEvent* event)
{
    // Also keeps the division below from meeting a scale of 0.
    if (scale_ == 0 || !event->buttons().testFlag(Qt::LeftButton))
        return;
    setCursor(grabbingHand_);
    pressPoint_ = event->position().toPoint();
    // A press inside the box only starts a drag; one outside first asks for the view to be centred
    // there.
    if (!widgetRect(viewBox_).contains(pressPoint_))
        emit rectCenterChanged(roundHalfUp(QPointF(pressPoint_ - offset_) / scale_));
    boxAtPress_ = viewBox_; // The view has reported back by now, so a drag goes on from the centred box.
}

// The drag is measured from the press and not from the last move, so rounding does not add up. At
// a scale of 0.1, 12 widget pixels to the right ask for a corner 120 image pixels further on.
void Navigator::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint position = event->position().toPoint();
    if (!event->buttons().testFlag(Qt::LeftButton))
        showHoverCursor(position);
    else if (scale_ != 0)
        emit rectChanged({boxAtPress_.topLeft() + QPointF(position - pressPoint_) / scale_, QSizeF(-1, -1)});
}

void Navigator::mouseReleaseEvent(QMouseEvent* event)
{
    // While the left button is still held, releasing another one leaves the grabbing hand in
    // place.
    if (!event->buttons().testFlag(Qt::LeftButton))
        showHoverCursor(event->position().toPoint());
}

void Navigator::showHoverCursor(QPoint position)
{
    if (sourceImage())
        setCursor(widgetRect(viewBox_).contains(position) ? openHand_ : pointingHand_);
}
