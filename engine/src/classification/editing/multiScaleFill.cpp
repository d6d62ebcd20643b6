/*
 * Decides pixels that are neither Keep nor Delete from the colours of the decided pixels around
 * them. BlockFiller gathers the colour range of each side in blocks of 2 by 2 pixels, and merges
 * blocks into larger ones until some size decides a pixel. What it decides is evidence for the
 * next turn, so multiScaleFill() starts again from the smallest blocks until a turn decides
 * nothing. The sides are a view of the selection map, so the decisions already stand there when
 * recordStatusChange() runs.
 */
#include "classification/KaClassification.h"

#include "morphology/domains.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace classification {
namespace {

constexpr int colourChannels = 3;
constexpr PxPixelStatus keepOrDelete = PxStForeground | PxStBackground;
constexpr PxPixelStatus undecided = 0;

/// The colour range of one side's pixels in a block.
struct Node {
    int count = 0;
    // The empty range is inverted, from 255 to 0, so that merging the first pixel takes over its
    // colour and merging an empty node changes nothing.
    std::array<std::uint8_t, colourChannels> min{255, 255, 255};
    std::array<std::uint8_t, colourChannels> max{0, 0, 0};

    static Node of(const Colour8& pixel)
    {
        return {1, {pixel[0], pixel[1], pixel[2]}, {pixel[0], pixel[1], pixel[2]}};
    }

    void merge(const Node& other)
    {
        count += other.count;
        for (int channel = 0; channel < colourChannels; ++channel) {
            min[channel] = std::min(min[channel], other.min[channel]);
            max[channel] = std::max(max[channel], other.max[channel]);
        }
    }
};

struct Block {
    Node foreground, background;
};

using BlockGrid = Array2<Block>;

/// Which side owns either end of a channel's range in a block, and how far that end reaches.
struct ChannelRule {
    int lowLimit = 0, highLimit = 0;
    PxPixelStatus lowSide = undecided, highSide = undecided;

    PxPixelStatus sideOf(int value) const
    {
        // An undecided low end falls through to the high end. Where both limits meet in one value,
        // a decided low end wins.
        if (lowSide != undecided && value <= lowLimit)
            return lowSide;
        return value >= highLimit ? highSide : undecided;
    }
};

/// Decides the pixels of a map of sides, each Keep, Delete or undecided, from the colours in square blocks.
class BlockFiller {
public:
    BlockFiller(const KaClassification& classification, const ByteArray& sides, const ByteArray& status)
        : image_(classification.image), sides_(sides), status_(status), careful_(classification.blendCareful),
          greedy_(classification.blendGreedy)
    {}

    /// Tries ever larger blocks, and stops at the first size that decides a pixel. False if none does.
    bool fillFromSmallestBlocks()
    {
        // If a lead of 0 were enough to own an end, equal ranges would go to Keep, so 0 switches
        // the fill off.
        if (careful_ == 0 || empty(domainOf(sides_)))
            return false;
        BlockGrid grid = buildBlockNodes();
        for (int level = 0; fillFromBlockNodes(level, grid) == 0; ++level) {
            if (grid.size() < 2)
                return false;
            // reference() takes over the smaller grid, where an assignment would copy element by
            // element into the old shape.
            grid.reference(coarsenBlockNodes(grid));
        }
        return true;
    }

private:
    BlockGrid buildBlockNodes() const
    {
        // Blocks lie on multiples of two in the picture's own indices, not relative to the area:
        // columns 5 to 8 fall into blocks 2, 3 and 4, the outer two half filled.
        BlockGrid grid = createFilledArray<Block>(domainOf(sides_) / 2, {});
        for (int row = sides_.lbound(0); row <= sides_.ubound(0); ++row) {
            const std::uint8_t* sides = rowPointer(sides_, row);
            const Colour8* pixels = rowPointer(image_, row);
            Block* blocks = rowPointer(grid, row / 2);
            for (int column = sides_.lbound(1); column <= sides_.ubound(1); ++column) {
                if (sides[column] == PxStForeground)
                    blocks[column / 2].foreground.merge(Node::of(pixels[column]));
                else if (sides[column] == PxStBackground)
                    blocks[column / 2].background.merge(Node::of(pixels[column]));
            }
        }
        return grid;
    }

    static BlockGrid coarsenBlockNodes(const BlockGrid& fine)
    {
        BlockGrid coarse = createFilledArray<Block>(domainOf(fine) / 2, {});
        for (int row = fine.lbound(0); row <= fine.ubound(0); ++row) {
            for (int column = fine.lbound(1); column <= fine.ubound(1); ++column) {
                coarse(row / 2, column / 2).foreground.merge(fine(row, column).foreground);
                coarse(row / 2, column / 2).background.merge(fine(row, column).background);
            }
        }
        return coarse;
    }

    /// Returns the number of pixels decided.
    int fillFromBlockNodes(int level, const BlockGrid& grid)
    {
        const int side = 2 << level;
        int decided = 0;
        for (int row = grid.lbound(0); row <= grid.ubound(0); ++row) {
            for (int column = grid.lbound(1); column <= grid.ubound(1); ++column) {
                const Block& block = grid(row, column);
                const int keep = block.foreground.count, remove = block.background.count;
                // Without both sides there is nothing to compare, and a full block has no
                // undecided pixel. A block cut off by the edge never counts as full, but if all
                // its pixels are decided fillBlock() changes nothing.
                if (keep == 0 || remove == 0 || keep + remove == std::int64_t{side} * side)
                    continue;
                const int top = row * side, left = column * side;
                const Rect pixels = makeRect(top, left, top + side - 1, left + side - 1);
                decided += fillBlock(block, intersection(pixels, domainOf(sides_)));
            }
        }
        return decided;
    }

    int fillBlock(const Block& block, const Rect& area)
    {
        // The rules come from the nodes gathered beforehand, so pixels decided here do not shift
        // the ranges for the rest of the block.
        const ChannelRule rules[colourChannels] = {ruleFor(block, 0), ruleFor(block, 1), ruleFor(block, 2)};
        int decided = 0;
        for (int row = area.lbound(0); row <= area.ubound(0); ++row) {
            for (int column = area.lbound(1); column <= area.ubound(1); ++column) {
                std::uint8_t& side = sides_(row, column);
                // A pixel that has a side never loses it, and that is why the repeated turns come
                // to an end.
                if (side != undecided || (status_(row, column) & PxStClasses) == 0)
                    continue;
                // The first channel that owns the colour decides, even if a later one would say
                // otherwise.
                for (int channel = 0; channel < colourChannels && side == undecided; ++channel)
                    side = rules[channel].sideOf(image_(row, column)[channel]);
                decided += side != undecided;
            }
        }
        return decided;
    }

    // Keep from 40 to 200 and Delete from 90 to 240, with careful_ 30 and greedy_ 20, give the
    // limits 60 and 220. Keep leads by 50 at the low end and Delete by 40 at the high end, so 55
    // becomes Keep, 230 becomes Delete and 100 stays undecided.
    ChannelRule ruleFor(const Block& block, int channel) const
    {
        const int keepMin = block.foreground.min[channel], deleteMin = block.background.min[channel];
        const int keepMax = block.foreground.max[channel], deleteMax = block.background.max[channel];
        const int low = std::min(keepMin, deleteMin), high = std::max(keepMax, deleteMax);
        const int lowLimit = std::min(low + greedy_, high), highLimit = std::max(low, high - greedy_);
        // In a narrow range the two ends overlap: from 100 to 130 with a reach of 20 the limits
        // are 120 and 110, so the channel decides nothing.
        if (lowLimit > highLimit)
            return {};
        return {lowLimit, highLimit, sideAhead(deleteMin - keepMin), sideAhead(keepMax - deleteMax)};
    }

    /// `lead` is how much further Keep reaches than Delete at one end of a range.
    PxPixelStatus sideAhead(int lead) const
    {
        if (lead >= careful_)
            return PxStForeground;
        return -lead >= careful_ ? PxStBackground : undecided;
    }

    const ColourArray<std::uint8_t>& image_;
    ByteArray sides_;
    const ByteArray& status_;
    const int careful_; ///< By how much one side must lead to own an end of a range.
    const int greedy_;  ///< How far inwards an end reaches.
};

} // namespace

void KaClassification::multiScaleFill(ByteArray& target, KaUndoHistory& history, Progress progress)
{
    const Rect area = intersection(domainOf(target), imageDomain());
    lastSelection = {.status = keepOrDelete,
                     .domain = empty(area) ? emptyRect() : area,
                     .writeMask = PxStClasses,
                     .changeable = PxStClasses,
                     .testMask = classAndQualifiers};
    markSelection(false);

    // A view, not a copy: the assignment below and the filler's decisions write into the selection
    // map.
    ByteArray sides = subArray(selectionMap, area);
    if (!empty(area))
        sides = subArray(target, area) & keepOrDelete;

    BlockFiller filler(*this, sides, target);
    bool decidedAny = false;
    while (filler.fillFromSmallestBlocks())
        decidedAny = true;

    if (decidedAny) {
        progress.report(0.8f);
        history.startGroup();
        recordStatusChange(target, &history);
    }
    progress.report(1);
}

} // namespace classification
