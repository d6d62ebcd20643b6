/*
 * Merges histograms of differing bin widths into one new histogram, whose bins cover the values of
 * all the terms.
 */
#include "watershed/Histogram1D.h"

#include <limits>

namespace watershed {

std::span<int> HistogramConvolveFastOp::operator()(HistogramRow& result,
                                                   std::span<const Histogram1D> terms) const
{
    std::uint8_t min = terms.front().min, max = terms.front().max;
    for (const Histogram1D& term : terms) {
        min = std::min(min, term.min);
        max = std::max(max, term.max);
    }
    const Binning binning = Binning::covering(min, max, binBits);
    const std::span<int> sums = result.append(binning);

    for (const Histogram1D& term : terms) {
        // For a result with shift 5 and a term with shift 3, the term's bins 8 to 11 all go into
        // bin 2.
        const int widening = binning.shift - term.shift;
        int bin = term.firstBin();
        for (const int count : term.counts) {
            int& sum = sums[(bin++ >> widening) - binning.firstBin()];
            // Adds only what still fits, so a sum stops at the largest int.
            sum += std::min(count, std::numeric_limits<int>::max() - sum);
        }
    }
    return sums;
}

} // namespace watershed
