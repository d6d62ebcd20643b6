#include "document/commands/PxCmdRevertOutput.h"

#include "document/WkModel.h"
#include "image/OvSourceImage.h"

PxCmdRevertOutput::PxCmdRevertOutput(WkModel* model)
    : PelluxCommand(model, tr("Reverting...")), output_(model->outputImage())
{}

void PxCmdRevertOutput::finish()
{
    // Another document may have been opened meanwhile.
    if (output_ && output_ == model()->outputImage())
        model()->copySourceToOutput();
}
