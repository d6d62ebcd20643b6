/*
 * Finds the pixels that a stroke selects and records the status they change to. select() brings
 * the class map to the wanted level, starts a new lastSelection, lets reach() pick the search for
 * the mode, and calls recordStatusChange() unless the call only selects. The searches share the
 * selection map and lastSelection, whose masks decide which pixels are admitted and so must be set
 * first. Floods mark the pixels they take, and proposeTakenPixels() then replaces the marks with
 * the proposed status; searches without a flood call propose() directly.
 */
#include "classification/KaClassification.h"

#include "classification/editing/SegmentRuns.h"
#include "classification/editing/SpanFlood.h"
#include "classification/editing/bands.h"
#include "classification/editing/runs.h"

#include <algorithm>
#include <vector>

namespace classification {
namespace {

constexpr int maxStrength = 7;

/// Calls `visit(row, first, last)` for the spans of `area` that are under the stroke and that `selection`
/// admits. The pixels of a span have one status.
template <typename Visit>
void forEachStrokedSpan(const Rect& area, const ByteArray* stroke, const ByteArray& status,
                        const LastSelection& selection, Visit visit)
{
    if (empty(area))
        return;
    const auto isAdmitted = [&](PxPixelStatus current) { return selection.admits(current); };
    for (int row = area.lbound(0); row <= area.ubound(0); ++row) {
        // The status is split into runs within each run of the stroke, so that one test and one
        // proposal serve a whole span.
        const auto visitAdmitted = [&](int first, int last) {
            forEachRunWhere(rowPointer(status, row), first, last, isAdmitted,
                            [&](int from, int to) { visit(row, from, to); });
        };
        if (stroke)
            forEachRunWhere(rowPointer(*stroke, row), area.lbound(1), area.ubound(1), isSet, visitAdmitted);
        else
            visitAdmitted(area.lbound(1), area.ubound(1));
    }
}

} // namespace

void KaClassification::select(const KaBounds<2>& bounds, const ByteArray* mask, ByteArray& status, int mode,
                              PxPixelStatus newStatus, PxPixelStatus writeMask, PxPixelStatus changeable,
                              PxPixelStatus testMask, int strength, Progress progress)
{
    if (mode != PxSelectExact) {
        // Strength 0 gives level -1, at which the segment and local modes follow the segments if
        // there are some; 7 and above give level 6.
        const int level = std::clamp(strength, 0, maxStrength) - 1;
        if (chooseClassLevel(level, progress.subRange(progress.current, 0.5f)))
            progress.current = 0.5f;
    }
    // The search gets the part of the range that is left: from 0.5 if the classification ran, else
    // from where the progress stood.
    progress = progress.subRange(progress.current, 1);

    lastSelection = {newStatus, emptyRect(), mode, writeMask, changeable, testMask};
    markSelection(false);
    reach(bounds, mask, status, progress);

    // With both equal, the result stays in the selection map and no status change is recorded.
    const bool onlySelects = newStatus == changeable;
    if (!onlySelects && (isQualifier(newStatus) || isQualifier(changeable))) {
        // Nothing can take this change back, so the last chance to cancel comes before it.
        progress.report(1);
        recordStatusChange(status, nullptr);
        return;
    }
    if (!onlySelects)
        recordStatusChange(status, &undoHistory);
    progress.report(1);
}

bool KaClassification::chooseClassLevel(int level, Progress progress)
{
    KaClassification& owner = analysisOwner();
    // Has to be read before the next line overwrites the owner's level.
    const bool isCurrent = owner.classLevel == level && !owner.classMapStale_;
    classLevel = owner.classLevel = level;
    if (isCurrent)
        return false;
    // Stays set if classifyGlobally() leaves by an exception, so that the next call classifies
    // again even at the same level.
    owner.classMapStale_ = true;
    owner.classifyGlobally(progress);
    owner.classMapStale_ = false;
    return true;
}

void KaClassification::reach(const Rect& bounds, const ByteArray* mask, const ByteArray& status,
                             Progress progress)
{
    const int mode = lastSelection.mode;
    // With segments in use, the segment and local modes share one search through the labels, while
    // the global mode still goes through the class map.
    const bool bySegments = classLevel == -1 && settings.hasSegments();

    if (mode == PxSelectExact) {
        selectExactly(bounds, mask, status);
        progress.report(0.5f);
    } else if (bySegments && (mode == PxSelectSegments || mode == PxSelectLocal)) {
        selectStrokedSegments(bounds, mask, status);
        progress.report(0.5f);
    } else if (mode == PxSelectSegments) {
        DummyVector ignored;
        selectIncidentSegments(ignored, classMap, bounds, mask, status);
        progress.report(0.5f);
    } else if (mode == PxSelectLocal) {
        // Indexed by class, so the numbers in the class map must stay below classCount.
        std::vector<bool> marked(analysisOwner().classCount);
        selectIncidentSegments(marked, classMap, bounds, mask, status);
        progress.report(0.25f);
        growIntoMarkedClasses(marked, classMap, status);
        progress.report(0.75f);
    } else if (mode == PxSelectGlobal) {
        std::vector<bool> marked(analysisOwner().classCount);
        markStrokeClasses(marked, bounds, mask, status);
        progress.report(0.25f);
        selectMarkedClasses(marked, status);
        progress.report(0.75f);
    }
}

void KaClassification::selectExactly(const Rect& bounds, const ByteArray* mask, const ByteArray& status)
{
    const Rect area = intersection(intersection(imageDomain(), domainOf(status)), bounds);
    // Clearing the area is enough, as this search proposes nothing outside it and
    // lastSelection.domain therefore stays within it.
    fill(selectionMap, area, 0);
    forEachStrokedSpan(area, mask, status, lastSelection,
                       [&](int row, int first, int last) { propose(row, first, last, status); });
}

template <typename Flags>
void KaClassification::selectIncidentSegments(Flags& incident, const IntArray& labelMap,
                                              const KaBounds<2>& bounds, const ByteArray* stroke,
                                              const ByteArray& status)
{
    const Rect area = intersection(imageDomain(), bounds);
    if (empty(area))
        return;

    // A flood can leave the stroke's bounds, and old marks would count as taken, so the whole map
    // has to be cleared.
    fill(selectionMap, imageDomain(), 0);
    SpanFlood flood(selectionMap, lastSelection, labelMap, status);
    forEachStrokedSpan(area, stroke, status, lastSelection, [&](int row, int first, int last) {
        const std::uint8_t* taken = rowPointer(selectionMap, row);
        for (int column = first; column <= last; ++column) {
            // An earlier flood started in this pixel's connected region and took it, so a region
            // is not flooded again however often the stroke crosses it.
            if (taken[column] != 0)
                continue;
            const int label = labelMap(row, column);
            incident[label] = true;
            flood.spreadFrom(row, column, column, [label](int other) { return other == label; });
        }
    });
    proposeTakenPixels(status);
}

// The template's body is in a source file, so a further type of flags used from another one needs
// its own line here, or it fails to link.
template void KaClassification::selectIncidentSegments(std::vector<bool>&, const IntArray&,
                                                       const KaBounds<2>&, const ByteArray*,
                                                       const ByteArray&);
template void KaClassification::selectIncidentSegments(DummyVector&, const IntArray&, const KaBounds<2>&,
                                                       const ByteArray*, const ByteArray&);

void KaClassification::selectStrokedSegments(const Rect& bounds, const ByteArray* stroke,
                                             const ByteArray& status)
{
    const Rect area = intersection(imageDomain(), bounds);
    if (empty(area))
        return;

    // Most strokes take a small part of the picture, which a flood finds at once. One that goes on into
    // most of a large picture is found again by bands of rows side by side.
    constexpr std::int64_t bandsWhenPictureIsPartsOf = 16;
    forEachBand(imageDomain(), [&](const Rect& band) { fill(selectionMap, band, 0); });
    SpanFlood flood(selectionMap, lastSelection, labels, status);
    // The flood may take a sixteenth of the picture, but at least one band's worth. With 4,194,304
    // pixels per band, a picture of 40 million pixels gets that minimum, and one of 160 million
    // gets 10 million.
    flood.giveUpBeyond(std::size_t(
        std::max<std::int64_t>(areaOf(imageDomain()) / bandsWhenPictureIsPartsOf, pixelsPerBand)));
    std::vector<StrokedSpan> stroked;
    forEachStrokedSpan(area, stroke, status, lastSelection, [&](int row, int first, int last) {
        // Collected whether or not the flood has given up, because the search by bands needs the
        // whole stroke.
        stroked.push_back({row, first, last});
        const std::uint8_t* taken = rowPointer(selectionMap, row);
        const int* rowLabels = rowPointer(labels, row);
        for (int column = first; column <= last; ++column) {
            if (taken[column] == 0) {
                const int label = rowLabels[column];
                flood.spreadFrom(row, column, column, [label](int other) { return other == label; });
            }
        }
    });
    if (!flood.hasOverrun()) {
        proposeTakenPixels(status);
        return;
    }
    // Removes the marks of the unfinished flood. This must come before the domain is reset, since
    // the domain tells where they are.
    forEachBand(lastSelection.domain, [&](const Rect& band) { fill(selectionMap, band, 0); });
    lastSelection.domain = emptyRect();
    takeStrokedSegments(stroked, imageDomain(), selectionMap, lastSelection, labels, status);
}

void KaClassification::growIntoMarkedClasses(const std::vector<bool>& marked, const IntArray& labelMap,
                                             const ByteArray& status)
{
    // A copy, because the flood widens lastSelection.domain while the loop runs.
    const Rect start = lastSelection.domain;
    const auto isMarked = [&](int label) { return marked[label]; };
    SpanFlood flood(selectionMap, lastSelection, labelMap, status);
    for (int row = start.lbound(0); row <= start.ubound(0); ++row) {
        forEachRunWhere(rowPointer(selectionMap, row), start.lbound(1), start.ubound(1), isSet,
                        [&](int first, int last) {
                            // The seeds are the pixels just around the run. Unlike the flood of a
                            // single label, this one passes from one marked class into another, so
                            // it joins neighbouring regions of different marked classes.
                            flood.spreadFrom(row, first - 1, last + 1, isMarked);
                            flood.spreadFrom(row - 1, first, last, isMarked);
                            flood.spreadFrom(row + 1, first, last, isMarked);
                        });
    }
    proposeTakenPixels(status);
}

void KaClassification::markStrokeClasses(std::vector<bool>& marked, const Rect& bounds, const ByteArray* mask,
                                         const ByteArray& status) const
{
    forEachStrokedSpan(intersection(imageDomain(), bounds), mask, status, lastSelection,
                       [&](int row, int first, int last) {
                           const int* classes = rowPointer(classMap, row);
                           for (int column = first; column <= last; ++column)
                               marked[classes[column]] = true;
                       });
}

void KaClassification::selectMarkedClasses(const std::vector<bool>& marked, const ByteArray& status)
{
    fill(selectionMap, imageDomain(), 0);
    forEachStrokedSpan(imageDomain(), nullptr, status, lastSelection, [&](int row, int first, int last) {
        const int* classes = rowPointer(classMap, row);
        // The inner loop stops on a column known to be unmarked, which the outer increment may
        // skip. In a span from 3 to 9 with 4 to 6 marked, it stops at 7, proposes 4 to 6 and goes
        // on at 8.
        for (int column = first; column <= last; ++column) {
            const int start = column;
            while (column <= last && marked[classes[column]])
                ++column;
            if (column > start)
                propose(row, start, column - 1, status);
        }
    });
}

void KaClassification::proposeTakenPixels(const ByteArray& status)
{
    // The bands write only to their own rows and merely read lastSelection. Each returns its own
    // rectangle, and the shared domain is widened after they have all finished.
    const std::vector<Rect> proposed = scanInBands(lastSelection.domain, [&](const Rect& band) {
        Rect reached = emptyRect();
        forEachStrokedSpan(band, &selectionMap, status, lastSelection, [&](int row, int first, int last) {
            // The proposal follows from the status, not from the mark, so the second call in the
            // local mode gives pixels proposed earlier the same value again.
            fillRun(rowPointer(selectionMap, row), first, last,
                    lastSelection.proposalFor(rowPointer(status, row)[first]));
            reached = boundingRect(reached, makeRect(row, first, row, last));
        });
        return reached;
    });
    for (const Rect& reached : proposed)
        lastSelection.domain = boundingRect(lastSelection.domain, reached);
}

// The span must have one status, as the one at `first` stands for all of it. This also widens the
// shared lastSelection, so bands running side by side must not call it.
void KaClassification::propose(int row, int first, int last, const ByteArray& status)
{
    fillRun(rowPointer(selectionMap, row), first, last,
            lastSelection.proposalFor(rowPointer(status, row)[first]));
    lastSelection.include(row, first, last);
}

} // namespace classification
