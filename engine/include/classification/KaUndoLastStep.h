#pragma once

#include "classification/KaUndoStep.h"

#include <memory>
#include <utility>

namespace classification {

/// Takes an earlier step back in a way that can itself be undone.
class KaUndoLastStep final : public KaUndoStep {
public:
    /// With a null `earlier` the step does nothing.
    explicit KaUndoLastStep(std::shared_ptr<KaUndoStep> earlier) : earlier_(std::move(earlier)) {}

    void undo(KaClassification& classification) noexcept override
    {
        if (earlier_)
            earlier_->redo(classification);
    }

    void redo(KaClassification& classification) noexcept override
    {
        if (earlier_)
            earlier_->undo(classification);
    }

private:
    std::shared_ptr<KaUndoStep> earlier_; ///< Shared, because its group may leave the history before ours.
};

} // namespace classification
