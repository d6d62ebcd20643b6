#pragma once

#include "classification/editing/SideFlood.h"
#include "utility/HugePages.h"
#include "utility/Utility.h"
#include "watershed/ToDos.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <memory_resource>
#include <vector>

namespace classification::auto_blue {

/// Set on the side of a pixel that a flood has added to it.
inline constexpr std::uint8_t floodedFlag = 0x80;

/// The fewest pixels for which a flood works on a tiled copy of its own. While both of its arrays lie in the
/// processor's cache, making the copy costs more than it spares.
inline std::atomic<std::int64_t> pixelsForTiles = 1 << 23;

/// Sets pixelsForTiles for as long as it lives, so that tests flood small pictures either way.
class ScopedPixelsForTiles {
public:
    explicit ScopedPixelsForTiles(std::int64_t pixels) : previous_(pixelsForTiles.exchange(pixels)) {}
    ~ScopedPixelsForTiles() { pixelsForTiles = previous_; }
    ScopedPixelsForTiles(const ScopedPixelsForTiles&) = delete;
    ScopedPixelsForTiles& operator=(const ScopedPixelsForTiles&) = delete;

private:
    std::int64_t previous_;
};

/// The flood of a SideFlood. It ends as a watershed::Watershed with watershed::ToDosByPriority would, where a
/// step goes to one of four neighbours, at that pixel's level plus a bias.
///
/// What a step queues at its own level comes after all that is waiting there, so a level is worked off in
/// waves, and a pixel belongs to the first step that finds it. Only the first wave, which collected while the
/// flood was higher up, has to be put in order.
class WaveFlood {
public:
    using Element = watershed::Element; ///< An offset into both arrays.

    /// The arrays have one shape and no gaps, and `sides` has a frame of Barrier.
    WaveFlood(const ByteArray& levels, ByteArray& sides, int bias);

    /// Queues the steps out of a claimed pixel. The order of the calls decides ties.
    void startFrom(Element pixel);

    /// Leaves no pixel unclaimed. Reports up to 95 % of what is left of `progress`.
    void run(Progress progress);

private:
    static constexpr int levelCount = 256;

    struct Step {
        Element to;
        std::uint32_t serial; ///< Steps since the seed.
        std::uint8_t side;    ///< A Side.
    };

    struct Level {
        explicit Level(std::pmr::memory_resource* memory) : dropped(memory) {}

        std::pmr::deque<Step> dropped; ///< Steps down from a higher level.
        std::vector<Step> level;       ///< Steps out of the claimed pixels of this level.
        std::vector<Element> summits;  ///< The pixels that may have to seed a Neutral region.
    };

    class ApartTerrain;
    class TiledTerrain;

    std::array<Element, 4> neighboursOf(Element pixel) const
    {
        return {pixel - down_, pixel + down_, pixel - 1, pixel + 1};
    }

    /// Sets `sorted` to `steps` by serial, keeping the order of equals.
    static void sortBySerial(const std::pmr::deque<Step>& steps, LargeVector<Step>& sorted,
                             std::vector<Step>& scratch, std::vector<std::uint32_t>& starts);
    void findSummits();
    /// Works off the levels from the top down. A terrain is a copy of a few numbers, which no store of a
    /// byte can change.
    template <typename Terrain>
    void flood(Terrain terrain, Progress& progress);
    /// Puts the steps that wait at `level` in order, claims what they reach first and keeps those steps.
    template <typename Terrain>
    void takeFirstWave(Terrain terrain, Level& level);
    /// Spreads from `wave_` as far as the flood gets without dropping below `level`.
    template <typename Terrain>
    void spread(Terrain terrain, int level, Progress& progress);

    const std::uint8_t* heights_;
    std::uint8_t* sides_;
    Element count_;
    Element down_;
    int bias_;

    /// Recycles the blocks of the levels' steps. The standard pools do not survive a failed allocation.
    std::unique_ptr<std::pmr::memory_resource> memory_;
    std::vector<Level> levels_;
    LargeVector<Step> wave_; ///< Steps that have been taken, but not yet followed up.
    LargeVector<Step> next_;
    std::vector<Step> scratch_;
    std::vector<std::uint32_t> starts_; ///< Of each serial, when a wave is counted out.
    std::size_t unclaimedCount_ = 0;
    std::size_t floodedCount_ = 0;
    std::size_t nextReport_;
};

} // namespace classification::auto_blue
