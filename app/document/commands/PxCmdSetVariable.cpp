#include "document/commands/PxCmdSetVariable.h"

#include "document/WkModel.h"

PxCmdSetVariable::PxCmdSetVariable(WkModel* model, const QString& name, float fraction)
    : PxSessionCommand(model, tr("Setting Variable ") + name), name_(name.toLatin1()), fraction_(fraction)
{}

void PxCmdSetVariable::execute()
{
    result_ = PxSetVariable(rootSession_, name_.constData(), fraction_);
}

void PxCmdSetVariable::finish()
{
    checkResult(result_, text());
    emit model()->pxVariableChanged(QString::fromLatin1(name_));
    // Some of them change how the cut-out blends, and so what a preview would show.
    if (result_ == PxOk)
        model()->signalDirtyImage(PatchPreviewWanted::Drop);
}
