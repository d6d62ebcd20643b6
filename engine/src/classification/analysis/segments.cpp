#include "classification/analysis/segments.h"

#include "morphology/connectedComponents.h"
#include "morphology/domains.h"
#include "utility/Threads.h"
#include "watershed/Watershed.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace classification {

using watershed::Element;

namespace {

/// The pixels of an edge image inside a frame that no flood enters, kept in the regions that the flood fills:
/// a pixel holds its label once it has one, and its levels until then, so that a step reads and writes one
/// word of one array.
class EdgeTerrain {
public:
    /// `regions` covers `edges` grown by 1, holds 0 in its frame, and is stored without gaps. The flood
    /// labels every pixel inside the frame.
    EdgeTerrain(const EdgeArray& edges, IntArray& regions, int bias)
        : cells_(reinterpret_cast<std::uint32_t*>(regions.data())), size_(regions.size()), bias_(bias)
    {
        const auto down = static_cast<Element>(regions.columns());
        down_ = down;
        neighbours_ = {Element(-1), 1, -down, down, down - 1, down + 1, -down - 1, -down + 1};
        threads::parallelBands(domainOf(edges), [&](const Rect& band) {
            for (int row = band.lbound(0); row <= band.ubound(0); ++row) {
                const EdgePixel* pixels = rowPointer(edges, row) + edges.lbound(1);
                std::transform(pixels, pixels + edges.columns(), rowPointer(regions, row) + edges.lbound(1),
                               [](const EdgePixel& p) {
                                   return static_cast<int>(
                                       unlabelledCell(p[PeakLevel], p[PeakLevel], p[ValleyLevel]));
                               });
            }
        });
        labels_.issue(); // the frame's
    }

    watershed::Candidates candidates() const { return watershed::candidatesByByteScore(*this, size_); }
    int score(Element pixel) const { return peak(cells_[pixel]); }
    bool isLabelled(Element pixel) const { return isLabel(cells_[pixel]); }
    void seed(Element pixel) { setLabel(pixel, static_cast<Element>(labels_.issue())); }
    void extend(Element from, Element to) { setLabel(to, cells_[from]); }
    void meet(Element, Element) {}
    /// A step carries its region's label, which it would otherwise fetch from far behind the flood's front.
    Element labelOf(Element pixel) const { return cells_[pixel]; }
    void claim(Element label, Element to) { setLabel(to, label); }

    /// A step to `pixel` reads its cell and those of its neighbours, and writes its own. Inlined by force: a
    /// call to a function that only prefetches is taken to do nothing, and dropped.
    [[gnu::always_inline]] void prefetch(Element pixel) const
    {
        const std::uint32_t* cell = &cells_[pixel];
        __builtin_prefetch(cell - down_ - 1);
        __builtin_prefetch(cell - down_ + 1);
        __builtin_prefetch(cell - 1, 1);
        __builtin_prefetch(cell + 1, 1);
        __builtin_prefetch(cell + down_ - 1);
        __builtin_prefetch(cell + down_ + 1);
    }

    /// `from` must be the pixel labelled last, whose levels its label has replaced but for its valley, kept
    /// aside.
    template <typename Visit>
    void forEachStep(Element from, int level, Visit visit)
    {
        assert(from == lastLabelled_);
        for (const Element offset : neighbours_) {
            const Element to = from + offset;
            const std::uint32_t cell = cells_[to];
            if (isLabel(cell))
                continue;
            const int stepLevel = std::min(level, std::max(lastValley_, valley(cell)) + bias_);
            if (stepLevel >= usefulLevel(cell)) {
                cells_[to] = unlabelledCell(stepLevel + 1, peak(cell), valley(cell));
                visit(to, stepLevel);
            }
        }
    }

private:
    /// A cell without a label: the top bit set, then the level below which a step would come too late (the
    /// pixel seeds first, or a step that is already queued gets it), its peak and its valley. A label, from
    /// 0 up, never has the top bit.
    static constexpr std::uint32_t unlabelled = 0x80000000u;
    static std::uint32_t unlabelledCell(int usefulLevel, int peak, int valley)
    {
        return unlabelled | static_cast<std::uint32_t>(usefulLevel) << 16 |
               static_cast<std::uint32_t>(peak) << 8 | static_cast<std::uint32_t>(valley);
    }
    static bool isLabel(std::uint32_t cell) { return (cell & unlabelled) == 0; }
    static int usefulLevel(std::uint32_t cell) { return static_cast<int>(cell >> 16 & 0x7FFF); }
    static int peak(std::uint32_t cell) { return static_cast<int>(cell >> 8 & 0xFF); }
    static int valley(std::uint32_t cell) { return static_cast<int>(cell & 0xFF); }

    void setLabel(Element pixel, Element label)
    {
        lastLabelled_ = pixel;
        lastValley_ = valley(cells_[pixel]);
        cells_[pixel] = label;
    }

    std::uint32_t* cells_;
    std::size_t size_;
    int bias_;
    std::ptrdiff_t down_;
    std::array<Element, 8> neighbours_; ///< Offsets, modulo 2^32.
    watershed::Labels labels_;
    Element lastLabelled_ = 0;
    int lastValley_ = 0;
};

/// Where the flood's share of the progress of the labels ends.
constexpr float floodEnd = 0.95f;

// Besides the regions' own numbers. The frame counts as isolated too.
constexpr int isolated = 0;
constexpr int clustered = -1;

/// Marks the pixels that share their region with none of their four neighbours, and lists them in raster
/// order.
std::vector<int*> markIsolatedPixels(IntArray& regions, const Rect& domain)
{
    std::vector<int*> pixels;
    const std::ptrdiff_t down = regions.stride(0);
    for (int row = domain.lbound(0); row <= domain.ubound(0); ++row) {
        int* p = rowPointer(regions, row) + domain.lbound(1);
        for (const int* end = p + widthOf(domain); p != end; ++p) {
            if (*p != p[-1] && *p != p[1] && *p != p[-down] && *p != p[down]) {
                *p = isolated;
                pixels.push_back(p);
            }
        }
    }
    return pixels;
}

/// The region that is first to get the most votes.
int dominantRegion(const std::array<int, 8>& neighbours)
{
    int winner = isolated;
    std::ptrdiff_t mostVotes = 0;
    for (auto voter = neighbours.begin(); voter != neighbours.end(); ++voter) {
        const std::ptrdiff_t votes = std::count(neighbours.begin(), voter + 1, *voter);
        if (*voter > 0 && votes > mostVotes) {
            winner = *voter;
            mostVotes = votes;
        }
    }
    return winner;
}

void absorbIsolatedPixels(IntArray& regions, const Rect& domain, Progress progress)
{
    const std::ptrdiff_t down = regions.stride(0);
    const std::vector<int*> isolatedPixels = markIsolatedPixels(regions, domain);
    progress.report(0.5f);
    for (int* p : isolatedPixels) {
        if (*p != isolated)
            continue;
        const std::array direct{p - down, p - 1, p + 1, p + down};
        if (std::ranges::all_of(direct, [](const int* neighbour) { return *neighbour > 0; })) {
            *p = dominantRegion(
                {p[-down], p[-1], p[1], p[down], p[-down - 1], p[-down + 1], p[down - 1], p[down + 1]});
            continue;
        }
        *p = clustered;
        for (int* neighbour : direct) {
            if (*neighbour == isolated)
                *neighbour = clustered;
        }
    }
}

} // namespace

IntArray floodRegions(const EdgeArray& edges, int bias, Progress progress)
{
    IntArray regions = createArray<int, 2>(morphology::expand(domainOf(edges), 1));
    padd(regions, domainOf(edges), 0);
    EdgeTerrain terrain(edges, regions, bias);
    progress.report(0);
    watershed::Watershed<EdgeTerrain, watershed::ToDosNonPriFixed>(terrain).flood(progress);
    return regions;
}

int labelRegions(IntArray segments, IntArray regions, Progress progress)
{
    absorbIsolatedPixels(regions, domainOf(segments), progress.subRange(0, 0.4f));
    morphology::ArrayLabels labels;
    morphology::connectedComponents(segments, regions, labels, progress.subRange(0.4f, 1));
    return labels.count;
}

bool Segmentation::updateLabels(bool force, Progress progress)
{
    if (!force && snapshot_.imageTolerance == settings.imageTolerance &&
        snapshot_.edgeWidth == settings.edgeWidth)
        return false;
    if (!settings.hasSegments()) {
        paddedLabels.free();
        labels.free();
        labelCount = -1;
        return true;
    }

    // Built aside, so that a flood that is cancelled leaves the old segments whole.
    const IntArray regions =
        floodRegions(edges, floodBias(settings.imageTolerance), progress.subRange(0, floodEnd));
    const IntArray padded = createArray<int, 2>(morphology::expand(featureDomain, border));
    padd(padded, featureDomain, noSegment);
    labelCount = labelRegions(subArray(padded, featureDomain), regions, progress.subRange(floodEnd, 1));
    paddedLabels.reference(padded);
    labels.reference(subArray(padded, featureDomain));
    return true;
}

} // namespace classification
