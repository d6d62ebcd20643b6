#pragma once

#include "document/commands/PelluxCommand.h"

#include <QPointer>

class OvSourceImage;

/// Reverts the cut-out in its turn, when the commands ahead of it have stopped writing it. It has nothing for
/// the engine to do.
class PxCmdRevertOutput : public PelluxCommand {
    Q_OBJECT

public:
    explicit PxCmdRevertOutput(WkModel* model);

    void execute() override {}
    void finish() override;
    bool isCancellable() const override { return false; }
    bool countsAsModification() const override { return false; }

private:
    QPointer<OvSourceImage> output_;
};
