#pragma once

#include "document/commands/PelluxCommand.h"

/// Destroys the engine context, with everything that is still in it.
class PxCmdFinish : public PelluxCommand {
    Q_OBJECT

public:
    explicit PxCmdFinish(WkModel* model);

    bool prepare() override;
    void execute() override;
    void finish() override;
    bool isCancellable() const override { return false; }

private:
    PxContext* context_ = nullptr;
    PxStatus result_ = PxRefused;
};
