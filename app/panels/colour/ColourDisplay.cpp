/*
 * Turns mouse drags, sweeps from an edge and picked colours into a selected region of channel
 * values, publishes that region and paints it over the plot of the colour map. A gesture keeps its
 * bins in strokeMask_, worked out afresh from its start and current point at each move, and only
 * its end merges them into selectionMask_. What is shown and published is the two combined under
 * modifiers_, so these must be set before a stroke is drawn. Mouse points are widget pixels with y
 * downwards; valuesAt turns them into values that grow upwards, and paintEvent flips them back.
 */
#include "panels/colour/ColourDisplay.h"

#include "document/WkModel.h"
#include "document/overlay/WkStatusArray.h"
#include "support/OvAppPrefsStore.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <array>
#include <utility>

using namespace Nb::colour;
using Mode = ColourMap::Mode;

namespace {

constexpr int maxValue = channelValueCount - 1;
constexpr QSize planeSize(channelValueCount, channelValueCount);
constexpr QSize swatchSize(16, 16);

struct Background {
    const char* name;
    QRgb colour;
};

constexpr std::array backgrounds{Background{"Gray background", qRgb(240, 240, 240)},
                                 Background{"Yellow background", qRgb(255, 255, 224)},
                                 Background{"Blue background", qRgb(240, 255, 255)}};

/// The bins of `binSize` values square whose value at `sampled`, counted from the bin's corner, is selected.
QRegion requantised(const QRegion& selection, int binSize, int sampled)
{
    // Rounds up to the first bin corner whose sampled value is at or past `value`. Selected values
    // 16 to 31 with bins of 32 give 0 and 32 when sampled at 16, so the whole first bin is kept;
    // sampled at 0, both ends come to 32 and nothing is left.
    const auto firstBinFrom = [=](int value) { return (value - sampled + binSize - 1) / binSize * binSize; };
    QRegion bins;
    for (const QRect& part : selection) {
        const QPoint start(firstBinFrom(part.left()), firstBinFrom(part.top()));
        const QPoint end(firstBinFrom(part.right() + 1), firstBinFrom(part.bottom() + 1));
        // A part that holds no sampled value gives a rectangle without width or height, which adds
        // nothing.
        bins += QRect(start, QSize(end.x() - start.x(), end.y() - start.y()));
    }
    return bins;
}

// Reads only the horizontal extent of each part, which is enough as histogram strokes cover the
// full height. Parts must lie within 0 to 255, since fill_n checks no bounds.
std::vector<bool> columnsOf(const QRegion& selection)
{
    std::vector<bool> bits(channelValueCount);
    for (const QRect& part : selection)
        std::fill_n(bits.begin() + part.left(), part.width(), true);
    return bits;
}

// Row y stands for vertical value y, not flipped as the painted plot is. The fill is needed
// because a new QImage starts with uninitialised pixels.
QImage lookupOf(const QRegion& selection)
{
    QImage lookup(planeSize, QImage::Format_Mono);
    lookup.fill(0);
    for (const QRect& part : selection) {
        for (int y = part.top(); y <= part.bottom(); ++y) {
            for (int x = part.left(); x <= part.right(); ++x)
                lookup.setPixel(x, y, 1);
        }
    }
    return lookup;
}

} // namespace

ColourDisplay::ColourDisplay(QWidget* parent) : QFrame(parent)
{
    setBackgroundRole(QPalette::Window);
    setAttribute(Qt::WA_Hover);
    // paintEvent covers the whole widget, so Qt need not erase it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    colourMap_.setWhenCounted([this] { update(); });
    connect(&OvAppPrefsStore::instance()->colour(UserColour::Highlight), &WkColor::colorChanged, this,
            &ColourDisplay::highlightColourChanged);
}

void ColourDisplay::setChannels(channel horizontal, channel vertical)
{
    colourMap_.setChannels(horizontal, vertical);
}

void ColourDisplay::setColourBits(int bits)
{
    colourMap_.setBitsPerAxis(bits);
    // Read back from the map, which limits the bits, and not worked out from `bits`.
    const int binSize = 1 << colourMap_.bitShift();
    selectionMask_ = requantised(selectionMask_, binSize, mode_ == Mode::Histogram ? 0 : binSize / 2);
    updateHighlight();
    update();
}

void ColourDisplay::setStatusMask(PxPixelStatus statuses)
{
    colourMap_.setStatusesViewed(statuses);
    // Not updateHighlight: the region is the same and only the classes sent along with it differ,
    // so its comparison would hold the signal back.
    emitHighlight();
    update();
}

void ColourDisplay::rebuildOnPaint()
{
    colourMap_.refresh(false);
    update();
}

void ColourDisplay::statusArrayChanged()
{
    // A pixel that moves from one class of PxStClasses to another is counted either way, so the
    // count can stay.
    if (colourMap_.statusesViewed() != PxStClasses)
        rebuildOnPaint();
}

void ColourDisplay::highlightColourChanged(QColor)
{
    update();
}

void ColourDisplay::colourPicked(QColor colour, Qt::KeyboardModifiers modifiers)
{
    modifiers_ = modifiers;
    if (modifiers != Qt::ShiftModifier && modifiers != Qt::AltModifier)
        unHighlight();

    const QPoint values(channelValue(colour, horizontalChannel()), channelValue(colour, verticalChannel()));
    // With a bit shift of 3, a value of 100 selects 96 to 103.
    strokeMask_ = binsCovering({values, values});
    updateHighlight();
    update();
    // May follow the publishing, as merging leaves the effective selection unchanged.
    mergeStroke();
}

void ColourDisplay::unHighlight()
{
    strokeMask_ = {};
    selectionMask_ = {};
    update();
    emit unHighlit();
    emitHighlight();
}

void ColourDisplay::prepareSweep(ColourWorkSpace::Edge edge)
{
    // With pressedInside_ false, the next move with the left button down begins a gesture at this
    // edge. endGesture sets it back, so later moves need a press or another call of this.
    wiperEdge_ = edge;
    pressedInside_ = false;
}

void ColourDisplay::mousePressEvent(QMouseEvent* event)
{
    if (!event->buttons().testFlag(Qt::LeftButton))
        return;
    emit clickInColourDisplay();
    pressedInside_ = true;
    const QPoint point = clamped(event->position().toPoint());
    beginGesture(point, event->modifiers());
    // Makes a click without a move select the bin under it.
    dragTo(point);
}

void ColourDisplay::mouseMoveEvent(QMouseEvent* event)
{
    if (!event->buttons().testFlag(Qt::LeftButton))
        return;
    // Some tablets start to drag without having reported a press.
    if (!inGesture_ && QApplication::mouseButtons() == Qt::NoButton)
        mousePressEvent(event);

    const QPoint point = clamped(event->position().toPoint());
    if (!inGesture_ && !pressedInside_)
        beginGesture(pointOnWiperEdge(point), event->modifiers());
    if (inGesture_)
        dragTo(point);
}

void ColourDisplay::mouseReleaseEvent(QMouseEvent*)
{
    endGesture();
}

void ColourDisplay::beginGesture(QPoint start, Qt::KeyboardModifiers modifiers)
{
    // Drops other modifiers, so that a drag with Control alone replaces the selection as a plain
    // one does.
    modifiers_ = modifiers & (Qt::ShiftModifier | Qt::AltModifier);
    if (modifiers_ == Qt::NoModifier)
        unHighlight();
    else if (modifiers_.testFlags(Qt::ShiftModifier | Qt::AltModifier))
        qDebug("Can't handle control-shift modifier yet");
    dragStart_ = start;
    inGesture_ = true;
}

void ColourDisplay::dragTo(QPoint point)
{
    dragEnd_ = point;
    drawStroke();
    update();
    updateHighlight();
}

void ColourDisplay::endGesture()
{
    pressedInside_ = true;
    if (std::exchange(inGesture_, false))
        mergeStroke();
}

QPoint ColourDisplay::clamped(QPoint point) const
{
    // The upper limits lie one past the last pixel, so that a drag to the far edges can reach the
    // highest value.
    return {std::clamp(point.x(), 0, width()), std::clamp(point.y(), 0, height())};
}

QPoint ColourDisplay::valuesAt(QPoint point) const
{
    const auto valueAt = [](int distance, int length) {
        // Pixel 256 of 512 gives 127.5 and so 127. The lower limit of 1 prevents a division by
        // zero in a widget without size.
        return static_cast<int>(distance * (1.0 / std::max(length, 1)) * maxValue);
    };
    return {valueAt(point.x(), width()), valueAt(height() - point.y(), height())};
}

QPoint ColourDisplay::pointOnWiperEdge(QPoint point) const
{
    // The first move seen may already be far inside. If the sweep started there, it could not
    // shrink behind that point when the pointer turns back.
    switch (wiperEdge_) {
    case ColourWorkSpace::top:
        return {point.x(), 0};
    case ColourWorkSpace::right:
        return {width(), point.y()};
    case ColourWorkSpace::bottom:
        return {point.x(), height()};
    case ColourWorkSpace::left:
        return {0, point.y()};
    case ColourWorkSpace::noEdge:
        break;
    }
    return point;
}

QRect ColourDisplay::binsCovering(QRect values) const
{
    if (mode_ == Mode::Histogram)
        values.setCoords(values.left(), 0, values.right(), maxValue);
    // The low bits, 7 at a shift of 3, are cleared at one end and set at the other: values 100 to
    // 110 become 96 to 111.
    const int lowBits = (1 << colourMap_.bitShift()) - 1;
    return {QPoint(values.left() & ~lowBits, values.top() & ~lowBits),
            QPoint(values.right() | lowBits, values.bottom() | lowBits)};
}

void ColourDisplay::drawStroke()
{
    QRect values = QRect::span(valuesAt(dragStart_), valuesAt(dragEnd_));
    if (!pressedInside_) {
        // A sweep is as wide as its edge, and leaves no value behind it: rounding could miss the last.
        if (wiperEdge_ != ColourWorkSpace::right)
            values.setLeft(0);
        if (wiperEdge_ != ColourWorkSpace::left)
            values.setRight(maxValue);
        // Values grow upwards, while a QRect's top is its smallest y. A sweep from the widget's
        // top edge runs from 255 down to the pointer, so its smallest value must stay as it is.
        if (wiperEdge_ != ColourWorkSpace::top)
            values.setTop(0);
        if (wiperEdge_ != ColourWorkSpace::bottom)
            values.setBottom(maxValue);
    }
    strokeMask_ = binsCovering(values);
}

void ColourDisplay::mergeStroke()
{
    selectionMask_ = effectiveSelection();
    strokeMask_ = {};
}

QRegion ColourDisplay::effectiveSelection() const
{
    // Outside a gesture the stroke is empty, so modifiers left over from the last one have no
    // effect.
    return modifiers_ == Qt::AltModifier ? selectionMask_ - strokeMask_ : selectionMask_ + strokeMask_;
}

void ColourDisplay::updateHighlight()
{
    // Every emission restarts the search through the picture, and most moves stay within one bin.
    if (!effectiveSelection().xored(emittedMask_).isEmpty())
        emitHighlight();
}

void ColourDisplay::emitHighlight()
{
    // Stored before the signals go out, so that a slot that asks isHighlightEmpty hears of the
    // selection being published.
    emittedMask_ = effectiveSelection();
    const PxPixelStatus statuses = colourMap_.statusesViewed();
    if (mode_ == Mode::Histogram)
        emit highlightChanged(columnsOf(emittedMask_), horizontalChannel(), statuses);
    else
        emit highlightChanged(lookupOf(emittedMask_), horizontalChannel(), verticalChannel(), statuses);
}

void ColourDisplay::paintEvent(QPaintEvent*)
{
    const QColor highlight = userColour(UserColour::Highlight);
    if (std::exchange(pushHighlightColour_, false))
        WkModel::theModel()->statusArray()->highlightColourChanged(highlight);

    // Drawn at one pixel a value and stretched to the widget at the end, so the selection needs no
    // scaling here.
    QPixmap plot(planeSize);
    QPainter plotter(&plot);
    colourMap_.draw(plotter, mode_, backgrounds[backgroundIndex_].colour);
    const QColor wash = QColor::fromRgba(overlayRgba(highlight, highlightMinimumAlpha));
    // Row 0 is value 255: values 96 to 103 fill rows 152 to 159. The parts of a region do not
    // overlap, so no pixel gets the wash twice.
    for (const QRect& part : effectiveSelection())
        plotter.fillRect(part.left(), maxValue - part.bottom(), part.width(), part.height(), wash);
    // The pixmap must not be drawn while a painter is still active on it.
    plotter.end();

    QPainter(this).drawPixmap(rect(), plot);
}

void ColourDisplay::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    for (const Background& background : backgrounds) {
        QPixmap swatch(swatchSize);
        swatch.fill(background.colour);
        menu.addAction(swatch, background.name)->setCheckable(true);
    }
    menu.actions().at(backgroundIndex_)->setChecked(true);
    if (QAction* chosen = menu.exec(event->globalPos())) {
        // The actions stand in the order of `backgrounds`, so one index fits both. A repaint is
        // enough, as the background plays no part in the count.
        backgroundIndex_ = static_cast<int>(menu.actions().indexOf(chosen));
        update();
    }
}
