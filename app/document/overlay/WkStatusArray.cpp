#include "document/overlay/WkStatusArray.h"

#include "document/DocumentHost.h"
#include "document/PelluxThread.h"
#include "document/WkModel.h"
#include "document/WkRegion.h"
#include "document/commands/PxCmdSetStatus.h"
#include "image/OrderedBands.h"
#include "support/OvAppPrefsStore.h"

#include <QAbstractSlider>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

namespace {

constexpr int statusValueCount = 256;
constexpr QRgb noHighlight = qRgba(255, 255, 255, 0);

uchar* rowOf(const PxImage& image, int y)
{
    return static_cast<uchar*>(image.data) + static_cast<std::ptrdiff_t>(y) * image.rowBytes;
}

QList<QRgb> maskColourTable()
{
    const auto maskRgba = [](UserColour which) { return overlayRgba(userColour(which), 0); };
    QList<QRgb> table(statusValueCount, 0);
    table[PxStOutside] = overlayRgba(Qt::white, 0);
    table[PxStForeground] = maskRgba(UserColour::KeepMask);
    table[PxStBackground] = maskRgba(UserColour::DeleteMask);
    table[PxStComplex] = maskRgba(UserColour::BlendMask);
    const QRgb protection = maskRgba(UserColour::Protection);
    for (int status = PxStClasses + 1; status < statusValueCount; ++status)
        table[status] = status & PxStProtected ? protection : table[status & PxStClasses];
    return table;
}

using StatusCounts = std::array<qsizetype, statusValueCount>;

/// Adds `sign` times each status of a row to the counts, a run at a time: a status map is mostly long runs.
void countRow(StatusCounts& counts, const uchar* row, int width, int sign)
{
    for (int x = 0; x < width;) {
        const uchar status = row[x];
        const std::uint64_t eight = status * std::uint64_t{0x0101010101010101};
        int end = x + 1;
        for (std::uint64_t word = 0; end + 8 <= width; end += 8) {
            std::memcpy(&word, row + end, sizeof word);
            if (word != eight)
                break;
        }
        while (end < width && row[end] == status)
            ++end;
        counts[status] += sign * static_cast<qsizetype>(end - x);
        x = end;
    }
}

/// Whether the eight bytes at the two places are the same.
bool sameWord(const uchar* first, const uchar* second)
{
    std::uint64_t a = 0;
    std::uint64_t b = 0;
    std::memcpy(&a, first, sizeof a);
    std::memcpy(&b, second, sizeof b);
    return a == b;
}

/// Brings a row of the snapshot up to the engine's, and the counts with it. Only the stretches that differ
/// are counted and written: an edit leaves most of the rectangle that it published as it was. Answers whether
/// any differed.
bool refreshRow(StatusCounts& counts, uchar* kept, const uchar* fresh, int width)
{
    bool differed = false;
    for (int x = 0; x < width;) {
        while (x + 8 <= width && sameWord(kept + x, fresh + x))
            x += 8;
        while (x < width && kept[x] == fresh[x])
            ++x;
        if (x == width)
            return differed;
        differed = true;
        int end = x + 1;
        while (end + 8 <= width && !sameWord(kept + end, fresh + end))
            end += 8;
        while (end < width && kept[end] != fresh[end])
            ++end;
        countRow(counts, kept + x, end - x, -1);
        countRow(counts, fresh + x, end - x, 1);
        std::memcpy(kept + x, fresh + x, std::size_t(end - x));
        x = end;
    }
    return differed;
}

/// Below this many bytes the rows are read on the calling thread alone: starting helpers would cost more.
constexpr qsizetype leastSharedArea = qsizetype{1} << 22;
constexpr int rowsPerBand = 64;

StatusCounts& operator+=(StatusCounts& total, const StatusCounts& more)
{
    for (int status = 0; status < statusValueCount; ++status)
        total[status] += more[status];
    return total;
}

PxPixelStatus statusesCounted(const StatusCounts& counts)
{
    PxPixelStatus seen = 0;
    for (int status = 0; status < statusValueCount; ++status) {
        if (counts[status] != 0)
            seen |= status;
    }
    return seen;
}

/// For an image that was filled with 0 at first, so that the rows' padding is clear.
bool hasSetBit(const QImage& image)
{
    return std::any_of(image.constBits(), image.constBits() + image.sizeInBytes(),
                       [](uchar bits) { return bits; });
}

/// How `copyRows` brings the rows of a snapshot up to the engine's.
enum class RowCopy {
    Whole,   ///< Copies and counts every pixel, into counts that leave the area out.
    Changes, ///< Writes only what differs, and moves its pixels from the old status to the new.
};

/// Copies an area of `engine` into `snapshot`, which must be of its size, unshared and not null, and keeps
/// `counts` of it. Large areas are shared out among the processors. Answers whether a pixel differed, which
/// `RowCopy::Whole` does not look at: it answers true.
bool copyRows(const PxImage& engine, QImage& snapshot, StatusCounts& counts, const QRect& area, RowCopy copy)
{
    if (area.isEmpty())
        return false; // Without asking for the bits, which would copy an image that is shared.
    // Written through one pointer taken here: the image is not shared, and the helpers must not detach it.
    uchar* const bits = snapshot.bits();
    const qsizetype rowBytes = snapshot.bytesPerLine();
    const auto copyBetween = [&](int top, int bottom, StatusCounts& into) {
        bool differed = copy == RowCopy::Whole;
        for (int y = top; y <= bottom; ++y) {
            const uchar* from = rowOf(engine, y) + area.left();
            uchar* to = bits + y * rowBytes + area.left();
            if (copy == RowCopy::Changes) {
                differed |= refreshRow(into, to, from, area.width());
            } else {
                countRow(into, from, area.width(), 1);
                std::memcpy(to, from, std::size_t(area.width()));
            }
        }
        return differed;
    };
    const int bandCount = (area.height() + rowsPerBand - 1) / rowsPerBand;
    const int helpers = std::min(processorCount() - 1, bandCount - 1);
    if (qsizetype{area.width()} * area.height() < leastSharedArea || helpers < 1)
        return copyBetween(area.top(), area.bottom(), counts);

    // Each band counts on its own, and the counts are added up on this thread.
    const int inFlight = helpers + 1;
    try {
        std::vector<StatusCounts> bandCounts(static_cast<std::size_t>(inFlight));
        std::vector<char> bandDiffered(static_cast<std::size_t>(inFlight));
        bool differed = false;
        const auto make = [&](int band) {
            StatusCounts& ofBand = bandCounts[std::size_t(band % inFlight)];
            ofBand = {};
            const int top = area.top() + band * rowsPerBand;
            bandDiffered[std::size_t(band % inFlight)] =
                copyBetween(top, std::min(area.bottom(), top + rowsPerBand - 1), ofBand);
        };
        const auto take = [&](int band) {
            counts += bandCounts[std::size_t(band % inFlight)];
            differed = differed || bandDiffered[std::size_t(band % inFlight)] != 0;
        };
        runInOrder({bandCount, inFlight, make, take}, helpers);
        return differed;
    } catch (const std::bad_alloc&) {
        // Thrown before the first band was made, as neither step allocates: the rows are as they were.
        return copyBetween(area.top(), area.bottom(), counts);
    }
}

} // namespace

StatusSnapshot takeStatusSnapshot(const PxImage& engine, QImage room)
{
    StatusSnapshot snapshot;
    snapshot.of = &engine;
    const QSize size(engine.width, engine.height);
    if (room.size() == size && room.format() == QImage::Format_Indexed8 && room.isDetached()) {
        snapshot.image = std::move(room);
        snapshot.image.setOffset({});
    } else {
        snapshot.image = QImage(size, QImage::Format_Indexed8);
    }
    if (!snapshot.image.isNull())
        copyRows(engine, snapshot.image, snapshot.counts, snapshot.image.rect(), RowCopy::Whole);
    return snapshot;
}

QRgb overlayRgba(QColor colour, double minAlpha)
{
    const auto alpha = static_cast<float>(minAlpha + (1 - minAlpha) * DocumentHost::current().maskOpacity());
    colour.setHsvF(colour.hsvHueF(), colour.hsvSaturationF() * std::sqrt(alpha), colour.valueF(), alpha);
    return colour.rgba();
}

WkStatusArray::WkStatusArray(WkModel& model) : model_(model)
{
    connect(&oneChannelHighlighter_, &QThread::finished, this, &WkStatusArray::threadFinished);
    connect(&twoChannelHighlighter_, &QThread::finished, this, &WkStatusArray::threadFinished);

    const OvAppPrefsStore& preferences = *OvAppPrefsStore::instance();
    for (UserColour mask :
         {UserColour::KeepMask, UserColour::DeleteMask, UserColour::BlendMask, UserColour::Protection})
        connect(&preferences.colour(mask), &WkColor::colorChanged, this, &WkStatusArray::setColours);
    const WkColor& highlight = preferences.colour(UserColour::Highlight);
    connect(&highlight, &WkColor::colorChanged, this, &WkStatusArray::highlightColourChanged);
    highlightColour_ = highlight.colour();
}

void WkStatusArray::setStatusImage(PxImage* image)
{
    setStatusImage(image, {});
}

void WkStatusArray::setStatusImage(PxImage* image, StatusSnapshot snapshot)
{
    setStatusesPresent(0);
    stopHighlighters();
    engineImage_ = image;
    // The overlay shares the snapshot's pixels: without it they would outlive the document.
    statusImage_ = {};
    overlay_ = {};
    statusCounts_ = {};
    highlight_ = {};
    hasHighlight_ = false;
    if (!image)
        return;

    highlight_ = QImage(image->width, image->height, QImage::Format_Mono);
    highlight_.fill(0);
    // Before the restoring command below, which may start writing at once.
    if (!adoptSnapshot(snapshot))
        takeSnapshot();
    setColours();
    submitPendingStatus();
    connectOpacitySlider();
    announceStatuses();
}

QImage WkStatusArray::detachStatusImage()
{
    QImage snapshot = std::exchange(statusImage_, {});
    setStatusImage(nullptr);
    return snapshot;
}

void WkStatusArray::refreshFromEngine()
{
    takeSnapshot();
    announceStatuses();
}

void WkStatusArray::refreshFromEngine(StatusSnapshot snapshot)
{
    if (!adoptSnapshot(snapshot))
        takeSnapshot();
    announceStatuses();
}

bool WkStatusArray::refreshFromEngine(const QRect& changed)
{
    if (!engineImage_ || statusImage_.size() != QSize(engineImage_->width, engineImage_->height)) {
        refreshFromEngine();
        return true;
    }
    const QRect area = changed & statusImage_.rect();
    // Whoever else holds the snapshot, such as a highlight under way, keeps the old one: the write below
    // copies it first.
    overlay_ = {};
    if (!area.isEmpty() && !statusImage_.bits()) {
        refreshFromEngine(); // That copy found no memory.
        return true;
    }
    const bool differed = copyRows(*engineImage_, statusImage_, statusCounts_, area, RowCopy::Changes);
    overlay_ = statusImage_;
    announceStatuses();
    return differed;
}

void WkStatusArray::takeSnapshot()
{
    if (!engineImage_)
        return;
    const PxImage& engine = *engineImage_;
    statusCounts_ = {};
    // Written over where no one else holds it, which spares a large map the touch of fresh memory.
    overlay_ = {};
    if (statusImage_.size() != QSize(engine.width, engine.height) || !statusImage_.isDetached())
        statusImage_ = QImage(engine.width, engine.height, QImage::Format_Indexed8);
    if (statusImage_.isNull())
        return;
    statusImage_.setColorTable(colourTable_);
    copyRows(engine, statusImage_, statusCounts_, statusImage_.rect(), RowCopy::Whole);
    overlay_ = statusImage_;
}

bool WkStatusArray::adoptSnapshot(StatusSnapshot& snapshot)
{
    if (!engineImage_ || snapshot.of != engineImage_ || snapshot.image.isNull() ||
        snapshot.image.size() != QSize(engineImage_->width, engineImage_->height))
        return false;
    overlay_ = {};
    statusImage_ = std::move(snapshot.image);
    statusImage_.setColorTable(colourTable_);
    statusCounts_ = snapshot.counts;
    overlay_ = statusImage_;
    return true;
}

void WkStatusArray::announceStatuses()
{
    setStatusesPresent(statusesCounted(statusCounts_));
    emit statusChanged();
}

void WkStatusArray::setStatusesPresent(PxPixelStatus statuses)
{
    if (std::exchange(statusesPresent_, statuses) != statuses)
        emit statusesPresentChanged(statuses);
}

void WkStatusArray::opacityChanged(int)
{
    setColours();
}

void WkStatusArray::setColours()
{
    colourTable_ = maskColourTable();
    overlay_ = {}; // So that the status image is unshared, and changes its table without a copy.
    if (!statusImage_.isNull())
        statusImage_.setColorTable(colourTable_);
    overlay_ = statusImage_;
    paintHighlightColour();
    model_.signalDirtyImageSlot();
}

void WkStatusArray::connectOpacitySlider()
{
    if (const QAbstractSlider* slider = DocumentHost::current().opacitySlider())
        connect(slider, &QAbstractSlider::valueChanged, this, &WkStatusArray::opacityChanged,
                Qt::UniqueConnection);
}

void WkStatusArray::loadStatusImage(QImage image)
{
    pendingStatus_ = std::move(image);
    // Until the engine has them, these are the masks that a save writes. Under a stored palette of grey
    // levels the toolkit would write them as a grey picture, which a project may not hold.
    if (!pendingStatus_.isNull())
        pendingStatus_.setColorTable(maskColourTable());
    restoringStatus_ = {};
    if (engineImage_)
        submitPendingStatus();
}

void WkStatusArray::submitPendingStatus()
{
    if (pendingStatus_.isNull())
        return;
    restoringStatus_ = std::exchange(pendingStatus_, QImage());
    PelluxThread::instance()->submit(new PxCmdSetStatus(&model_, restoringStatus_));
}

const QImage& WkStatusArray::statusImageToSave() const
{
    if (!pendingStatus_.isNull())
        return pendingStatus_;
    return restoringStatus_.isNull() ? statusImage_ : restoringStatus_;
}

int WkStatusArray::statusAt(const QPointF& point) const
{
    const QPoint pixel = pixelAt(point);
    return statusImage_.valid(pixel) ? statusImage_.pixelIndex(pixel) : PxStOutside;
}

QImage WkStatusArray::trimapImage() const
{
    QList<QRgb> table(statusValueCount, qRgb(128, 128, 128));
    table[PxStForeground] = qRgb(255, 255, 255);
    table[PxStBackground] = qRgb(0, 0, 0);
    QImage trimap = statusImage_;
    trimap.setColorTable(table);
    return trimap;
}

void WkStatusArray::clearRenderMarks()
{
    if (!engineImage_)
        return;
    for (int y = 0; y < engineImage_->height; ++y) {
        uchar* row = rowOf(*engineImage_, y);
        std::transform(row, row + engineImage_->width, row, [](uchar status) { return status & ~PxStMarks; });
    }
    takeSnapshot();
}

void WkStatusArray::highlightChanged(const std::vector<bool>& selection, Nb::colour::channel channel,
                                     PxPixelStatus statuses)
{
    // A run reads only the channel's values.
    const auto values =
        selection.begin() + std::min<std::ptrdiff_t>(std::ssize(selection), Nb::colour::channelValueCount);
    const bool selectsNothing = std::find(selection.begin(), values, true) == values;
    if (std::optional<HighlightJob> job = prepareHighlightJob(statuses, selectsNothing);
        job && !oneChannelHighlighter_.highlight(std::move(*job), selection, channel))
        threadFinished();
}

void WkStatusArray::highlightChanged(QImage lookup, Nb::colour::channel first, Nb::colour::channel second,
                                     PxPixelStatus statuses)
{
    // Index 1 is the only one that selects, and a bit a pixel holds no other.
    const bool selectsNothing = lookup.format() == QImage::Format_Mono && !hasSetBit(lookup);
    if (std::optional<HighlightJob> job = prepareHighlightJob(statuses, selectsNothing);
        job && !twoChannelHighlighter_.highlight(std::move(*job), std::move(lookup), first, second))
        threadFinished();
}

std::optional<HighlightJob> WkStatusArray::prepareHighlightJob(PxPixelStatus statuses, bool selectsNothing)
{
    if (!model_.sourceImage() || highlight_.isNull())
        return std::nullopt;
    stopHighlighters();
    // A run that selects nothing can only clear, and leaves a clear highlight as it was: it is answered at
    // once, as a run that ends is. Every tool that is chosen asks for one, and over a large picture the run
    // would hold the snapshot, which the next edit would then copy, and have the active patch's mask drawn
    // first, on this thread.
    if (selectsNothing && !hasHighlight_) {
        threadFinished();
        return std::nullopt;
    }

    // The working image is only borrowed: it does not change while the engine image is attached. The patch's
    // mask is shared, and only read: a change to it here makes a copy of its own first.
    HighlightJob job{highlight_.copy(), model_.workingImage(), statusImage_, {}, statuses};
    // Made here even while the patch's beginning makes it: a bucket paints what the highlight covers.
    if (WkRegion* patch = model_.activeRegion(); patch && patch->maskImage())
        job.regionMask = *patch->maskImage();
    return job;
}

void WkStatusArray::highlightColourChanged(QColor colour)
{
    highlightColour_ = colour;
    paintHighlightColour();
    model_.refreshActiveRegionOverlay();
}

void WkStatusArray::unHighlight()
{
    // Asked before a finished run is adopted: what it found need not be what is shown.
    const bool wasShown = hasHighlight_;
    stopHighlighters();
    highlight_.fill(0);
    // All of it: it may date from before the active patch was picked.
    if (std::exchange(hasHighlight_, false) || wasShown)
        model_.signalDirtyImageSlot();
}

void WkStatusArray::waitForHighlight()
{
    adoptHighlight(oneChannelHighlighter_);
    adoptHighlight(twoChannelHighlighter_);
}

void WkStatusArray::stopHighlighters()
{
    oneChannelHighlighter_.stop();
    twoChannelHighlighter_.stop();
    waitForHighlight();
}

void WkStatusArray::threadFinished()
{
    // This may be the late news of a run that was stopped; its successor will report for itself.
    if (!oneChannelHighlighter_.isRunning() && !twoChannelHighlighter_.isRunning())
        waitForHighlight();
    // All of it, also with a patch active: a run clears whatever was highlighted outside the patch.
    if (model_.activeRegion())
        model_.signalDirtyImage(PatchPreviewWanted::Drop);
    else
        model_.refreshActiveRegionOverlay();
}

void WkStatusArray::adoptHighlight(HighlightThread& thread)
{
    if (std::optional<QImage> highlight = thread.takeHighlight()) {
        highlight_ = std::move(*highlight);
        hasHighlight_ = hasSetBit(highlight_);
        paintHighlightColour();
    }
}

void WkStatusArray::paintHighlightColour()
{
    if (!highlight_.isNull())
        highlight_.setColorTable({noHighlight, overlayRgba(highlightColour_, highlightMinimumAlpha)});
}
