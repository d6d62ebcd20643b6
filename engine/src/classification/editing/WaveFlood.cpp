#include "classification/editing/WaveFlood.h"

#include "classification/editing/UnclaimedRegions.h"
#include "classification/editing/bands.h"
#include "classification/editing/runs.h"
#include "utility/HugePages.h"
#include "utility/RadixSort.h"
#include "utility/Threads.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <limits>
#include <mutex>
#include <new>
#include <numeric>
#include <optional>
#include <span>

namespace classification::auto_blue {

namespace {

constexpr std::size_t pixelsPerReport = 32768;

/// How many steps ahead the first wave of a level fetches the pixel of a step. Sorted by their serials, its
/// steps lie scattered over the picture, and most of them would otherwise wait for their pixel to come from
/// memory. The waves that follow go along the fronts, whose pixels mostly lie in the cache already.
constexpr std::size_t stepsAhead = 32;

/// Takes its blocks from an Arena, and gives each freed one out again for a block of its size. The steps of
/// the levels come and go in blocks of a few sizes. Unlike the standard pools, it is left as it was when the
/// arena runs out of memory.
class Recycler final : public std::pmr::memory_resource {
private:
    static constexpr std::size_t smallest = 16;

    struct Free {
        Free* next;
    };

    /// The size of the blocks that hold `bytes`, as the number of its highest bit above `smallest`'s.
    static int classOf(std::size_t bytes)
    {
        return int(std::bit_width(std::max(bytes, smallest) - 1)) - std::countr_zero(smallest);
    }

    void* do_allocate(std::size_t bytes, std::size_t alignment) override
    {
        const int sizeClass = classOf(bytes);
        if (alignment > alignof(std::max_align_t) || sizeClass >= int(free_.size()))
            throw std::bad_alloc();
        if (Free* block = free_[sizeClass]) {
            free_[sizeClass] = block->next;
            return block;
        }
        return arena_.allocate(smallest << sizeClass, alignof(std::max_align_t));
    }

    void do_deallocate(void* block, std::size_t bytes, std::size_t) override
    {
        const int sizeClass = classOf(bytes);
        free_[sizeClass] = ::new (block) Free{free_[sizeClass]};
    }

    bool do_is_equal(const memory_resource& other) const noexcept override { return this == &other; }

    Arena arena_;
    std::array<Free*, 48> free_{};
};

} // namespace

/// The flood's view of the pixels in the flood's own arrays.
class WaveFlood::ApartTerrain {
public:
    ApartTerrain(const std::uint8_t* heights, std::uint8_t* sides, Element down, int bias)
        : heights_(heights), sides_(sides), down_(down), bias_(bias)
    {}

    Element placeOf(Element pixel) const { return pixel; }
    std::array<Element, 4> neighboursOf(Element pixel) const
    {
        return {pixel - down_, pixel + down_, pixel - 1, pixel + 1};
    }

    bool isOpen(Element pixel) const { return sides_[pixel] == Unclaimed; }
    /// The level at which the flood claims an unclaimed pixel, or -1.
    int levelIfOpen(Element pixel) const { return sides_[pixel] == Unclaimed ? heights_[pixel] + bias_ : -1; }
    void claim(Element pixel, std::uint8_t side) const { sides_[pixel] = side | floodedFlag; }
    /// Gives an unclaimed pixel to `side`, and tells whether it was.
    bool claimIfOpen(Element pixel, std::uint8_t side) const
    {
        const std::uint8_t entry = sides_[pixel];
        sides_[pixel] = entry == Unclaimed ? side | floodedFlag : entry;
        return entry == Unclaimed;
    }
    void seed(Element pixel) const { sides_[pixel] = Neutral; }

    void fetch(Element pixel) const { __builtin_prefetch(sides_ + pixel); }

private:
    const std::uint8_t* heights_;
    std::uint8_t* sides_;
    Element down_;
    int bias_;
};

/// The flood's view of the pixels in a copy of its own, a byte a pixel, in tiles of 8 x 8 that each fill a
/// cache line, so that the four neighbours of a step mostly lie on the line of the step itself. With a bias
/// of at least `firstOpen`, a level plus the bias leaves the small values free for the sides.
class WaveFlood::TiledTerrain {
public:
    /// Up to Neutral, a side as it was before the flood; up to `firstOpen`, one that the flood added, less
    /// `addedBase`; from `firstOpen` on, an unclaimed pixel's level plus the bias, at most the highest level.
    static constexpr int addedBase = Neutral + 1 - Stroke;
    static constexpr int firstOpen = Neutral + addedBase + 1;
    static_assert(firstOpen < levelCount);

    static constexpr int tileSide = 8;
    static constexpr int tileShift = 3;
    static constexpr Element tileSize = tileSide * tileSide;
    static constexpr Element lastRowOfTile = tileSize - tileSide;
    static constexpr Element lastColumnOfTile = tileSide - 1;

    static bool suits(Element count, Element down, int bias)
    {
        const std::uint64_t rows = count / down;
        const std::uint64_t tiled = tilesIn(rows) * tilesIn(down) * tileSize;
        return bias >= firstOpen && count >= pixelsForTiles && tiled <= std::numeric_limits<Element>::max();
    }

    /// Copies the sides, and what the flood needs of the levels, into the tiles. What lies beyond the arrays'
    /// last row and column is Barrier.
    TiledTerrain(LargeVector<std::uint8_t>& storage, const std::uint8_t* heights, const std::uint8_t* sides,
                 Element count, Element down, int bias)
        : down_(down), rows_(int(count / down)), tilesAcross_(Element(tilesIn(down))),
          tileRowSize_(tilesAcross_ * tileSize)
    {
        storage.resize(std::size_t(tilesIn(rows_)) * tileRowSize_);
        cells_ = storage.data();
        const Element width = tilesAcross_ * tileSide, wholeTiles = down / tileSide;
        const auto pack = [bias](std::uint8_t side, std::uint8_t level) {
            const int open = std::min(level + bias, levelCount - 1);
            return std::uint8_t(side == Unclaimed ? open : side);
        };
        forEachRow([&](int row, std::uint8_t* cells) {
            if (row >= rows_) {
                for (Element x = 0; x < width; ++x)
                    cells[cellInRow(x)] = Barrier;
                return;
            }
            const std::uint8_t* levels = heights + std::ptrdiff_t(row) * down;
            const std::uint8_t* line = sides + std::ptrdiff_t(row) * down;
            for (Element tile = 0; tile < wholeTiles; ++tile) {
                std::uint8_t* to = cells + tile * tileSize;
                const Element from = tile * tileSide;
                for (int x = 0; x < tileSide; ++x)
                    to[x] = pack(line[from + x], levels[from + x]);
            }
            for (Element x = wholeTiles * tileSide; x < width; ++x)
                cells[cellInRow(x)] = x < down ? pack(line[x], levels[x]) : std::uint8_t(Barrier);
        });
    }

    /// Writes the sides back, the added ones flagged.
    void copyTo(std::uint8_t* sides) const
    {
        const auto unpack = [](std::uint8_t entry) {
            const auto added = std::uint8_t((entry - addedBase) | floodedFlag);
            return entry >= firstOpen ? std::uint8_t(Unclaimed) : entry > Neutral ? added : entry;
        };
        const Element down = down_, wholeTiles = down / tileSide;
        forEachRow([&](int row, const std::uint8_t* cells) {
            if (row >= rows_)
                return;
            std::uint8_t* line = sides + std::ptrdiff_t(row) * down;
            for (Element tile = 0; tile < wholeTiles; ++tile) {
                const std::uint8_t* from = cells + tile * tileSize;
                std::uint8_t* to = line + tile * tileSide;
                for (int x = 0; x < tileSide; ++x)
                    to[x] = unpack(from[x]);
            }
            for (Element x = wholeTiles * tileSide; x < down; ++x)
                line[x] = unpack(cells[cellInRow(x)]);
        });
    }

    /// Where a pixel of the flood's arrays lies in the tiles.
    Element placeOf(Element pixel) const
    {
        const Element row = pixel / down_, column = pixel % down_;
        return (row >> tileShift) * tileRowSize_ + (column >> tileShift) * tileSize +
               (row & lastColumnOfTile) * tileSide + (column & lastColumnOfTile);
    }

    std::array<Element, 4> neighboursOf(Element cell) const
    {
        const Element inRow = cell & lastColumnOfTile, row = cell & lastRowOfTile;
        return {row != 0 ? cell - tileSide : cell - tileRowSize_ + lastRowOfTile,
                row != lastRowOfTile ? cell + tileSide : cell + tileRowSize_ - lastRowOfTile,
                inRow != 0 ? cell - 1 : cell - tileSize + lastColumnOfTile,
                inRow != lastColumnOfTile ? cell + 1 : cell + tileSize - lastColumnOfTile};
    }

    bool isOpen(Element cell) const { return cells_[cell] >= firstOpen; }
    int levelIfOpen(Element cell) const { return cells_[cell] >= firstOpen ? cells_[cell] : -1; }
    void claim(Element cell, std::uint8_t side) const { cells_[cell] = std::uint8_t(side + addedBase); }
    bool claimIfOpen(Element cell, std::uint8_t side) const
    {
        const std::uint8_t entry = cells_[cell];
        cells_[cell] = entry >= firstOpen ? std::uint8_t(side + addedBase) : entry;
        return entry >= firstOpen;
    }
    void seed(Element cell) const { cells_[cell] = Neutral; }

    void fetch(Element cell) const { __builtin_prefetch(cells_ + cell); }

private:
    static std::uint64_t tilesIn(std::uint64_t pixels) { return (pixels + tileSide - 1) / tileSide; }
    static Element cellInRow(Element column)
    {
        return (column >> tileShift) * tileSize + (column & lastColumnOfTile);
    }

    /// Calls `visit(row, cells)` for every row of every row of tiles, with the cell of its first column, the
    /// rows of tiles shared out in bands.
    template <typename Visit>
    void forEachRow(Visit visit) const
    {
        const int tileRows = int(tilesIn(rows_));
        forEachBand(makeRect(0, 0, tileRows - 1, int(tileRowSize_) - 1), [&](const Rect& band) {
            for (int row = band.lbound(0) * tileSide; row < (band.ubound(0) + 1) * tileSide; ++row)
                visit(row, cells_ + std::size_t(row >> tileShift) * tileRowSize_ +
                               (row & lastColumnOfTile) * tileSide);
        });
    }

    std::uint8_t* cells_;
    Element down_;
    int rows_;
    Element tilesAcross_;
    Element tileRowSize_; ///< Cells in a row of tiles.
};

/// Counts the pixels that the passes flood and reports their share, one thread at a time and never less
/// than before. It also tells the passes when one of them has failed, so that the others give up.
class WaveFlood::Tally {
public:
    Tally(Progress progress, std::size_t unclaimed) : progress_(progress), unclaimed_(unclaimed) {}

    void add(std::size_t flooded)
    {
        flooded_.fetch_add(flooded, std::memory_order_relaxed);
        // A pass that finds another reporting floods on: the next report counts its pixels too.
        const std::unique_lock lock(mutex_, std::try_to_lock);
        if (!lock)
            return;
        const std::size_t total = flooded_.load(std::memory_order_relaxed);
        if (total <= reported_)
            return;
        reported_ = total;
        progress_.report(float(total) / float(unclaimed_));
    }

    void stop() { stopped_.store(true, std::memory_order_relaxed); }
    bool stopped() const { return stopped_.load(std::memory_order_relaxed); }

private:
    std::mutex mutex_;
    std::atomic<std::size_t> flooded_ = 0;
    std::atomic<bool> stopped_ = false;
    Progress progress_;
    const std::size_t unclaimed_;
    std::size_t reported_ = 0;
};

/// The flood of some regions: their steps and summits by level, and the waves.
class WaveFlood::Pass {
public:
    /// Thrown out of flood() when another pass has failed.
    struct Stopped {};

    Pass()
    {
        levels.reserve(levelCount);
        for (int level = 0; level < levelCount; ++level)
            levels.emplace_back(&memory_);
    }

    /// Works off the levels from the top down. A terrain is a copy of a few numbers, which no store of a
    /// byte can change.
    template <typename Terrain>
    void flood(Terrain terrain, Tally& tally);

private:
    Recycler memory_;

public:
    std::vector<Level> levels; ///< Their steps lie in the memory above, which outlives them.

private:
    /// Sets `sorted` to `steps` by serial, keeping the order of equals.
    static void sortBySerial(const std::pmr::deque<Step>& steps, LargeVector<Step>& sorted,
                             std::vector<Step>& scratch, std::vector<std::uint32_t>& starts);
    /// Puts the steps that wait at `level` in order, claims what they reach first and keeps those steps.
    template <typename Terrain>
    void takeFirstWave(Terrain terrain, Level& level);
    /// Spreads from `wave_` as far as the flood gets without dropping below `level`.
    template <typename Terrain>
    void spread(Terrain terrain, int level);

    LargeVector<Step> wave_; ///< Steps that have been taken, but not yet followed up.
    LargeVector<Step> next_;
    std::vector<Step> scratch_;
    std::vector<std::uint32_t> starts_; ///< Of each serial, when a wave is counted out.
    Tally* tally_ = nullptr;
    std::size_t floodedCount_ = 0;
    std::size_t toldCount_ = 0; ///< Of floodedCount_, what the tally has been told.
    std::size_t nextReport_ = pixelsPerReport;
};

void WaveFlood::Pass::sortBySerial(const std::pmr::deque<Step>& steps, LargeVector<Step>& sorted,
                                   std::vector<Step>& scratch, std::vector<std::uint32_t>& starts)
{
    sorted.clear();
    if (steps.empty())
        return;
    std::uint32_t least = steps.front().serial, most = least;
    for (const Step& step : steps) {
        least = std::min(least, step.serial);
        most = std::max(most, step.serial);
    }
    // Serials close together are counted out in one pass; a wide spread takes a radix sort.
    const std::size_t spread = std::size_t(most - least) + 1;
    if (spread > 2 * steps.size() + 1024) {
        sorted.assign(steps.begin(), steps.end());
        radixSort(std::span(sorted), scratch, [](const Step& step) { return step.serial; });
        return;
    }
    starts.assign(spread + 1, 0);
    for (const Step& step : steps)
        ++starts[step.serial - least + 1];
    std::partial_sum(starts.begin(), starts.end(), starts.begin());
    sorted.resize(steps.size());
    for (const Step& step : steps)
        sorted[starts[step.serial - least]++] = step;
}

WaveFlood::WaveFlood(const ByteArray& levels, ByteArray& sides, int bias)
    : heights_(levels.data()), sides_(sides.data()), count_(Element(sides.size())),
      down_(Element(sides.stride(0))), bias_(bias), whole_(std::make_unique<Pass>())
{}

WaveFlood::~WaveFlood() = default;

void WaveFlood::startFrom(Element pixel)
{
    const int level = heights_[pixel];
    for (const Element to : neighboursOf(pixel)) {
        if (sides_[to] != Unclaimed || heights_[to] > level)
            continue;
        const Step step{to, 1, sides_[pixel]};
        if (heights_[to] + bias_ < level)
            whole_->levels[heights_[to] + bias_].dropped.push_back(step);
        else
            whole_->levels[level].level.push_back(step);
    }
}

void WaveFlood::run(Progress progress)
{
    progress = progress.subRange(progress.current, 0.95f);
    findSummits();
    Tally tally(progress, unclaimedCount_);
    Passes passes = shareOut();
    if (TiledTerrain::suits(count_, down_, bias_)) {
        LargeVector<std::uint8_t> cells;
        const TiledTerrain terrain(cells, heights_, sides_, count_, down_, bias_);
        flood(terrain, passes, tally);
        terrain.copyTo(sides_);
    } else {
        flood(ApartTerrain(heights_, sides_, down_, bias_), passes, tally);
    }
}

WaveFlood::Passes WaveFlood::shareOut()
{
    const bool always = pixelsForRegions == 0;
    const int workers = threads::nCPUs();
    if (!always && (workers == 1 || std::int64_t(unclaimedCount_) < pixelsForRegions))
        return {};
    // At 16 bytes a run, the regions take at most about a byte an unclaimed pixel. Pixels more scattered than
    // that make regions too small to pay.
    const std::optional<UnclaimedRegions> regions =
        UnclaimedRegions::find(sides_, count_, down_, unclaimedCount_ / 16 + 1024);
    if (!regions || regions->count() == 0)
        return {};
    std::vector<int> bySize(regions->count());
    std::iota(bySize.begin(), bySize.end(), 0);
    std::ranges::stable_sort(bySize, [&](int a, int b) { return regions->sizeOf(a) > regions->sizeOf(b); });
    // The pass of the largest region takes the longest; it must leave the others enough to do.
    const std::size_t beside = unclaimedCount_ - regions->sizeOf(bySize.front());
    if (!always && beside < unclaimedCount_ / 8)
        return {};

    // A region of at least a share gets a pass of its own; the small ones are gathered up to a share.
    // The large passes come first, so that they start first.
    const std::size_t share = std::max<std::size_t>(unclaimedCount_ / (4 * std::size_t(workers)), 1);
    std::vector<std::uint32_t> passOf(regions->count());
    std::size_t gathered = share, passCount = 0;
    for (const int region : bySize) {
        if (gathered >= share) {
            ++passCount;
            gathered = 0;
        }
        passOf[region] = std::uint32_t(passCount - 1);
        gathered += regions->sizeOf(region);
    }
    Passes passes(passCount);
    for (std::unique_ptr<Pass>& pass : passes)
        pass = std::make_unique<Pass>();

    // Each pass gets its steps and summits in the order of the whole. The summits are many, and go in
    // level by level side by side.
    const auto passAt = [&](Element pixel) -> Pass& { return *passes[passOf[regions->regionOf(pixel)]]; };
    for (int level = 0; level < levelCount; ++level) {
        Level& all = whole_->levels[level];
        for (const Step& step : all.dropped)
            passAt(step.to).levels[level].dropped.push_back(step);
        for (const Step& step : all.level)
            passAt(step.to).levels[level].level.push_back(step);
    }
    threads::parallelFor(levelCount, [&](int level) {
        for (const Element summit : whole_->levels[level].summits)
            passAt(summit).levels[level].summits.push_back(summit);
    });
    whole_.reset();
    return passes;
}

template <typename Terrain>
void WaveFlood::flood(const Terrain terrain, Passes& passes, Tally& tally)
{
    if (passes.empty()) {
        whole_->flood(terrain, tally);
        return;
    }
    threads::parallelFor(int(passes.size()), [&](int index) {
        try {
            passes[index]->flood(terrain, tally);
        } catch (const Pass::Stopped&) {
            // Another pass has failed, and its failure is passed on.
        } catch (...) {
            tally.stop();
            throw;
        }
        passes[index].reset();
    });
}

template <typename Terrain>
void WaveFlood::Pass::flood(const Terrain terrain, Tally& tally)
{
    tally_ = &tally;
    for (Level& level : levels) {
        for (Step& step : level.dropped)
            step.to = terrain.placeOf(step.to);
        for (Step& step : level.level)
            step.to = terrain.placeOf(step.to);
    }
    for (int level = levelCount - 1; level >= 0; --level) {
        takeFirstWave(terrain, levels[level]);
        spread(terrain, level);
        for (const Element pixel : levels[level].summits) {
            const Element summit = terrain.placeOf(pixel);
            if (!terrain.isOpen(summit))
                continue;
            terrain.seed(summit);
            wave_.push_back({summit, 0, Neutral});
            spread(terrain, level);
        }
    }
}

// Unclaimed pixels seed by falling level and then by rows. One with an unclaimed neighbour whose turn is
// earlier never does: by its own turn it has been flooded from there.
void WaveFlood::findSummits()
{
    struct Band {
        std::size_t unclaimed = 0;
        std::vector<std::vector<Element>> summits; ///< By level.
    };
    const int rows = int(count_ / down_);
    std::vector<Band> bands = scanInBands(makeRect(1, 0, rows - 2, int(down_) - 1), [&](const Rect& band) {
        const std::ptrdiff_t down = down_;
        const std::uint8_t *const allHeights = heights_, *const allSides = sides_;
        Band found;
        found.summits.resize(levelCount);
        std::vector<std::uint8_t> flags(down);
        for (int row = band.lbound(0); row <= band.ubound(0); ++row) {
            const Element start = Element(row * down);
            const std::uint8_t *heights = allHeights + start, *sides = allSides + start;
            std::uint8_t* const isSummit = flags.data();
            for (std::ptrdiff_t x = 0; x < down; ++x) {
                const auto asHigh = [&](std::ptrdiff_t i) {
                    return (sides[i] == Unclaimed) & (heights[i] >= heights[x]);
                };
                const auto higher = [&](std::ptrdiff_t i) {
                    return (sides[i] == Unclaimed) & (heights[i] > heights[x]);
                };
                isSummit[x] = (sides[x] == Unclaimed) &
                              !(asHigh(x - down) | asHigh(x - 1) | higher(x + 1) | higher(x + down));
            }
            found.unclaimed += std::count(sides, sides + down, Unclaimed);
            forEachRunWhere(isSummit, 0, int(down) - 1, isSet, [&](int first, int last) {
                for (int x = first; x <= last; ++x)
                    found.summits[heights[x]].push_back(start + x);
            });
        }
        return found;
    });
    for (int level = 0; level < levelCount && bands.size() == 1; ++level)
        whole_->levels[level].summits = std::move(bands.front().summits[level]);
    for (int level = 0; level < levelCount && bands.size() > 1; ++level) {
        std::vector<Element>& summits = whole_->levels[level].summits;
        std::size_t count = 0;
        for (const Band& band : bands)
            count += band.summits[level].size();
        summits.reserve(count);
        for (Band& band : bands) {
            summits.insert(summits.end(), band.summits[level].begin(), band.summits[level].end());
            std::vector<Element>().swap(band.summits[level]);
        }
    }
    for (const Band& band : bands)
        unclaimedCount_ += band.unclaimed;
}

template <typename Terrain>
void WaveFlood::Pass::takeFirstWave(const Terrain terrain, Level& level)
{
    sortBySerial(level.dropped, wave_, scratch_, starts_);
    level.dropped.clear();
    wave_.insert(wave_.end(), level.level.begin(), level.level.end());

    std::size_t taken = 0;
    for (std::size_t i = 0; i < wave_.size(); ++i) {
        if (i + stepsAhead < wave_.size())
            terrain.fetch(wave_[i + stepsAhead].to);
        const Step step = wave_[i];
        const bool isFirst = terrain.claimIfOpen(step.to, step.side);
        wave_[taken] = step;
        taken += isFirst;
    }
    wave_.resize(taken);
}

template <typename Terrain>
void WaveFlood::Pass::spread(const Terrain pixels, int level)
{
    // A store of a byte may alias any memory, so what the loop keeps in the vectors it keeps in locals: the
    // steps go to a buffer with room for four for each step of a piece of the wave, one for each neighbour,
    // and the dropped ones are sorted into their levels after each piece.
    constexpr std::size_t piece = 512;
    struct Drop {
        Step step;
        int level;
    };
    std::array<Drop, 4 * piece> drops;
    for (; !wave_.empty(); wave_.swap(next_)) {
        std::size_t nextCount = 0;
        const std::size_t waveSize = wave_.size();
        for (std::size_t start = 0; start < waveSize; start += piece) {
            const std::size_t end = std::min(start + piece, waveSize);
            next_.resize(nextCount + 4 * (end - start));
            Step* next = next_.data() + nextCount;
            Drop* drop = drops.data();
            const Step* const wave = wave_.data();
            for (std::size_t i = start; i < end; ++i) {
                const Step from = wave[i];
#pragma GCC unroll 4
                for (const Element to : pixels.neighboursOf(from.to)) {
                    const int stepLevel = pixels.levelIfOpen(to);
                    if (stepLevel < 0)
                        continue;
                    const Step step{to, from.serial + 1, from.side};
                    if (stepLevel < level) {
                        *drop++ = {step, stepLevel};
                    } else {
                        pixels.claim(to, step.side);
                        *next++ = step;
                    }
                }
            }
            nextCount = std::size_t(next - next_.data());
            for (const Drop* dropped = drops.data(); dropped != drop; ++dropped)
                levels[dropped->level].dropped.push_back(dropped->step);
        }
        next_.resize(nextCount);
        floodedCount_ += waveSize;
        if (floodedCount_ >= nextReport_) {
            nextReport_ = floodedCount_ + pixelsPerReport;
            if (tally_->stopped())
                throw Stopped();
            tally_->add(floodedCount_ - toldCount_);
            toldCount_ = floodedCount_;
        }
    }
}

} // namespace classification::auto_blue
