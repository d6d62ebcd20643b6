#pragma once

#include "morphology/Chamfer.h"
#include "utility/Utility.h"

#include <cstdint>
#include <memory>

namespace classification {

/// A plausible colour of the class `wanted` for every pixel of `status`, which `colours` must cover.
/// Each pixel takes the colour of the nearest pixel of the class; then the pending ones are relaxed like a
/// membrane between those, in 1 to 100 sweeps for an `amount` of 0 to 1.
morphology::ColourField fitMembraneColours(const ByteArray& status, const ColourArray<std::uint8_t>& colours,
                                           std::uint8_t wanted, float amount);

/// Roughly how long, in nanoseconds, a fit over `pixels` takes whose sweeps relax `openPixels`.
double membraneFitCost(long long pixels, long long openPixels, float amount);

/// fitMembraneColours() a step at a time, for a caller that reports or stops between the steps. The colours
/// come out the same to the bit however many steps they take.
class MembraneColours {
public:
    /// Does nothing yet. `status` and `colours` must outlive the fit.
    MembraneColours(const ByteArray& status, const ColourArray<std::uint8_t>& colours, std::uint8_t wanted,
                    float amount);
    ~MembraneColours();
    MembraneColours(const MembraneColours&) = delete;
    MembraneColours& operator=(const MembraneColours&) = delete;

    /// Does about `work` pixels' worth more, and answers the share of the fit done: 1 once it has ended.
    float step(long long work);

    /// Once `step` has answered 1.
    const morphology::ColourField& field() const { return field_; }

private:
    enum class Stage { Seeding, Forward, Backward, Sweeping, Done };

    /// Takes the rows of the stage under way up to `work` pixels further; answers whether the stage ended.
    bool stepRows(long long work);
    void seedRows(const Rect& rows);
    /// Gives each stage its share of the fit by its rough cost.
    void shareOutStages();

    const ByteArray& status_;
    const ColourArray<std::uint8_t>& colours_;
    std::uint8_t wanted_;
    float amount_;
    int rounds_;
    Rect domain_;
    ByteArray mask_;
    IntArray distances_;
    morphology::ColourField field_;
    /// Where each pass over the rows ends in the share of the fit; the sweeps have the rest.
    struct {
        float seeding = 0;
        float forward = 0;
        float backward = 0;
    } ends_;
    Stage stage_ = Stage::Seeding;
    int nextRow_ = 0; ///< Of the stage under way, counted in the order of its pass.
    std::unique_ptr<morphology::MembraneSweeps> sweeps_;
};

} // namespace classification
