#include "classification/KaClassification.h"

#include "morphology/domains.h"
#include "morphology/outlines.h"
#include "morphology/vectorise.h"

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

void KaClassification::vectoriseMaskOutline(const ByteArray& mask, std::vector<morphology::Path>& outlines)
{
    // Small enough to drop only the points on straight runs.
    constexpr morphology::OrthogDistSplitter cornersOnly{0.1f};

    const Rect area = domainOf(mask);
    ByteArray padded = createFilledArray<std::uint8_t>(morphology::expand(area, 1), 0);
    copyRect(padded, mask, area);
    morphology::vectorisePartition(outlines, padded, area);

    morphology::SplitStack stack;
    for (morphology::Path& outline : outlines)
        morphology::simplifyPath(outline, stack, cornersOnly);
}

} // namespace classification
