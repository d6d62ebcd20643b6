#pragma once

#include "interface/PxSigned.h"
#include "pellux.h"

#include <memory>
#include <vector>

class PxInImage;
class PxInSession;

struct PxContext : PxSigned<PxContext> {
    PxContext();
    ~PxContext();

    /// In order of creation, so every session comes after its parent.
    std::vector<std::unique_ptr<PxInSession>> sessions;
    std::vector<std::unique_ptr<PxInImage>> images;

    /// Gives back one of `images`, and the copies of it that masked sub-sessions made. Its handle is stale
    /// from then on.
    void deleteImage(const PxInImage& image) noexcept;

    /// An operation failed halfway, and nothing here can be trusted any more. Never cleared.
    bool faulted = false;
};
