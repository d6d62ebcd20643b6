#include "classification/Segmentation.h"

#include "classification/analysis/localHistograms.h"
#include "utility/Threads.h"

#include <algorithm>
#include <cmath>

namespace classification {

void Segmentation::setFeatures(const FeatureArray& newFeatures)
{
    features.reference(newFeatures);
    featureDomain = domainOf(features);
    setAllSnapshots({});
}

void Segmentation::segment(Progress progress)
{
    const auto sevenths = [&](float from, float to) { return progress.subRange(from / 7, to / 7); };
    try {
        bool changed = updateClasses(progress.subRange(progress.current, 1.0f / 7), sevenths(1, 2));
        changed = updateGradient(changed, sevenths(2, 3));
        changed = updateDistances(changed, sevenths(3, 3.1f));
        updateLabels(changed, sevenths(3.1f, 7));
    } catch (...) {
        setAllSnapshots({});
        throw;
    }
    setAllSnapshots(settings);
}

int Segmentation::floodBias(float tolerance) const
{
    // A larger bias would do no more, and the scale of a nearly flat image is enormous.
    constexpr int levelCount = 256;
    return std::clamp(saturate<int>(std::log(tolerance) * edgeScale), 0, levelCount);
}

bool Segmentation::updateHistograms(Grid<watershed::HistogramRow>& histograms, Progress progress)
{
    const bool upToDate = snapshot_.colourBits == settings.colourBits &&
                          snapshot_.interpolation == settings.interpolation &&
                          snapshot_.spacing == settings.spacing && snapshot_.overlap == settings.overlap &&
                          (snapshot_.level == settings.level || snapshot_.level > 2) &&
                          snapshot_.featureTolerance == settings.featureTolerance;
    if (!upToDate)
        classes_.reset();
    const auto updateHistogram = [&](int item) {
        const int channel = featureChannels - 1 - item;
        if (!upToDate)
            histograms.rows[channel] = localHistograms(features, channel, settings, &histograms.memory);
    };
    threads::runStage(1, featureChannels, updateHistogram,
                      [&](int item) { progress.report(static_cast<float>(item + 1) / featureChannels); });
    return !upToDate;
}

bool Segmentation::updateClasses(Progress histogramProgress, Progress progress)
{
    Grid<watershed::HistogramRow> histograms;
    if (!updateHistograms(histograms, histogramProgress))
        return false;

    const auto rowCount = static_cast<int>(histograms.rows.front().size());
    classes_.emplace();
    for (std::vector<ClassRow>& rows : classes_->rows) {
        for (int row = 0; row < rowCount; ++row)
            rows.emplace_back(&classes_->memory);
    }
    const auto classifyRow = [&](int row) {
        for (int channel = 0; channel < featureChannels; ++channel)
            classes_->rows[channel][row] = ClassRow(histograms.rows[channel][row], settings.featureTolerance);
    };
    threads::parallelFor(rowCount, classifyRow, progress, threads::workersFor(features.size()));
    return true;
}

} // namespace classification
