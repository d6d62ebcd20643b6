#include "document/commands/PxSessionCommand.h"

#include "document/WkModel.h"

bool PxSessionCommand::prepare()
{
    rootSession_ = model()->rootSession();
    statusImage_ = model()->engineStatusImage();
    return rootSession_ && statusImage_;
}

void PxSessionCommand::finish()
{
    checkResult(result_, text());
    model()->refreshAfterCommand();
}

PxSelection PxSessionCommand::wholeImage() const
{
    return {rootSession_->x, rootSession_->y, rootSession_->width, rootSession_->height, 0,
            PxPixelByte,     nullptr};
}
