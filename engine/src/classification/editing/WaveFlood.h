#pragma once

#include "classification/editing/SideFlood.h"
#include "classification/editing/bands.h"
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
struct ScopedPixelsForTiles : ScopedThreshold {
    explicit ScopedPixelsForTiles(std::int64_t pixels) : ScopedThreshold(pixelsForTiles, pixels) {}
};

/// The fewest unclaimed pixels for which a flood shares out its regions (see UnclaimedRegions) among threads.
/// Below, finding them costs more than it spares. At 0 every flood is shared out, whatever its regions.
inline std::atomic<std::int64_t> pixelsForRegions = 1 << 21;

/// Sets pixelsForRegions for as long as it lives, so that tests share out small floods.
struct ScopedPixelsForRegions : ScopedThreshold {
    explicit ScopedPixelsForRegions(std::int64_t pixels) : ScopedThreshold(pixelsForRegions, pixels) {}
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
    ~WaveFlood();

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
    class Tally;
    class Pass;
    using Passes = std::vector<std::unique_ptr<Pass>>;

    std::array<Element, 4> neighboursOf(Element pixel) const
    {
        return {pixel - down_, pixel + down_, pixel - 1, pixel + 1};
    }

    void findSummits();
    /// The passes among which the regions are shared out, each with its steps and summits; none where a
    /// single pass is quicker.
    Passes shareOut();
    template <typename Terrain>
    void flood(Terrain terrain, Passes& passes, Tally& tally);

    const std::uint8_t* heights_;
    std::uint8_t* sides_;
    Element count_;
    Element down_;
    int bias_;

    std::unique_ptr<Pass>
        whole_; ///< Takes all the steps and summits, and floods them unless they are shared out.
    std::size_t unclaimedCount_ = 0;
};

} // namespace classification::auto_blue
