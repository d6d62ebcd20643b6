#include "document/commands/PxCmdRevertOutput.h"

#include "document/WkModel.h"
#include "document/commands/RevertClearing.h"
#include "image/OvSourceImage.h"

#include <cstddef>
#include <cstring>
#include <utility>

PxCmdRevertOutput::PxCmdRevertOutput(WkModel* model, std::shared_ptr<const RevertClearing> clearing)
    : PelluxCommand(model, tr("Reverting...")), output_(model->outputImage()), clearing_(std::move(clearing))
{}

bool PxCmdRevertOutput::prepare()
{
    // The masks stay as they were, and so does the cut-out that they made.
    if (clearing_ && clearing_->leftUndone) {
        leftUndone_ = true;
        return false;
    }
    // The queue runs one command at a time, and the pictures of a document that closes go with a command
    // behind this one: both stay until it has finished.
    source_ = model()->sourceImage();
    if (source_ && output_ && output_ == model()->outputImage() && output_->canCopyPixels(*source_)) {
        from_ = source_->masterView();
        to_ = output_->masterView();
        showsSource_ = model();
        showsSource_->setOutputBeingReverted(output_);
    }
    return true;
}

PxCmdRevertOutput::~PxCmdRevertOutput()
{
    if (showsSource_)
        showsSource_->setOutputBeingReverted(nullptr);
}

void PxCmdRevertOutput::execute()
{
    if (!from_.data || !to_.data)
        return;
    const std::size_t rowLength = std::size_t(to_.width) * PxBytesPerPixel(to_.pixelType);
    for (int y = 0; y < to_.height; ++y)
        std::memcpy(static_cast<char*>(to_.data) + std::size_t(y) * to_.rowBytes,
                    static_cast<const char*>(from_.data) + std::size_t(y) * from_.rowBytes, rowLength);
}

void PxCmdRevertOutput::finish()
{
    if (std::exchange(showsSource_, nullptr))
        model()->setOutputBeingReverted(nullptr);
    // Another document may have been opened meanwhile.
    const bool sameDocument = output_ && output_ == model()->outputImage();
    if (sameDocument && clearing_ && clearing_->whenDone)
        clearing_->whenDone(*clearing_);
    if (leftUndone_ || !sameDocument || (foundNoThread() && !clearing_))
        return;
    if (from_.data && wasExecuted() && source_ == model()->sourceImage())
        model()->sourceCopiedToOutput(true);
    else
        model()->copySourceToOutput();
}
