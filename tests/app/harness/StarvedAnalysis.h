#pragma once

#include "common/FailingAllocations.h"
#include "document/SegmentationStuff.h"
#include "document/WkModel.h"
#include "document/commands/PxCmdAnalyseImage.h"

namespace harness {

/// Finds the image's edges on an engine thread that has no memory left.
struct StarvedAnalysis : PxCmdAnalyseImage {
    StarvedAnalysis()
        : PxCmdAnalyseImage(WkModel::theModel(), nullptr, WkModel::theModel()->imageSegmentationStuff())
    {}

    void execute() override
    {
        const StarvedThread noMemory;
        PxCmdAnalyseImage::execute();
    }
};

} // namespace harness
