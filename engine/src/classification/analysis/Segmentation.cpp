/*
 * Runs the segmentation as a chain of stages, from histograms and classes through gradient and
 * distances to labels. Each later stage is told whether the one before it changed anything. The
 * histograms are rebuilt only if the settings they depend on differ from a snapshot of the last
 * complete run. segment() takes that snapshot once every stage is through, and a change of
 * features blanks it.
 */
#include "classification/Segmentation.h"

#include "classification/analysis/localHistograms.h"
#include "utility/Threads.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

namespace classification {

namespace {

/// Enough for workers to end together, though the rows of one picture are not all alike.
constexpr int bandsPerWorker = 4;

} // namespace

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
        // Some stages may have replaced their results already, so the old snapshots must not vouch
        // for them in the next run.
        setAllSnapshots({});
        throw;
    }
    setAllSnapshots(settings);
}

void Segmentation::releaseResults() noexcept
{
    features.free();
    edgeData.free();
    edges.free();
    distances.free();
    paddedLabels.free();
    labels.free();
    labelCount = -1;
    classes_.reset();
    setAllSnapshots({});
}

int Segmentation::floodBias(float tolerance) const
{
    // A larger bias would do no more, and the scale of a nearly flat image is enormous.
    constexpr int levelCount = 256;
    // At an edgeScale of 100, a tolerance of 2 gives 69, one of 50 gives 391 and is cut to 256,
    // and one of 0.5 gives -69 and is raised to 0.
    return std::clamp(saturate<int>(std::log(tolerance) * edgeScale), 0, levelCount);
}

bool Segmentation::updateHistograms(Grid<watershed::HistogramRow>& histograms, Progress progress)
{
    const bool upToDate = snapshot_.colourBits == settings.colourBits &&
                          snapshot_.interpolation == settings.interpolation &&
                          snapshot_.spacing == settings.spacing && snapshot_.overlap == settings.overlap &&
                          (snapshot_.level == settings.level || snapshot_.level > 2) &&
                          snapshot_.featureTolerance == settings.featureTolerance;
    // Nothing has been touched yet, so the classes of the last run stay in use.
    if (upToDate)
        return false;
    // The old classes go before the new histograms are built, so that both need not be in memory
    // together.
    classes_.reset();

    // Bands of rows of every channel, side by side, put together in order afterwards.
    const int rowCount = localHistogramRows(features, settings);
    // With no more bands than rows, no band is empty. This needs at least one row.
    const int bandCount = std::clamp(threads::workersFor(features.size()) * bandsPerWorker, 1, rowCount);
    std::vector<std::vector<watershed::HistogramRow>> bands(featureChannels * bandCount);
    const auto bandRow = [&](int band) {
        // Ten rows in four bands start at 0, 2, 5 and 7. The product is taken in 64 bits lest it
        // overflow.
        return static_cast<int>(std::int64_t{rowCount} * band / bandCount);
    };
    const auto buildBand = [&](int item) {
        // With four bands, item 6 is band 2 of channel 1. The joining loop below relies on the
        // same numbering.
        const int channel = item / bandCount, band = item % bandCount;
        bands[item] = localHistograms(features, channel, settings, bandRow(band), bandRow(band + 1),
                                      &histograms.memory);
    };
    threads::parallelFor(static_cast<int>(bands.size()), buildBand, progress,
                         threads::workersFor(features.size()));
    for (int channel = 0; channel < featureChannels; ++channel) {
        std::vector<watershed::HistogramRow>& rows = histograms.rows[channel];
        rows.reserve(rowCount);
        for (int band = 0; band < bandCount; ++band) {
            for (watershed::HistogramRow& row : bands[channel * bandCount + band])
                rows.push_back(std::move(row));
        }
    }
    return true;
}

bool Segmentation::updateClasses(Progress histogramProgress, Progress progress)
{
    Grid<watershed::HistogramRow> histograms;
    if (!updateHistograms(histograms, histogramProgress))
        return false;

    const auto rowCount = static_cast<int>(histograms.rows.front().size());
    classes_.emplace();
    for (std::vector<ClassRow>& rows : classes_->rows) {
        // The rows are made here on one thread, because the workers may assign to separate
        // elements but must not grow a shared vector.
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
