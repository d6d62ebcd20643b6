#include "classification/KaClassification.h"

#include "morphology/domains.h"
#include "morphology/outlines.h"
#include "morphology/vectorise.h"

#include <algorithm>

namespace classification {

void KaClassification::adoptParentAnalysis()
{
    const Rect area = imageDomain();
    setFeatures(subArray(parent->features, area));
    settings = parent->settings;

    if (settings.hasSegments()) {
        labels.reference(subArray(parent->labels, area));
    } else {
        labels.reference(IntArray());
        paddedLabels.reference(IntArray());
    }

    classMap.reference(subArray(parent->classMap, area));
    classLevel = parent->classLevel;
    classCount = parent->classCount;

    edges.reference(subArray(parent->edges, area));
    edgeData.reference(parent->edgeData);
    edgeScale = parent->edgeScale;
    distances.reference(subArray(parent->distances, area));
}

void KaClassification::vectoriseMaskOutline(const ByteArray& mask, std::vector<morphology::Path>& outlines,
                                            Progress progress)
{
    // Small enough to drop only the points on straight runs.
    constexpr morphology::OrthogDistSplitter cornersOnly{0.1f};
    // The copy of a large mask takes about a third of the time, most of it in the system's first touch of
    // fresh memory: it goes in bands of rows, between which the bar moves.
    constexpr int rowsPerBand = 64;
    constexpr float copyShare = 0.3f;

    const Rect area = domainOf(mask);
    const Rect outer = morphology::expand(area, 1);
    ByteArray padded = createArray<std::uint8_t, 2>(outer);
    for (int top = outer.lbound(0); top <= outer.ubound(0); top += rowsPerBand) {
        progress.report(copyShare * static_cast<float>(top - outer.lbound(0)) /
                        static_cast<float>(heightOf(outer)));
        const Rect band =
            makeRect(top, outer.lbound(1), std::min(top + rowsPerBand - 1, outer.ubound(0)), outer.ubound(1));
        fill(padded, band, 0);
        copyRect(padded, mask, intersection(band, area));
    }
    morphology::vectorisePartition(outlines, padded, area, progress.subRange(copyShare, 1));

    morphology::SplitStack stack;
    for (morphology::Path& outline : outlines)
        morphology::simplifyPath(outline, stack, cornersOnly);
}

} // namespace classification
