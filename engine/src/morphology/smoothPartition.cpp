#include "morphology/smoothPartition.h"

#include "morphology/Chamfer.h"
#include "morphology/domains.h"

#include <algorithm>
#include <cstdint>

namespace morphology {

namespace {

using Chamfer = ChamferUnboundedConnectivity5;

/// A pixel of radius in chamfer units: a little more than an axial step, as the mean over all directions.
constexpr float unitsPerPixel = 34.45f;

enum Sweep { Forward = 1, Backward = -1 };

/// A pixel's depth and class, from which those of its neighbours are reached.
struct Pixel {
    int* depth;
    std::uint8_t* label;
    std::ptrdiff_t depthStride;
    std::ptrdiff_t labelStride;
    Sweep sweep;

    /// Calls visit(depth, label, weight) for each neighbour that the sweep has already passed.
    template <typename Visit>
    void forEachEarlierNeighbour(Visit visit) const
    {
#pragma GCC unroll 8
        for (const Chamfer::Step& step : Chamfer::forward) {
            visit(depth[sweep * (step.row * depthStride + step.column)],
                  label[sweep * (step.row * labelStride + step.column)], step.weight);
        }
    }
};

template <typename Visit>
void sweepOver(const Rect& domain, Sweep sweep, IntArray& depths, ByteArray& labels, Visit visit)
{
    const Index start = sweep == Forward ? domain.lbound() : domain.ubound();
    for (int i = 0, width = widthOf(domain); i < heightOf(domain); ++i) {
        const int row = start[0] + sweep * i;
        Pixel pixel{rowPointer(depths, row) + start[1], rowPointer(labels, row) + start[1], depths.stride(0),
                    labels.stride(0), sweep};
        for (int j = 0; j < width; ++j, pixel.depth += sweep, pixel.label += sweep)
            visit(pixel);
    }
}

/// Every pixel's distance to the nearest crack with another class, which lies half a step away.
IntArray boundaryDistance(ByteArray& partition, const Rect& domain)
{
    IntArray depths = createFilledArray<int>(expand(domain, Chamfer::reach), Chamfer::infinite);
    for (const Sweep sweep : {Forward, Backward}) {
        sweepOver(domain, sweep, depths, partition, [](const Pixel& pixel) {
            pixel.forEachEarlierNeighbour([&](int depth, std::uint8_t label, int weight) {
                *pixel.depth = std::min(*pixel.depth, label == *pixel.label ? depth + weight : weight / 2);
            });
        });
    }
    return depths;
}

/// Hands every pixel shallower than `radius` to the class that reaches it with the most depth to spare.
void thresholdDistance(float radius, IntArray& depths, const Rect& domain, ByteArray& labels)
{
    const int threshold = saturate<int>(unitsPerPixel * radius);
    for (const Sweep sweep : {Forward, Backward}) {
        sweepOver(domain, sweep, depths, labels, [&](const Pixel& pixel) {
            if (*pixel.depth >= threshold)
                return;
            if (sweep == Forward)
                *pixel.depth = -Chamfer::infinite;
            pixel.forEachEarlierNeighbour([&](int depth, std::uint8_t label, int weight) {
                if (depth - weight > *pixel.depth) {
                    *pixel.depth = depth - weight;
                    *pixel.label = label;
                }
            });
        });
    }
}

} // namespace

void smoothPaddedPartition(ByteArray partition, const Rect& domain, float radius)
{
    if (empty(domain))
        return;
    padd(partition, domain);
    IntArray depths = boundaryDistance(partition, domain);
    padd(depths, domain, -Chamfer::infinite);
    thresholdDistance(radius, depths, domain, partition);
}

} // namespace morphology
