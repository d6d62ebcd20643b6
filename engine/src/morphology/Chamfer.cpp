#include "morphology/Chamfer.h"

#include "utility/Utility.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

namespace morphology {

namespace {

using Chamfer = ChamferUnboundedConnectivity5;
using FieldColour = ColourField::T_numtype;

/// `Direction` is 1 for the forward pass and -1 for the backward one.
template <int Direction>
void propagateColour(const Rect& domain, IntArray& distances, ColourField& colours)
{
    const std::ptrdiff_t distanceStride = distances.stride(0), colourStride = colours.stride(0);
    const Index first = Direction > 0 ? domain.lbound() : domain.ubound();
    const int height = heightOf(domain), width = widthOf(domain);

    for (int i = 0; i < height; ++i) {
        int* distance = rowPointer(distances, first[0] + i * Direction) + first[1];
        FieldColour* colour = rowPointer(colours, first[0] + i * Direction) + first[1];
        for (int j = 0; j != width * Direction; j += Direction) {
            int shortest = distance[j];
            if (shortest == 0)
                continue;
            std::ptrdiff_t source = 0;
#pragma GCC unroll 8
            for (const Chamfer::Step& step : Chamfer::forward) {
                const int through =
                    distance[j + Direction * (step.row * distanceStride + step.column)] + step.weight;
                source = through < shortest ? step.row * colourStride + step.column : source;
                shortest = std::min(shortest, through);
            }
            distance[j] = shortest;
            colour[j] = colour[j + Direction * source];
        }
    }
}

/// Adjacent open pixels of one row that have the same neighbours to average.
struct OpenRun {
    FieldColour* first;
    int length;
    std::uint8_t neighbours; ///< One bit for each entry of `axialSteps`.
};

constexpr int axialSteps[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
constexpr std::uint8_t allNeighbours = 0b1111;

/// A pixel looked at in finding the runs costs about this fraction of one relaxed in a sweep.
constexpr long long findingPixelsPerPixel = 8;

/// Adds those of `rows` to `runs`, in raster order. Leaves out the pixels that have no neighbour to average.
void findOpenRuns(ColourField& colours, const ByteArray& mask, const Rect& rows, std::vector<OpenRun>& runs)
{
    for (int row = rows.lbound(0); row <= rows.ubound(0); ++row) {
        const std::uint8_t* kinds = rowPointer(mask, row);
        std::uint8_t previous = 0;
        for (int column = rows.lbound(1); column <= rows.ubound(1); ++column) {
            std::uint8_t neighbours = 0;
            for (int k = 0; k < 4 && kinds[column] == MembraneOpen; ++k) {
                if (kinds[column + axialSteps[k][0] * mask.stride(0) + axialSteps[k][1]] != MembraneExcluded)
                    neighbours |= 1 << k;
            }
            if (neighbours != 0 && neighbours == previous)
                ++runs.back().length;
            else if (neighbours != 0)
                runs.push_back({rowPointer(colours, row) + column, 1, neighbours});
            previous = neighbours;
        }
    }
}

void relax(const OpenRun& run, std::ptrdiff_t rowStride)
{
    std::ptrdiff_t offsets[4];
    int count = 0;
    for (int k = 0; k < 4; ++k) {
        if (run.neighbours & (1 << k))
            offsets[count++] = axialSteps[k][0] * rowStride + axialSteps[k][1];
    }
    const float share = 1 / float(count);

    for (FieldColour* pixel = run.first; pixel != run.first + run.length; ++pixel) {
        for (int channel = 0; channel < 3; ++channel) {
            int sum = 0;
            for (int k = 0; k < count; ++k)
                sum += pixel[offsets[k]][channel];
            // Half as far again as the mean, which converges faster; the last term rounds.
            const float relaxed = (float(sum) * 1.5f) * share + (float((*pixel)[channel]) * -0.5f + 0.5f);
            (*pixel)[channel] = std::uint8_t(std::clamp(int(relaxed), 0, 255));
        }
    }
}

/// relax() for pixels with all four neighbours. There its formula is exact in integers, which is much faster,
/// as each pixel has to wait for the one before it.
void relaxInterior(const OpenRun& run, std::ptrdiff_t rowStride)
{
    FieldColour* const end = run.first + run.length;
    int left[3] = {run.first[-1][0], run.first[-1][1], run.first[-1][2]};
    for (FieldColour* pixel = run.first; pixel != end; ++pixel) {
#pragma GCC unroll 3
        for (int channel = 0; channel < 3; ++channel) {
            const int sum =
                pixel[-rowStride][channel] + pixel[rowStride][channel] + pixel[1][channel] + left[channel];
            left[channel] = std::clamp((3 * sum - 4 * (*pixel)[channel] + 4) >> 3, 0, 255);
            (*pixel)[channel] = std::uint8_t(left[channel]);
        }
    }
}

} // namespace

void propagateColourForward(const Rect& domain, IntArray& distances, ColourField& colours)
{
    propagateColour<1>(domain, distances, colours);
}

void propagateColourBackward(const Rect& domain, IntArray& distances, ColourField& colours)
{
    propagateColour<-1>(domain, distances, colours);
}

void membraneFit(ColourField colours, const ByteArray& mask, const Rect& domain, int rounds)
{
    MembraneSweeps sweeps(colours, mask, domain, rounds);
    while (sweeps.advance(std::numeric_limits<long long>::max() / findingPixelsPerPixel) < 1) {
    }
}

struct MembraneSweeps::Runs {
    ByteArray mask;
    Rect domain;
    int rowsFound = 0;
    std::vector<OpenRun> list;
    long long pixels = 0; ///< In one sweep.
};

MembraneSweeps::MembraneSweeps(ColourField colours, const ByteArray& mask, const Rect& domain, int rounds)
    : colours_(colours), runs_(std::make_unique<Runs>()), rounds_(rounds)
{
    runs_->mask.reference(mask);
    runs_->domain = domain;
}

MembraneSweeps::~MembraneSweeps() = default;

float MembraneSweeps::advance(long long pixels)
{
    // Finding the runs is a pass over the domain, as long as a few sweeps of a narrow band: it goes by rows.
    constexpr float foundShare = 0.02f;
    Runs& found = *runs_;
    const int height = heightOf(found.domain);
    if (found.rowsFound < height) {
        const long long rows =
            std::max(1LL, pixels * findingPixelsPerPixel / std::max(1, widthOf(found.domain)));
        const int count = int(std::min<long long>(rows, height - found.rowsFound));
        const int top = found.domain.lbound(0) + found.rowsFound;
        const Rect band = makeRect(top, found.domain.lbound(1), top + count - 1, found.domain.ubound(1));
        const std::size_t before = found.list.size();
        findOpenRuns(colours_, found.mask, band, found.list);
        for (std::size_t k = before; k < found.list.size(); ++k)
            found.pixels += found.list[k].length;
        found.rowsFound += count;
        if (found.rowsFound < height)
            return foundShare * float(found.rowsFound) / float(height);
    }
    const std::vector<OpenRun>& runs = found.list;
    if (runs.empty())
        round_ = rounds_;
    const std::ptrdiff_t rowStride = colours_.stride(0);
    for (long long relaxed = 0; round_ < rounds_ && relaxed < pixels;) {
        const OpenRun& run = runs[nextRun_++];
        (run.neighbours == allNeighbours ? relaxInterior : relax)(run, rowStride);
        relaxed += run.length;
        sweptPixels_ += run.length;
        if (nextRun_ == runs.size()) {
            nextRun_ = 0;
            sweptPixels_ = 0;
            ++round_;
        }
    }
    if (round_ >= rounds_)
        return 1;
    // Below 1 until the end, however the share rounds.
    const double whole = double(rounds_) * double(runs_->pixels);
    const float swept = float((double(round_) * double(runs_->pixels) + double(sweptPixels_)) / whole);
    return std::min(foundShare + (1 - foundShare) * swept, std::nextafter(1.0f, 0.0f));
}

} // namespace morphology
