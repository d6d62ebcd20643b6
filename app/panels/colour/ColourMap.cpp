/*
 * Keeps a grid of colour counts and draws it as a plane or as stacked columns, counting when a
 * draw finds it stale or a refresh asks for it at once. A small area is counted on the spot; a
 * large one goes to the queue as a command, which reports back through takeCount or
 * countCancelled. generation_ ties that answer to the settings it was asked under: each refresh
 * raises it, so an outdated count is dropped and a later draw asks again. image_ caches the plane
 * and is rendered anew when the cells or the background change.
 */
#include "panels/colour/ColourMap.h"

#include "document/PelluxThread.h"
#include "document/WkModel.h"
#include "document/WkRegion.h"
#include "panels/colour/ColourCount.h"
#include "panels/colour/ColourCountCommand.h"

#include <QCoreApplication>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace Nb::colour;

namespace {

constexpr int bitsPerChannel = 8;

/// Makes a byte of a value that has lost its lowest `shift` bits, so that the largest becomes 255.
uchar replicateBits(int value, int shift)
{
    // With a shift of 3, 31 becomes 248, and its top five bits copied below make 255; 16 becomes
    // 128 and then 132. A single bit takes three rounds: 128, 192, 240, 255.
    int byte = value << shift;
    for (int filled = bitsPerChannel - shift; filled < bitsPerChannel; filled *= 2)
        byte |= byte >> filled;
    return static_cast<uchar>(byte);
}

} // namespace

void ColourMap::setChannels(channel horizontal, channel vertical)
{
    horizontalChannel_ = horizontal;
    verticalChannel_ = vertical;
    changeGrid();
}

void ColourMap::setBitsPerAxis(int bits)
{
    // Five bits give a shift of 3 and 32 steps an axis. The shift stays within 0 to 7, so there
    // are at least two steps.
    bitShift_ = bitsPerChannel - std::clamp(bits, 1, bitsPerChannel);
    changeGrid();
}

// Cells of another grid are no cells of this one: until the count is in, the map holds none.
void ColourMap::changeGrid()
{
    cells_.clear();
    imageDirty_ = true;
    gridCounted_ = false;
    refresh(false);
}

void ColourMap::setStatusesViewed(PxPixelStatus statuses)
{
    statusesViewed_ = statuses;
    // The grid is the same, so the old cells remain fit to draw until the new count is in.
    refresh(false);
}

ColourMap::~ColourMap()
{
    // The command can outlive the map, and would otherwise call back into a destroyed object.
    if (counting_)
        counting_->forgetMap();
}

void ColourMap::refresh(bool now)
{
    ++generation_;
    countCancelled_ = false;
    // counting_ stays set: the command still reports to takeCount, and until then draw starts no
    // second count.
    if (counting_)
        counting_->abandon();
    if (now)
        rebuild();
    else
        mapStale_ = true;
}

void ColourMap::rebuild()
{
    // Cleared before pixelsToCount, which sets it again while a mask is being made. The grid then
    // stays uncounted, and the next draw tries again.
    mapStale_ = false;
    imageDirty_ = true;
    cells_.clear();
    if (const std::optional<CountedPixels> pixels = pixelsToCount())
        cells_ = countColours(*pixels, horizontalChannel_, verticalChannel_, bitShift_);
    gridCounted_ = !mapStale_;
}

std::optional<CountedPixels> ColourMap::pixelsToCount()
{
    const WkModel& model = *WkModel::theModel();
    const QImage picture = model.workingImage();
    const QImage* statuses = model.statusImage();
    if (picture.isNull()) {
        qDebug("Warning: tried to build colourMap with no image.");
        return std::nullopt;
    }
    if (!statuses) {
        qDebug("Warning: tried to build colourMap with no status image.");
        return std::nullopt;
    }
    WkRegion* patch = model.activeRegion();
    // Counted when the mask that is being made is there.
    if (patch && patch->isMaskPending()) {
        mapStale_ = true;
        return std::nullopt;
    }
    const QImage* mask = patch ? patch->maskImage() : nullptr;
    // A region without a mask image is counted as the whole picture.
    return CountedPixels{picture, *statuses, mask ? *mask : QImage(), statusesViewed_};
}

// The queue holds the document still while it counts, so that the images it shares stay as they were; and
// where it is closed between sessions, or the engine has gone, the map is counted here.
void ColourMap::countOrAskQueue()
{
    PelluxThread* queue = PelluxThread::instance();
    const QImage picture = WkModel::theModel()->workingImage();
    WkRegion* patch = WkModel::theModel()->activeRegion();
    const QImage* mask = patch && !patch->isMaskPending() ? patch->maskImage() : nullptr;
    const QSize counted = mask ? mask->size() : picture.size();
    // Multiplied in 64 bits, as the product could overflow an int. An area of 2048 by 2048 is just
    // large enough for the queue.
    if (std::int64_t(counted.width()) * counted.height() < leastPixelsCountedAside || !queue ||
        !queue->isOpen() || queue->isLibraryDead()) {
        rebuild();
        return;
    }
    mapStale_ = false;
    std::optional<CountedPixels> pixels = pixelsToCount();
    // Leaves the same state as rebuild does when it has no pixels.
    if (!pixels) {
        imageDirty_ = true;
        cells_.clear();
        gridCounted_ = !mapStale_;
        return;
    }
    // Handed over from the event loop, not from within the paint that asks: the queue shows its work on
    // the status line as it starts it. Meanwhile the queue owns it.
    auto* command = new ColourCountCommand(
        *this, {std::move(*pixels), horizontalChannel_, verticalChannel_, bitShift_, generation_});
    command->setParent(queue);
    counting_ = command;
    // With the queue as its context the timer does not fire once the queue is gone, and the
    // QPointer notices a command deleted before then.
    QTimer::singleShot(0, queue, [queue, handed = QPointer(command)] {
        if (!handed)
            return;
        handed->setParent(nullptr);
        if (queue->isOpen() && !queue->isLibraryDead()) {
            queue->submit(handed);
        } else {
            // The map must be told before the command goes: mapStale_ is already false, so without
            // this no draw would count again until the next change.
            handed->discarded();
            delete handed;
        }
    });
}

void ColourMap::takeCount(unsigned generation, std::optional<Cells> cells)
{
    // Must be null before whenCounted_ runs, since draw starts no count while it is set.
    counting_ = nullptr;
    // Cells asked for at generation 4 are dropped if a change has made it 5 since.
    if (cells && generation == generation_) {
        cells_ = std::move(*cells);
        imageDirty_ = true;
        gridCounted_ = true;
    } else {
        mapStale_ = true;
    }
    if (whenCounted_)
        whenCounted_();
}

void ColourMap::countCancelled(unsigned generation)
{
    counting_ = nullptr;
    mapStale_ = true;
    // Where a change came after the count was asked for, the user cancelled an outdated one: the
    // flag stays false and the next draw counts. Otherwise it holds draw back although the map is
    // stale.
    countCancelled_ = generation == generation_;
    if (whenCounted_)
        whenCounted_();
}

QRgb ColourMap::cellColour(TwoChannels key, const ThirdAndHist& cell) const
{
    // HLS cells carry all of their mean colour; on RGB axes two components come from the cell's
    // place and only the third is a mean. One axis is enough to tell, as cells exist only for two
    // channels of one space.
    if (isHlsChannel(horizontalChannel_))
        return qRgb(uchar(cell.third), uchar(cell.green), uchar(cell.blue));

    const int horizontal = componentIndex(horizontalChannel_);
    const int vertical = componentIndex(verticalChannel_);
    Triple bytes{};
    bytes[horizontal] = replicateBits(key.horizontal, bitShift_);
    bytes[vertical] = replicateBits(key.vertical, bitShift_);
    bytes[remainingComponent(horizontal, vertical)] = uchar(cell.third);
    return qRgb(bytes[0], bytes[1], bytes[2]);
}

void ColourMap::draw(QPainter& painter, Mode mode, const QColor& background)
{
    // Comes before the choice below, which depends on the counting_ and gridCounted_ that this
    // sets.
    if (mapStale_ && !counting_ && !countCancelled_)
        countOrAskQueue();

    const QSize size(painter.device()->width(), painter.device()->height());
    if (countCancelled_) {
        drawWords(painter, size, background, QCoreApplication::translate("ColourMap", "Colors not counted"));
    } else if (!gridCounted_ && isCounting()) {
        drawWords(painter, size, background, QCoreApplication::translate("ColourMap", "Counting Colors..."));
    } else if (mode == Mode::Map) {
        drawMap(painter, size, background);
    } else {
        painter.fillRect(QRect({}, size), background);
        drawHistogram(painter, size);
    }
}

void ColourMap::drawWords(QPainter& painter, QSize size, const QColor& background, const QString& words) const
{
    const QRect area({}, size);
    painter.fillRect(area, background);
    painter.setPen(Qt::black);
    painter.drawText(area, Qt::AlignCenter | Qt::TextWordWrap, words);
}

void ColourMap::drawMap(QPainter& painter, QSize size, const QColor& background)
{
    if (imageDirty_ || background != background_) {
        background_ = background;
        renderImage();
    }
    // Fast scaling keeps the cells as sharp blocks: 32 steps on 256 pixels make blocks of 8.
    painter.drawImage(0, 0, image_.scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation));
}

void ColourMap::renderImage()
{
    imageDirty_ = false;
    const int steps = stepsPerAxis();
    image_ = QImage(steps, steps, QImage::Format_ARGB32_Premultiplied);
    image_.fill(background_);
    // The highest vertical value goes to row 0; with 32 steps, vertical 0 goes to row 31.
    for (const auto& [key, cell] : cells_)
        image_.setPixel(key.horizontal, steps - 1 - key.vertical, cellColour(key, cell));
}

void ColourMap::drawHistogram(QPainter& painter, QSizeF size) const
{
    // Heights go by the square root, so that rare colours still show beside a plain background.
    const double tallest = std::sqrt(double(maxColumnTotal()));
    // Gives the device's y for the top of a stack. Where the tallest column holds 400, cells of
    // 100 and 300 reach 10/20, half the height, and then 20/20, all of it. Without cells `tallest`
    // is 0, but then nothing calls this.
    const auto topOf = [&](std::uint64_t total) {
        return (1 - std::sqrt(double(total)) / tallest) * size.height();
    };

    const double columnWidth = size.width() / stepsPerAxis();
    QPen pen(Qt::black, columnWidth, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
    std::vector<std::uint64_t> totals(stepsPerAxis());
    for (const auto& [key, cell] : cells_) {
        pen.setColor(cellColour(key, cell));
        painter.setPen(pen);
        const double x = (key.horizontal + 0.5) * columnWidth;
        // The root is taken of the running total and not of each cell, so that a column's height
        // follows its sum. The order of the map stacks the cells by rising vertical value.
        std::uint64_t& total = totals[key.horizontal];
        painter.drawLine(QLineF(x, topOf(total), x, topOf(total + cell.hist)));
        total += cell.hist;
    }
}

std::uint64_t ColourMap::maxColumnTotal() const
{
    std::vector<std::uint64_t> totals(stepsPerAxis());
    for (const auto& [key, cell] : cells_)
        totals[key.horizontal] += cell.hist;
    // The range is never empty, as max requires, because an axis has at least two steps. A map
    // without cells gives 0.
    return std::ranges::max(totals);
}
