/*
 * Stores a status change as runs of equal XOR differences, in raster order over the target area,
 * and applies it by flipping those bits. The constructor compares the arrays in bands and joins
 * the bands' runs, without changing a pixel. As a second flip reverses the first, undo() needs no
 * copy of the old values; it splits the area into bands of rows, and flip() finds the run where a
 * band begins through marks_.
 */
#include "classification/KaUndoModifyStatus.h"

#include "classification/KaClassification.h"
#include "classification/editing/bands.h"
#include "classification/editing/runs.h"

#include <algorithm>

namespace classification {
namespace {

/// How many runs lie between two marks.
constexpr std::size_t runsPerMark = 256;

} // namespace

KaUndoModifyStatus::KaUndoModifyStatus(const ByteArray& newValues, const ByteArray& target,
                                       std::uint8_t writeMask, std::uint8_t unrecorded)
    : target_(target)
{
    const std::uint8_t classifiedMask = writeMask & ~unrecorded;
    std::vector<std::vector<D>> bands = scanInBands(domainOf(target), [&](const Rect& band) {
        // Copies on the stack of the scan: a store of a byte might change what the lambda refers to, and each
        // would be read again for every pixel.
        const int left = target.lbound(1), width = target.extent(1);
        const std::uint8_t writeBits = writeMask, classifiedBits = classifiedMask;
        std::vector<D> runs;
        std::vector<std::uint8_t> buffer(width);
        std::uint8_t* const differences = buffer.data();
        for (int row = band.lbound(0); row <= band.ubound(0); ++row) {
            const std::uint8_t* before = rowPointer(target, row) + left;
            const std::uint8_t* after = rowPointer(newValues, row) + left;
            for (int i = 0; i < width; ++i) {
                const bool bothClassified = (before[i] & PxStClasses) != 0 && (after[i] & PxStClasses) != 0;
                // With 0101 before, 0110 after and a mask of 0011, the difference is 0011, which
                // turns either value into the other. A pixel that is 0 on either side gets no
                // difference.
                const std::uint8_t difference =
                    (before[i] ^ after[i]) & (bothClassified ? classifiedBits : writeBits);
                differences[i] = std::min(before[i], after[i]) != 0 ? difference : 0;
            }
            forEachRun(differences, 0, width - 1,
                       [&](int first, int last) { appendRun(runs, differences[first], last - first + 1); });
        }
        return runs;
    });
    if (bands.size() == 1) {
        runs_ = std::move(bands.front());
    } else {
        // A run may go on from one band into the next.
        std::size_t count = 0;
        for (const std::vector<D>& runs : bands)
            count += runs.size();
        runs_.reserve(count);
        for (std::vector<D>& runs : bands) {
            for (const D run : runs)
                appendRun(runs_, std::uint8_t(run.difference), int(run.length));
            // Gives the memory back at once, instead of keeping every band's runs until the end.
            std::vector<D>().swap(runs);
        }
    }
    runs_.shrink_to_fit();

    marks_.reserve((runs_.size() + runsPerMark - 1) / runsPerMark);
    std::int64_t start = 0;
    // For 600 runs this leaves marks for runs 0, 256 and 512, each holding the raster position
    // where its run starts.
    for (std::size_t index = 0; index < runs_.size(); start += runs_[index++].length) {
        if (index % runsPerMark == 0)
            marks_.push_back(start);
    }
}

// Joins equal neighbours, so it must be called in raster order. 20,000,000 alike pixels become a
// run of 16,777,215 and one of 3,222,785, as none may exceed longestRun.
void KaUndoModifyStatus::appendRun(std::vector<D>& runs, std::uint8_t difference, int length)
{
    constexpr int longestRun = (1 << 24) - 1;
    while (length > 0) {
        if (runs.empty() || runs.back().difference != difference || runs.back().length == longestRun)
            runs.push_back({difference, 0});
        const int added = std::min(length, longestRun - int(runs.back().length));
        runs.back().length += added;
        length -= added;
    }
}

bool KaUndoModifyStatus::changesNothing() const
{
    return std::ranges::all_of(runs_, [](D run) { return run.difference == 0; });
}

void KaUndoModifyStatus::undo(KaClassification& classification) noexcept
{
    const Rect area = domainOf(target_);
    const std::int64_t width = widthOf(area), height = heightOf(area);
    const auto workers = int(std::clamp<std::int64_t>(width * height / pixelsPerBand, 1, threads::nCPUs()));
    const int bandCount = workers == 1 ? 1 : int(std::min<std::int64_t>(height, workers * 2));
    const auto flipBand = [this, area, bandCount](int band) {
        // Both ends fall on row starts: 1000 rows in 3 bands are split at rows 333 and 666, so no
        // two bands write the same row.
        const std::int64_t width = widthOf(area), height = heightOf(area);
        flip(height * band / bandCount * width, height * (band + 1) / bandCount * width);
    };
    // The fallback flips everything, which is right only while no band has run: a second flip
    // would turn that band back.
    try {
        threads::parallelFor(bandCount, flipBand);
    } catch (...) {
        // Only the start of the loop can fail, before any band has begun.
        flip(0, width * height);
    }
    classification.growChangedRegion(area);
}

void KaUndoModifyStatus::flip(std::int64_t begin, std::int64_t end) noexcept
{
    if (begin >= end)
        return;
    // The first mark is 0, so there is one at or before `begin`; from there fewer than runsPerMark
    // runs are left to walk past.
    const auto mark = std::ranges::upper_bound(marks_, begin) - 1;
    auto index = std::size_t(mark - marks_.begin()) * runsPerMark;
    std::int64_t start = *mark;
    for (; start + runs_[index].length <= begin; ++index)
        start += runs_[index].length;

    const int left = target_.lbound(1), width = target_.extent(1);
    for (; start < end; start += runs_[index++].length) {
        const std::uint8_t difference = runs_[index].difference;
        if (difference == 0)
            continue;
        const std::int64_t from = std::max(start, begin),
                           to = std::min<std::int64_t>(start + runs_[index].length, end);
        // At width 100, a run from position 250 up to 430 covers 50 pixels of row 2, 100 of row 3
        // and 30 of row 4, counted from the top of the area.
        int row = target_.lbound(0) + int(from / width), offset = int(from % width);
        for (std::int64_t remaining = to - from; remaining > 0;) {
            const int count = int(std::min<std::int64_t>(remaining, width - offset));
            std::uint8_t* pixels = rowPointer(target_, row) + left + offset;
            for (int i = 0; i < count; ++i)
                pixels[i] ^= pixels[i] != 0 ? difference : 0;
            remaining -= count;
            offset = 0;
            ++row;
        }
    }
}

} // namespace classification
