#pragma once

#include "classification/editing/SideFlood.h"
#include "utility/Utility.h"
#include "watershed/ToDos.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory_resource>
#include <vector>

namespace classification::auto_blue {

/// Set on the side of a pixel that a flood has added to it.
inline constexpr std::uint8_t floodedFlag = 0x80;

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
        std::uint8_t side;
    };

    struct Level {
        explicit Level(std::pmr::memory_resource* memory) : dropped(memory) {}

        std::pmr::deque<Step> dropped; ///< Steps down from a higher level.
        std::vector<Step> level;       ///< Steps out of the claimed pixels of this level.
        std::vector<Element> summits;  ///< The pixels that may have to seed a Neutral region.
    };

    std::array<Element, 4> neighboursOf(Element pixel) const
    {
        return {pixel - down_, pixel + down_, pixel - 1, pixel + 1};
    }

    void findSummits();
    void takeFirstWave(Level& level);
    /// Spreads from `wave_` as far as the flood gets without dropping below `level`.
    void spread(int level, Progress& progress);

    const std::uint8_t* heights_;
    std::uint8_t* sides_;
    Element count_;
    Element down_;
    int bias_;

    Arena memory_;
    std::pmr::unsynchronized_pool_resource pool_{&memory_};
    std::vector<Level> levels_;
    std::vector<Step> wave_; ///< Steps that have been taken, but not yet followed up.
    std::vector<Step> next_;
    std::size_t unclaimedCount_ = 0;
    std::size_t floodedCount_ = 0;
    std::size_t nextReport_;
};

} // namespace classification::auto_blue
