#include "classification/KaClassification.h"

#include "classification/editing/runs.h"
#include "morphology/convolve.h"
#include "morphology/domains.h"

#include <algorithm>
#include <vector>

namespace classification {
namespace {

/// What is known of a pixel while the holes are being found.
enum Cover : std::uint8_t {
    Uncovered = 0, ///< far from the selection, or connected to a pixel that is
    Covered = 1,   ///< unselected, but near the selection: it may lie in a small hole
    Selected = 2,
};

constexpr int itemsPerReport = 256;

/// Writes `value` wherever the selection map carries the selection's class.
void markSelected(ByteArray& marks, const ByteArray& selectionMap, const LastSelection& selection,
                  Cover value)
{
    const Rect& area = selection.domain;
    const auto isSelected = [&](PxPixelStatus proposal) { return selection.isSelected(proposal); };
    for (int row = area.lbound(0); row <= area.ubound(0); ++row) {
        forEachRunWhere(rowPointer(selectionMap, row), area.lbound(1), area.ubound(1), isSelected,
                        [&](int first, int last) { fillRun(rowPointer(marks, row), first, last, value); });
    }
}

/// Dilates in place with a square of side `size` + 1 that reaches `size / 2` up and to the left of a pixel
/// and the rest of `size` down and to the right. Returns a view with the result under the pixels' own
/// indices.
ByteArray dilateBySquare(ByteArray flags, int size)
{
    const morphology::Line<2, 0> line{size + 1};
    const morphology::DilatePolicy<bool>::FastOp either;
    morphology::convolveLineFast(flags, flags, line, either);
    const ByteArray transposed = flags.transpose(1, 0);
    morphology::convolveLineFast(transposed, transposed, line, either);

    const int trail = size - size / 2;
    return flags.reindex(Index(flags.lbound(0) - trail, flags.lbound(1) - trail));
}

/// The covered pixels of `area` that border on an uncovered one.
std::vector<std::uint8_t*> findLeaks(ByteArray& cover, const Rect& area, Progress progress)
{
    const auto isCovered = [](std::uint8_t value) { return value == Covered; };
    const std::ptrdiff_t down = cover.stride(0);
    std::vector<std::uint8_t*> leaks;
    for (int row = area.lbound(0); row <= area.ubound(0); ++row) {
        std::uint8_t* line = rowPointer(cover, row);
        forEachRunWhere(line, area.lbound(1), area.ubound(1), isCovered, [&](int first, int last) {
            for (std::uint8_t* pixel = line + first; pixel <= line + last; ++pixel) {
                if (std::min({pixel[-down], pixel[down], pixel[-1], pixel[1]}) == Uncovered)
                    leaks.push_back(pixel);
            }
        });
        if (row % itemsPerReport == 0)
            progress.report(heightOf(area) > 1 ? float(row - area.lbound(0) + 1) / float(heightOf(area)) : 0);
    }
    return leaks;
}

/// Uncovers the leaks and every covered pixel that is connected to one.
void drain(std::vector<std::uint8_t*> pending, std::ptrdiff_t down, Progress progress)
{
    std::size_t mostPending = pending.size();
    float done = 0;
    while (!pending.empty()) {
        std::uint8_t* pixel = pending.back();
        pending.pop_back();
        *pixel = Uncovered;
        for (std::uint8_t* neighbour : {pixel + down, pixel - down, pixel + 1, pixel - 1}) {
            if (*neighbour == Covered)
                pending.push_back(neighbour);
        }
        mostPending = std::max(mostPending, pending.size());
        if (pending.size() % itemsPerReport == 0) {
            done = std::max(done, 1 - float(pending.size()) / float(mostPending));
            progress.report(done);
        }
    }
}

} // namespace

void KaClassification::despeckleSelection(ByteArray& target, PxPixelStatus extra, int size, Progress progress)
{
    forgetStaleSelection();
    // A forced edge or a protection selects no class, so it has no holes.
    if (empty(lastSelection.domain) || (lastSelection.writeMask & PxStClasses) == 0)
        progress.report(1);
    else if (size > 0)
        despeckle(target, extra, size, progress);
}

void KaClassification::despeckle(ByteArray& target, PxPixelStatus extra, int size, Progress progress)
{
    const Rect area = lastSelection.domain;
    ByteArray flags = createFilledArray<std::uint8_t>(morphology::expand(area, size + 1), Uncovered);
    markSelected(flags, selectionMap, lastSelection, Covered);
    progress.report(0.1f);

    ByteArray cover = dilateBySquare(flags, size);
    padd(cover, area, Uncovered);
    markSelected(cover, selectionMap, lastSelection, Selected);
    drain(findLeaks(cover, area, progress.subRange(0.1f, 0.3f)), cover.stride(0),
          progress.subRange(0.3f, 0.5f));
    progress.report(0.6f);

    for (int row = area.lbound(0); row <= area.ubound(0); ++row) {
        forEachRunWhere(
            rowPointer(cover, row), area.lbound(1), area.ubound(1), isSet, [&](int first, int last) {
                proposeOver(row, first, last, target, lastSelection.status | extra, lastSelection.status);
            });
    }
    // Without a hole to fill the history gets no step, and the session publishes no change.
    recordAnyStatusChange(target);
    progress.report(1);
}

} // namespace classification
