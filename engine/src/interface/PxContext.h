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

    /// An operation failed halfway, and nothing here can be trusted any more. Never cleared.
    bool faulted = false;
};
