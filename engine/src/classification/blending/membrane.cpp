#include "classification/blending/membrane.h"

#include "classification/blending/marks.h"
#include "morphology/domains.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace classification {

using namespace morphology;

namespace {

using Chamfer = ChamferUnboundedConnectivity5;

/// A row of a raster pass costs about this fraction of a row of a sweep.
constexpr long long rowPixelsPerWork = 8;

/// Rough times of the stages of a fit, in nanoseconds a pixel, from fits of 100 megapixels: the seeding first
/// touches the memory of the fit, and the sweeps relax each open pixel once a round.
namespace cost {
constexpr double seeding = 15;
constexpr double forward = 5;
constexpr double backward = 7;
constexpr double sweep = 9; ///< Each open pixel, each round.
} // namespace cost

int roundsOf(float amount)
{
    return int(99 * clampFraction(amount)) + 1;
}

} // namespace

double membraneFitCost(long long pixels, long long openPixels, float amount)
{
    return (cost::seeding + cost::forward + cost::backward) * double(pixels) +
           cost::sweep * double(roundsOf(amount)) * double(openPixels);
}

ColourField fitMembraneColours(const ByteArray& status, const ColourArray<std::uint8_t>& colours,
                               std::uint8_t wanted, float amount)
{
    MembraneColours fit(status, colours, wanted, amount);
    while (fit.step(std::numeric_limits<long long>::max() / rowPixelsPerWork) < 1) {
    }
    return fit.field();
}

MembraneColours::MembraneColours(const ByteArray& status, const ColourArray<std::uint8_t>& colours,
                                 std::uint8_t wanted, float amount)
    : status_(status), colours_(colours), wanted_(wanted), amount_(amount), rounds_(roundsOf(amount)),
      domain_(domainOf(status))
{}

MembraneColours::~MembraneColours() = default;

void MembraneColours::seedRows(const Rect& rows)
{
    // The mask and the distances reach beyond the domain; their rows are filled as the seeding gets there.
    const Rect grown = domainOf(mask_);
    const int firstGrown = rows.lbound(0) == domain_.lbound(0) ? grown.lbound(0) : rows.lbound(0);
    const int lastGrown = rows.ubound(0) == domain_.ubound(0) ? grown.ubound(0) : rows.ubound(0);
    const Rect filled = makeRect(firstGrown, grown.lbound(1), lastGrown, grown.ubound(1));
    fill(mask_, filled, MembraneExcluded);
    fill(distances_, filled, Chamfer::infinite);
    for (int row = rows.lbound(0); row <= rows.ubound(0); ++row) {
        const std::uint8_t* statuses = rowPointer(status_, row);
        const Colour8* source = rowPointer(colours_, row);
        std::uint8_t* kinds = rowPointer(mask_, row);
        int* distance = rowPointer(distances_, row);
        ColourField::T_numtype* target = rowPointer(field_, row);
        for (int column = domain_.lbound(1); column <= domain_.ubound(1); ++column) {
            for (int channel = 0; channel < 3; ++channel)
                target[column][channel] = source[column][channel];
            if (statuses[column] & wanted_) {
                kinds[column] = MembraneKnown;
                distance[column] = 0;
            } else if (isPending(statuses[column])) {
                kinds[column] = MembraneOpen;
            }
        }
    }
}

void MembraneColours::shareOutStages()
{
    // The pixels that the sweeps will relax, as seedRows() opens them.
    long long open = 0;
    for (int row = domain_.lbound(0); row <= domain_.ubound(0); ++row) {
        const std::uint8_t* statuses = rowPointer(status_, row) + domain_.lbound(1);
        open += std::count_if(statuses, statuses + widthOf(domain_), [wanted = wanted_](std::uint8_t s) {
            return (s & wanted) == 0 && isPending(s);
        });
    }
    const double pixels = double(areaOf(domain_));
    const double whole = membraneFitCost(areaOf(domain_), open, amount_);
    ends_.seeding = float(cost::seeding * pixels / whole);
    ends_.forward = float((cost::seeding + cost::forward) * pixels / whole);
    ends_.backward = float((cost::seeding + cost::forward + cost::backward) * pixels / whole);
}

bool MembraneColours::stepRows(long long work)
{
    const int height = heightOf(domain_);
    const long long rowsWanted = std::max(1LL, work / std::max(1LL, widthOf(domain_) / rowPixelsPerWork));
    const int count = int(std::min<long long>(rowsWanted, height - nextRow_));
    // Each pass reads only rows that it has passed already, so that it may stop after any row.
    const bool backward = stage_ == Stage::Backward;
    const int top = backward ? domain_.ubound(0) - nextRow_ - count + 1 : domain_.lbound(0) + nextRow_;
    const Rect rows = makeRect(top, domain_.lbound(1), top + count - 1, domain_.ubound(1));
    if (stage_ == Stage::Seeding)
        seedRows(rows);
    else if (backward)
        propagateColourBackward(rows, distances_, field_);
    else
        propagateColourForward(rows, distances_, field_);
    nextRow_ += count;
    return nextRow_ >= height;
}

float MembraneColours::step(long long work)
{
    // A pass over the rows takes the bar from `from` to `to`, and once done hands over to the `next` stage.
    const auto passOfRows = [&](Stage next, float from, float to) {
        if (!stepRows(work))
            return from + (to - from) * float(nextRow_) / float(std::max(1, heightOf(domain_)));
        stage_ = next;
        nextRow_ = 0;
        return to;
    };
    switch (stage_) {
    case Stage::Seeding:
        if (mask_.size() == 0) {
            const Rect grown = expand(domain_, Chamfer::reach);
            mask_.reference(createArray<std::uint8_t, 2>(grown));
            distances_.reference(createArray<int, 2>(grown));
            field_.reference(createArray<ColourField::T_numtype, 2>(domain_));
            if (empty(domain_)) {
                stage_ = Stage::Done;
                return 1;
            }
            shareOutStages();
        }
        return passOfRows(Stage::Forward, 0, ends_.seeding);
    case Stage::Forward:
        return passOfRows(Stage::Backward, ends_.seeding, ends_.forward);
    case Stage::Backward:
        return passOfRows(Stage::Sweeping, ends_.forward, ends_.backward);
    case Stage::Sweeping: {
        if (!sweeps_)
            sweeps_ = std::make_unique<MembraneSweeps>(field_, mask_, domain_, rounds_);
        const float swept = sweeps_->advance(work);
        if (swept < 1)
            return ends_.backward + (1 - ends_.backward) * swept;
        sweeps_.reset();
        stage_ = Stage::Done;
        return 1;
    }
    case Stage::Done:
        break;
    }
    return 1;
}

} // namespace classification
