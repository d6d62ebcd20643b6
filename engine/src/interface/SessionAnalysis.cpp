// Analysing a session's image, and publishing the edges found.

#include "interface/PxInSession.h"

#include "interface/PxContext.h"
#include "utility/PxInProgress.h"

#include <new>
#include <utility>
#include <vector>

namespace {

// The edge lines take what the analysis leaves of the progress range.
constexpr float analysisShareOfOperation = 0.9f;
constexpr float stagesShareOfAnalysis = 0.8f;

bool featuresAreStale(const pellux::Variables& v)
{
    return v.maxBits.isChanged() || v.rankFraction.isChanged() || v.texture.isChanged();
}

bool segmentsAreStale(const pellux::Variables& v)
{
    return v.imageTol.isChanged() || v.featureTol.isChanged() || v.focus.isChanged() ||
           v.colourBits.isChanged() || v.interpolation.isChanged() || v.resolution.isChanged() ||
           v.overlap.isChanged() || v.inFocusEdgeWidth.isChanged();
}

} // namespace

PxStatus PxInSession::analyseImage(Listener listener)
{
    if (!classification_.ownAnalysis)
        return PxNotAnalysed;

    clearEdgeLines();
    const bool wasAnalysed = std::exchange(analysed, 0);
    PxInProgress sink(listener.callback, listener.userData, "Analyse Image", true);
    try {
        const Progress whole(&sink);
        analyse(whole.subRange(0, analysisShareOfOperation), !wasAnalysed);
        // Edges half traced would be no edges to trust, so tracing them belongs to the analysis.
        findEdgeLines(whole.subRange(analysisShareOfOperation, 1));
    } catch (const PxExCancel&) {
        clearEdgeLines();
        releaseAnalysis();
        return abandonAnalysis(PxCancelled);
    } catch (const std::bad_alloc&) {
        clearEdgeLines();
        releaseAnalysis();
        return abandonAnalysis(PxOutOfMemory);
    }
    analysed = 1;
    concludeAnalysis();
    return PxOk;
}

// The next analysis starts from the features, as it does after one that was abandoned, and its settings are
// those of the analysis given back, which stay marked as they were.
PxStatus PxInSession::giveBackAnalysis()
{
    if (!classification_.ownAnalysis)
        return PxNotAnalysed;
    clearEdgeLines();
    analysed = 0;
    releaseAnalysis();
    publishChangedRect();
    return PxOk;
}

void PxInSession::analyse(Progress progress, bool force)
{
    const bool inFull = force || featuresAreStale(registry_);
    if (inFull || segmentsAreStale(registry_)) {
        applyVariables();
        if (inFull) {
            classification_.featureState = classification::KaClassification::FeaturesStale;
            classification_.features.free();
        }
        classification_.analyseImage(regionMask(),
                                     progress.subRange(progress.current, stagesShareOfAnalysis));
    }
    progress.report(1);
}

PxStatus PxInSession::abandonAnalysis(PxStatus reason)
{
    registry_.restoreMarked();
    try {
        publishVariables();
    } catch (const std::bad_alloc&) {
        context_.faulted = true;
        return PxFatalOutOfMemory;
    }
    concludeAnalysis();
    return reason;
}

// Nothing of an analysis that was cancelled or ran short of memory is current, and the next one starts from
// the features: what it built would only take the room that the next request needs. The sub-sessions that
// work on this session's analysis let go of their views of it too, and adopt the next one that succeeds.
void PxInSession::releaseAnalysis() noexcept
{
    classification_.releaseAnalysis();
    for (PxInSession* child : children_) {
        if (!child->classification_.ownAnalysis)
            child->classification_.releaseAnalysis();
    }
}

void PxInSession::findEdgeLines(Progress progress)
{
    classification_.outlineFilter = registry_.outlineFilter.boundedValue();
    classification_.outlineSimplify = registry_.outlineSimplify.boundedValue();
    classification_.outlineSmoothing = registry_.outlineSmoothing.boundedValue();
    std::vector<morphology::Polyline> edges;
    classification_.vectoriseSegmentEdges(edges, progress);
    publishEdgeLines(edges);
}

void PxInSession::concludeAnalysis()
{
    registry_.markDefaults();
    for (PxInSession* child : children_) {
        if (analysed && !child->classification_.ownAnalysis)
            child->classification_.adoptParentAnalysis();
    }
    publishChangedRect();
}
