#include "classification/analysis/segments.h"

#include "morphology/connectedComponents.h"
#include "morphology/domains.h"
#include "utility/Threads.h"
#include "watershed/Watershed.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace classification {

using watershed::Element;

namespace {

/// The pixels of an edge image inside a frame that no flood enters.
class EdgeTerrain {
public:
    /// `regions` covers `edges` grown by 1, holds 0 in its frame, and is stored without gaps. The flood
    /// labels every pixel inside the frame.
    EdgeTerrain(const EdgeArray& edges, IntArray& regions, int bias)
        : cells_(regions.size()), regions_(regions.data()), bias_(bias)
    {
        const auto down = static_cast<Element>(regions.columns());
        down_ = down;
        neighbours_ = {Element(-1), 1, -down, down, down - 1, down + 1, -down - 1, -down + 1};
        threads::parallelBands(domainOf(regions), [&](const Rect& band) {
            for (int row = band.lbound(0); row <= band.ubound(0); ++row) {
                Cell* line = &cells_[static_cast<std::size_t>(row - regions.lbound(0)) * down];
                if (row == regions.lbound(0) || row == regions.ubound(0)) {
                    std::fill_n(line, down, frame);
                    continue;
                }
                const EdgePixel* pixels = rowPointer(edges, row) + edges.lbound(1);
                line[0] = line[down - 1] = frame;
                std::transform(pixels, pixels + edges.columns(), line + 1, [](const EdgePixel& p) {
                    return Cell{p[PeakLevel], p[PeakLevel], p[ValleyLevel]};
                });
            }
        });
        labels_.issue(); // the frame's
    }

    watershed::Candidates candidates() const
    {
        return watershed::candidatesByByteScore(*this, cells_.size());
    }
    int score(Element pixel) const { return cells_[pixel].peak; }
    bool isLabelled(Element pixel) const { return cells_[pixel].usefulLevel == labelled; }
    void seed(Element pixel) { setLabel(pixel, labels_.issue()); }
    void extend(Element from, Element to) { setLabel(to, regions_[from]); }
    void meet(Element, Element) {}

    /// A step to `pixel` reads its cell and those of its neighbours, and may write its region. Inlined by
    /// force: a call to a function that only prefetches is taken to do nothing, and dropped.
    [[gnu::always_inline]] void prefetch(Element pixel) const
    {
        const Cell* cell = &cells_[pixel];
        __builtin_prefetch(cell - down_ - 1);
        __builtin_prefetch(cell - down_ + 1);
        __builtin_prefetch(cell - 1);
        __builtin_prefetch(cell + 1);
        __builtin_prefetch(cell + down_ - 1);
        __builtin_prefetch(cell + down_ + 1);
        __builtin_prefetch(regions_ + pixel, 1);
    }

    template <typename Visit>
    void forEachStep(Element from, int level, Visit visit)
    {
        const int valley = cells_[from].valley;
        for (const Element offset : neighbours_) {
            Cell& cell = cells_[from + offset];
            const int stepLevel = std::min(level, std::max<int>(valley, cell.valley) + bias_);
            if (stepLevel >= cell.usefulLevel) {
                cell.usefulLevel = static_cast<std::uint16_t>(stepLevel + 1);
                visit(from + offset, stepLevel);
            }
        }
    }

private:
    static constexpr std::uint16_t labelled = 0xFFFF;

    /// Left uninitialised by `cells_`, and written band by band.
    struct Cell {
        /// A lower step would come too late: the pixel seeds first, or a step that is already queued gets it.
        std::uint16_t usefulLevel;
        std::uint8_t peak;
        std::uint8_t valley;
    };
    static constexpr Cell frame{labelled, 0, 0};

    void setLabel(Element pixel, int label)
    {
        regions_[pixel] = label;
        cells_[pixel].usefulLevel = labelled;
    }

    LargeVector<Cell> cells_;
    int* regions_;
    int bias_;
    std::ptrdiff_t down_;
    std::array<Element, 8> neighbours_; ///< Offsets, modulo 2^32.
    watershed::Labels labels_;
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

    // Built aside: after a cancelled analysis the brushes go on using the old segments.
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
