#pragma once

namespace classification {

class KaClassification;

/// One recorded change. Taking it back or applying it again grows the classification's changed region,
/// allocates nothing and cannot fail.
class KaUndoStep {
public:
    virtual ~KaUndoStep() = default;

    virtual void undo(KaClassification& classification) noexcept = 0;
    virtual void redo(KaClassification& classification) noexcept = 0;
};

} // namespace classification
