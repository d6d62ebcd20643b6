/*
 * Shrinks a four-channel image by a factor of 2, 4 or 8, each output pixel being the per-channel
 * median of a block of source pixels; a factor of 1 is a plain copy. medianScaleImage() rebases
 * both arrays to index 0, and reduceImage() shares the rows of blocks out in bands, with a
 * BlockReducer for each. The reducer gathers up to sixteen blocks side by side, sorts their
 * samples with one network and averages the two middle ones.
 */
#include "morphology/medianScale.h"

#include "utility/Threads.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>
#include <vector>

namespace morphology {
namespace {

constexpr int channels = 4;
// reduce() copies pixels as raw bytes in both directions, so a pixel must be four adjacent bytes
// without padding.
static_assert(sizeof(ScaledPixel) == channels);

/// One sample of each of several neighbouring blocks. Sorting such batches with a fixed network of
/// comparisons sorts all their channels at once and has no branch that depends on the picture.
constexpr int blocksPerBatch = 16;
using Batch = std::array<std::uint8_t, blocksPerBatch * channels>;

// The batches must be two different ones, as `__restrict` promises. Each byte is ordered on its
// own, so a resulting pixel can combine channels of different source pixels.
void putInOrder(Batch& __restrict low, Batch& __restrict high)
{
    for (std::size_t i = 0; i < low.size(); ++i) {
        const std::uint8_t a = low[i], b = high[i];
        low[i] = a < b ? a : b;
        high[i] = a < b ? b : a;
    }
}

/// The comparisons of Batcher's odd-even merge sort of `count` values.
std::vector<std::pair<int, int>> sortingNetwork(int count)
{
    std::vector<std::pair<int, int>> pairs;
    // Stretches of `run` values are already sorted, and each round merges them in twos. For 4
    // values the pairs are (0, 1), (2, 3), (0, 2), (1, 3), (1, 2), and they must be applied in
    // this order.
    for (int run = 1; run < count; run *= 2) {
        for (int gap = run; gap >= 1; gap /= 2) {
            for (int start = gap % run; start + gap < count; start += 2 * gap) {
                for (int i = start; i < std::min(start + gap, count - gap); ++i) {
                    // Keeps separate merges apart: with run 2 and gap 1, the pair (3, 4) is left
                    // out.
                    if (i / (2 * run) == (i + gap) / (2 * run))
                        pairs.emplace_back(i, i + gap);
                }
            }
        }
    }
    return pairs;
}

/// The (row, column) offsets of a block's samples. Cutting the corners makes the block roughly round.
std::vector<std::pair<int, int>> footprint(int side)
{
    // Side 2 keeps all 4 samples, side 4 keeps 12 of 16, and side 8 keeps 52 of 64. These counts
    // are even, which the median in reduce() relies on.
    const int cornerSize = side / 4;
    std::vector<std::pair<int, int>> offsets;
    for (int row = 0; row < side; ++row) {
        const int inset = std::max(0, cornerSize - std::min(row, side - 1 - row));
        for (int column = inset; column < side - inset; ++column)
            offsets.emplace_back(row, column);
    }
    return offsets;
}

class BlockReducer {
public:
    explicit BlockReducer(int side)
        : side_(side), footprint_(footprint(side)), network_(sortingNetwork(int(footprint_.size()))),
          samples_(footprint_.size())
    {}

    /// Writes one destination row from the source rows that start at `top`.
    void reduceRow(Array2<ScaledPixel>& destination, int row, const Array2<ScaledPixel>& source, int top)
    {
        const int width = source.extent(1), wholeBlocks = width / side_;
        ScaledPixel* out = rowPointer(destination, row);
        const ScaledPixel* in = rowPointer(source, top);
        for (int block = 0; block < wholeBlocks; block += blocksPerBatch)
            reduce(out + block, in + block * side_, source.stride(0),
                   std::min(blocksPerBatch, wholeBlocks - block));
        // The last block is moved left to end at the edge, overlapping its neighbour. With width
        // 10 and side 4, blocks start at columns 0, 4 and 6.
        if (width % side_ != 0)
            reduce(out + destination.ubound(1), in + width - side_, source.stride(0), 1);
    }

private:
    void reduce(ScaledPixel* out, const ScaledPixel* firstBlock, std::ptrdiff_t rowStride, int blocks)
    {
        for (std::size_t sample = 0; sample < samples_.size(); ++sample) {
            const auto [row, column] = footprint_[sample];
            const ScaledPixel* in = firstBlock + row * rowStride + column;
            std::uint8_t* batch = samples_[sample].data();
            for (int block = 0; block < blocks; ++block)
                std::memcpy(batch + block * channels, in[block * side_].data(), channels);
        }
        for (const auto& [low, high] : network_)
            putInOrder(samples_[low], samples_[high]);

        // An even count has two middle values; their mean is rounded down, so 20 and 31 give 25.
        const Batch& lower = samples_[samples_.size() / 2 - 1];
        const Batch& upper = samples_[samples_.size() / 2];
        Batch medians;
        for (std::size_t i = 0; i < medians.size(); ++i)
            medians[i] = std::uint8_t((lower[i] + upper[i]) / 2);
        // A short batch still sorts stale bytes in its unused slots, but only the first `blocks`
        // pixels are written.
        std::copy_n(medians.data(), blocks * channels, reinterpret_cast<std::uint8_t*>(out));
    }

    const int side_;
    // Has to be declared before `network_` and `samples_`, whose initialisers read its size.
    const std::vector<std::pair<int, int>> footprint_;
    const std::vector<std::pair<int, int>> network_;
    std::vector<Batch> samples_;
};

void reduceImage(Array2<ScaledPixel>& destination, const Array2<ScaledPixel>& source, int side)
{
    const int height = source.extent(0);
    if (height < side || source.extent(1) < side)
        throw "Image too small";

    // Each row of blocks stands alone, so the bands give the same pixels on any number of threads.
    const int wholeRows = height / side;
    const int rows = wholeRows + (height % side != 0 ? 1 : 0);
    threads::parallelBands(makeRect(0, 0, rows - 1, destination.extent(1) - 1), [&](const Rect& band) {
        // reduce() overwrites the reducer's samples, so bands running at once can't share one.
        BlockReducer reducer(side);
        for (int row = band.lbound(0); row <= band.ubound(0); ++row) {
            if (row < wholeRows)
                reducer.reduceRow(destination, row, source, row * side);
            else
                reducer.reduceRow(destination, destination.ubound(0), source, height - side);
        }
    });
}

} // namespace

template <unsigned Octaves>
void medianScaleImage(Array2<ScaledPixel> destination, Array2<ScaledPixel> source)
{
    destination.reindexSelf(Index(0, 0));
    source.reindexSelf(Index(0, 0));
    if constexpr (Octaves == 0)
        copyRect(destination, source, domainOf(destination));
    else
        reduceImage(destination, source, 1 << Octaves);
}

template void medianScaleImage<0>(Array2<ScaledPixel>, Array2<ScaledPixel>);
template void medianScaleImage<1>(Array2<ScaledPixel>, Array2<ScaledPixel>);
template void medianScaleImage<2>(Array2<ScaledPixel>, Array2<ScaledPixel>);
template void medianScaleImage<3>(Array2<ScaledPixel>, Array2<ScaledPixel>);

} // namespace morphology
