#pragma once

#include "document/commands/PelluxCommand.h"

/// Makes the engine context of a document.
class PxCmdInit : public PelluxCommand {
    Q_OBJECT

public:
    explicit PxCmdInit(WkModel* model);

    void execute() override;
    void finish() override;
    bool isCancellable() const override { return false; }

private:
    PxContext* context_ = nullptr;
};
