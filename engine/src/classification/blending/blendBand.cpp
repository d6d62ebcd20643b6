/*
 * Scans the status map for Keep and Delete and, where exactly one is present, has the classifier
 * fill in the other, trying the small rectangle before the whole map. The lambdas share the two
 * class flags and the progress position, so each fill acts on what the latest scan found.
 */
#include "classification/blending/blendBand.h"

#include "classification/KaClassification.h"
#include "classification/blending/marks.h"
#include "classification/selectFrom.h"

#include <cstdint>

namespace classification {

BlendBand prepareBlendBand(KaClassification& classification, const Rect& whole, const Rect& d,
                           ByteArray& status, const Rect& near, float bandWidthFactor, KaUndoHistory& history,
                           Progress progress)
{
    constexpr float fillsEnd = 0.2f;
    bool hasKeep = false, hasDelete = false;

    const auto holds = [&](const Rect& area, PxPixelStatus wanted) {
        return anyStatus(status, area, [wanted](std::uint8_t s) { return (s & wanted) != 0; });
    };
    const auto rectangleHoldsBoth = [&] {
        hasKeep = holds(d, PxStForeground);
        hasDelete = holds(d, PxStBackground);
        return hasKeep && hasDelete;
    };
    const auto lookEverywhere = [&] {
        hasKeep = hasKeep || holds(whole, PxStForeground);
        hasDelete = hasDelete || holds(whole, PxStBackground);
    };
    // Unassigned pixels under a forced edge or in a protected patch are not the fill's, and a fill that
    // could change nothing would still leave a step in the user's history.
    const auto holdsFree = [&](const Rect& area) {
        return anyStatus(status, area,
                         [](std::uint8_t s) { return selectFrom(s, PxStUnassigned, classAndQualifiers); });
    };
    const auto fillIfOneSided = [&](const Rect& area) {
        // Equal flags mean both classes are there, or neither is and nothing tells which to fill
        // with.
        if (hasKeep == hasDelete || !holdsFree(area))
            return false;
        history.startGroup();
        ByteArray view = subArray(status, area);
        classification.autoFill(view, nullptr, hasKeep ? PxStForeground : PxStBackground, bandWidthFactor,
                                &history, progress.subRange(progress.current, fillsEnd));
        // A second fill starts from here, so its progress range is empty, 0.2 to 0.2, and the bar
        // never runs backwards.
        progress.current = fillsEnd;
        return true;
    };

    // The second scan is needed because a fill need not leave both classes inside `d`.
    if (d != whole && (rectangleHoldsBoth() || (fillIfOneSided(d) && rectangleHoldsBoth())))
        return {near, true, true, progress.current};

    lookEverywhere();
    if (fillIfOneSided(whole)) {
        if (rectangleHoldsBoth())
            return {near, true, true, progress.current};
        // The scan of `d` has just overwritten both flags, so classes lying only outside it must
        // be found again.
        lookEverywhere();
    }
    return {whole, hasKeep, hasDelete, progress.current};
}

} // namespace classification
