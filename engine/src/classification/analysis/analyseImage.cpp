#include "classification/KaClassification.h"

#include "classification/analysis/textureFeatures.h"
#include "morphology/domains.h"
#include "morphology/outlines.h"
#include "morphology/vectorise.h"
#include "utility/Threads.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace classification {

namespace {

// Where each stage ends in the progress of an analysis, by the time each takes at 48 and 100 MP at divisor 1:
// the features are shared out and quick; the class map, whose modes are found on one thread, takes a tenth.
constexpr float featuresEnd = 0.3f;
constexpr float pyramidEnd = 0.4f;
constexpr float segmentsEnd = 0.87f;

/// The smoothed outlines from one progress report to the next.
constexpr std::size_t outlinesPerReport = 1024;

// The same for the class map.
constexpr float partitionEnd = 0.3f;
constexpr float majoritiesEnd = 0.7f;

void removeLabelsOutside(const ByteArray& mask, IntArray& labels)
{
    for (int row = labels.lbound(0); row <= labels.ubound(0); ++row) {
        const std::uint8_t* inside = rowPointer(mask, row);
        int* line = rowPointer(labels, row);
        for (int column = labels.lbound(1); column <= labels.ubound(1); ++column) {
            if (!inside[column])
                line[column] = Segmentation::noSegment;
        }
    }
}

/// Gives the pixels of each segment its class, and those without a segment their own.
void writeSegmentClasses(IntArray& classMap, const IntArray& labels, const std::vector<int>& segmentClasses,
                         const IntArray& pixelClasses)
{
    threads::parallelBands(domainOf(classMap), [&](const Rect& band) {
        for (int row = band.lbound(0); row <= band.ubound(0); ++row) {
            const int* segments = rowPointer(labels, row);
            const int* own = rowPointer(pixelClasses, row);
            int* line = rowPointer(classMap, row);
            for (int x = band.lbound(1), right = band.ubound(1); x <= right; ++x)
                line[x] = segments[x] >= 0 ? segmentClasses[segments[x]] : own[x];
        }
    });
}

} // namespace

void KaClassification::analyseImage(const ByteArray* mask, Progress progress)
{
    computeFeatures(progress.subRange(progress.current, featuresEnd));
    globalClassification.classify(progress.subRange(featuresEnd, pyramidEnd));
    segment(progress.subRange(pyramidEnd, segmentsEnd));
    if (mask && labels.size() > 0)
        removeLabelsOutside(*mask, labels);
    classifyGlobally(progress.subRange(segmentsEnd, 1));
}

void KaClassification::releaseAnalysis() noexcept
{
    releaseResults();
    featureState = FeaturesStale;
    globalClassification.setFeatures({});
    classMap.free();
    paddedClassMap.free();
    classCount = 0;
}

void KaClassification::computeFeatures(Progress progress)
{
    if (featureState == FeaturesCurrent)
        return;
    setFeatures(rankFeatures(image, {textureSize, rankFraction, maxBits}, progress));
    globalClassification.setFeatures(features);
    featureState = FeaturesCurrent;
}

void KaClassification::classifyGlobally(Progress progress)
{
    // A cancelled analysis may have left new features without a pyramid.
    globalClassification.classify(progress.subRange(progress.current, progress.current));

    // Worked out aside, so that an interruption leaves `classMap` and `classCount` in agreement.
    const IntArray pixelClasses = createArray<int, 2>(imageDomain());
    const int count = globalClassification.partition(pixelClasses, classLevel,
                                                     progress.subRange(progress.current, partitionEnd));
    const bool bySegments = settings.hasSegments() && labels.size() > 0;
    std::vector<int> segmentClasses;
    if (bySegments)
        segmentClasses = modeClass(labelCount, labels, count, pixelClasses,
                                   progress.subRange(partitionEnd, majoritiesEnd));
    progress.report(majoritiesEnd);

    if (!(domainOf(classMap) == imageDomain())) {
        paddedClassMap.reference(createFilledArray<int>(morphology::expand(imageDomain(), border), 0));
        classMap.reference(subArray(paddedClassMap, imageDomain()));
    }
    if (bySegments)
        writeSegmentClasses(classMap, labels, segmentClasses, pixelClasses);
    else
        copyRect(classMap, pixelClasses, imageDomain());
    classCount = count;
}

void KaClassification::vectoriseSegmentEdges(std::vector<morphology::Polyline>& outlines, Progress progress)
{
    if (!settings.hasSegments())
        return;
    std::vector<morphology::Boundary<int>> boundaries;
    morphology::vectorisePartition(boundaries, paddedLabels, featureDomain, progress.subRange(0, 0.5f));

    const morphology::OutlineStyle style{outlineFilter, outlineSimplify, outlineSmoothing};
    morphology::SplitStack stack;
    outlines.reserve(outlines.size() + boundaries.size());
    for (std::size_t i = 0; i < boundaries.size(); ++i) {
        const auto& [sides, path] = boundaries[i];
        if (sides.first != noSegment && sides.second != noSegment)
            outlines.push_back(morphology::smoothOutline(path, style, stack));
        if (i % outlinesPerReport == 0)
            progress.report(0.5f + 0.5f * static_cast<float>(i) / static_cast<float>(boundaries.size()));
    }
}

} // namespace classification
