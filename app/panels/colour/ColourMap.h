#pragma once

#include "document/overlay/ColourSpace.h"

#include <pellux.h>

#include <QColor>
#include <QImage>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <tuple>

class ColourCountCommand;
class QPainter;
struct CountedPixels;

/// Counts the colours of the working picture, or of the active patch, on a grid over two channels, and draws
/// the counts. Changing a setting only marks the map stale; the next `draw` counts again, at once for a few
/// pixels and otherwise on the engine's queue, drawing the map as it was until the count is in; after a
/// change of the grid, whose old cells would be read on the new axes, it says in words that it counts. A
/// count under way that a change makes stale ends at once, and one that the user cancels leaves words that
/// say that the colors are not counted. GUI thread only.
class ColourMap {
public:
    enum class Mode {
        Histogram, ///< Columns along the horizontal channel, each stacked from its cells.
        Map        ///< The plane of both channels.
    };

    /// A cell's place: the two channel values without their lowest `bitShift` bits.
    struct TwoChannels {
        std::uint16_t horizontal = 0;
        std::uint16_t vertical = 0;
    };

    /// Column by column, and upwards within a column.
    struct Lexi2Less {
        bool operator()(TwoChannels a, TwoChannels b) const
        {
            return std::tie(a.horizontal, a.vertical) < std::tie(b.horizontal, b.vertical);
        }
    };

    /// A cell's pixel count and mean colour. On RGB axes `third` is the channel that is on neither axis, and
    /// `green` and `blue` are 0; on HLS axes `third` is red.
    struct ThirdAndHist {
        std::uint64_t third = 0;
        std::uint64_t hist = 0;
        std::uint64_t green = 0;
        std::uint64_t blue = 0;
    };

    using Cells = std::map<TwoChannels, ThirdAndHist, Lexi2Less>;

    /// Two different channels of one colour space; any other pair gives an empty map.
    void setChannels(Nb::colour::channel horizontal, Nb::colour::channel vertical);
    Nb::colour::channel horizontalChannel() const { return horizontalChannel_; }
    Nb::colour::channel verticalChannel() const { return verticalChannel_; }

    /// 1 to 8.
    void setBitsPerAxis(int bits);
    int bitShift() const { return bitShift_; }

    /// Only pixels of these classes are counted.
    void setStatusesViewed(PxPixelStatus statuses);
    PxPixelStatus statusesViewed() const { return statusesViewed_; }

    /// Counts again, at once or at the next `draw`. The map does not watch the document. A count under way
    /// ends, as its cells would not be taken.
    void refresh(bool now);

    /// From this many pixels on, `draw` leaves the count to the engine's queue: over all processors a
    /// count takes some 2 ms a megapixel, and on one 13.
    static constexpr std::int64_t leastPixelsCountedAside = std::int64_t(1) << 22;
    /// Called when a count that the queue made is in, or was dropped: the map is to be drawn again.
    void setWhenCounted(std::function<void()> counted) { whenCounted_ = std::move(counted); }
    /// Whether a count is under way on the queue.
    bool isCounting() const { return !counting_.isNull(); }
    /// For that count: takes its cells, unless a setting or a `refresh` came after it was asked for.
    void takeCount(unsigned generation, std::optional<Cells> cells);
    /// For that count, which the user cancelled: the map says in words that its colors are not counted, and
    /// is counted again at the next change or `refresh`.
    void countCancelled(unsigned generation);

    ColourMap() = default;
    ~ColourMap();
    ColourMap(const ColourMap&) = delete;
    ColourMap& operator=(const ColourMap&) = delete;
    /// The occupied cells of the last count.
    const Cells& cells() const { return cells_; }

    /// Fills the painter's device.
    void draw(QPainter& painter, Mode mode, const QColor& background);

private:
    int stepsPerAxis() const { return Nb::colour::channelValueCount >> bitShift_; }
    void changeGrid();
    void rebuild();
    /// Null where there is nothing to count: then the map is empty, or stale while a patch's mask is made.
    std::optional<CountedPixels> pixelsToCount();
    void countOrAskQueue();
    QRgb cellColour(TwoChannels key, const ThirdAndHist& cell) const;
    void renderImage();
    void drawMap(QPainter& painter, QSize size, const QColor& background);
    void drawHistogram(QPainter& painter, QSizeF size) const;
    /// In place of cells of another grid while its own are counted, or of cells that a cancelled count
    /// would have replaced: words that say so.
    void drawWords(QPainter& painter, QSize size, const QColor& background, const QString& words) const;
    std::uint64_t maxColumnTotal() const;

    Cells cells_;
    Nb::colour::channel horizontalChannel_ = Nb::colour::hue;
    Nb::colour::channel verticalChannel_ = Nb::colour::lightness;
    int bitShift_ = 3;
    PxPixelStatus statusesViewed_ = PxStClasses;
    QImage image_; ///< One pixel a cell.
    bool imageDirty_ = true;
    QColor background_;
    bool mapStale_ = false;
    bool gridCounted_ = true; ///< The cells are the count of this grid, not the none of a grid just changed.
    bool countCancelled_ = false; ///< Until the next change, nothing is counted.
    unsigned generation_ = 0;     ///< Goes up with every change that makes the map stale.
    QPointer<ColourCountCommand> counting_;
    std::function<void()> whenCounted_;
};
