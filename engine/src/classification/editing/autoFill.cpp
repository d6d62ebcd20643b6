/*
 * Gives the free pixels of an area the class opposite to the painted one and lays a band of
 * PxStComplex along the border between them. The fill is written to selectionMap while the
 * statuses stay as they were, so findBoundary can still tell painted from free pixels afterwards.
 * findBand turns that boundary into discs, whose proposals go over the fill before everything is
 * recorded as one status change.
 */
#include "classification/KaClassification.h"

#include "classification/editing/RowSpans.h"
#include "classification/editing/bands.h"
#include "classification/editing/runs.h"

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

namespace classification {
namespace {

bool isFree(PxPixelStatus status)
{
    return selectFrom(status, PxStUnassigned, classAndQualifiers);
}

/// The pixels of `area` on both sides of every border between the class `painted` and the free pixels.
RowSpans findBoundary(const ByteArray& status, const Rect& area, PxPixelStatus painted)
{
    const auto isPainted = [=](PxPixelStatus value) {
        return selectFrom(value, painted, classAndQualifiers);
    };
    const int left = area.lbound(1), right = area.ubound(1);
    RowSpans boundary(area);

    // Each border is found once, from its painted side.
    for (int row = area.lbound(0); row <= area.ubound(0); ++row) {
        const std::uint8_t* statuses = rowPointer(status, row);
        forEachRunWhere(statuses, left, right, isPainted, [&](int first, int last) {
            // With a painted run from 3 to 6, a free pixel at 2 adds the span 2 to 3, and a free
            // pixel at 7 adds 6 to 7. Pixels outside the area are not looked at.
            if (first > left && isFree(statuses[first - 1]))
                boundary.add(row, first - 1, first);
            if (last < right && isFree(statuses[last + 1]))
                boundary.add(row, last, last + 1);
            // Above and below, only the columns of the painted run are searched, so pixels that
            // touch at a corner make no border.
            for (const int other : {row - 1, row + 1}) {
                if (!contains(area, other, first))
                    continue;
                forEachRunWhere(rowPointer(status, other), first, last, isFree, [&](int from, int to) {
                    boundary.add(row, from, to);
                    boundary.add(other, from, to);
                });
            }
        });
    }
    return boundary;
}

/// A disc around each boundary pixel that keeps clear of forced edges and protected pixels.
RowSpans findBand(const ByteArray& status, const RowSpans& boundary, const ByteArray& distances,
                  float widthFactor)
{
    const Rect& area = boundary.domain();
    const RowSpans qualified =
        RowSpans::where(status, area, [](PxPixelStatus value) { return (value & PxStQualifiers) != 0; });
    std::vector<RowSpans::Disc> discs;
    boundary.forEach([&](int row, int first, int last) {
        for (int column = first; column <= last; ++column) {
            const float radius = bandRadius(distances(row, column), widthFactor, area);
            // One pixel more than the whole part of the radius: 7.8 gives 8, so a square of 17 by
            // 17 pixels must be without qualifiers. A single one, even in a corner, drops the
            // whole disc instead of trimming it.
            const int reach = std::abs(int(radius) + 1);
            if (!qualified.intersects(makeRect(row - reach, column - reach, row + reach, column + reach)))
                discs.push_back({Index(row, column), radius, reach});
        }
    });
    RowSpans band(area);
    band.addDiscs(std::move(discs));
    return band;
}

} // namespace

void KaClassification::autoFill(ByteArray& target, const KaBounds<2>* bounds, PxPixelStatus mode,
                                float widthFactor, KaUndoHistory* history, Progress progress)
{
    // Leaves out PxStComplex, so existing blend pixels are not among the statuses to be changed.
    constexpr PxPixelStatus notBlend = PxStUnassigned | PxStForeground | PxStBackground;

    Rect area = intersection(domainOf(target), imageDomain());
    if (bounds)
        area = intersection(area, *bounds);
    if ((mode & (PxStForeground | PxStBackground)) == 0 || empty(area))
        return;

    // `mode` names the class already painted. PxStForeground without qualifiers fills with
    // PxStBackground, and PxStBackground alone fills with PxStForeground.
    const bool keepIsPainted = (mode & (PxStForeground | PxStQualifiers)) == PxStForeground;
    const PxPixelStatus fillClass = keepIsPainted ? PxStBackground : PxStForeground;
    lastSelection = {.status = fillClass,
                     .domain = area,
                     .writeMask = PxStClasses,
                     .changeable = notBlend,
                     .testMask = classAndQualifiers};
    markSelection(false);

    forEachBand(area, [&](const Rect& band) {
        for (int row = band.lbound(0); row <= band.ubound(0); ++row) {
            const std::uint8_t* statuses = rowPointer(target, row);
            forEachRun(statuses, band.lbound(1), band.ubound(1), [&](int first, int last) {
                // Runs that are not free get 0, which also wipes older proposals, so each pixel of
                // the area is written.
                fillRun(rowPointer(selectionMap, row), first, last, isFree(statuses[first]) ? fillClass : 0);
            });
        }
    });

    // findBand reads a distance at each boundary pixel, so the distances must cover the whole
    // area. Where they don't, the band is left out and the fill is still recorded.
    if (wantsBand(widthFactor) && contains(domainOf(distances), area)) {
        const RowSpans band = findBand(target, findBoundary(target, area, mode), distances, widthFactor);
        // Has to follow the fill, which would otherwise overwrite the band.
        band.forEach([&](int row, int first, int last) {
            proposeOver(row, first, last, target, notBlend, PxStComplex);
        });
    }

    progress.report(0.8f);
    recordStatusChange(target, history);
    progress.report(1);
}

} // namespace classification
