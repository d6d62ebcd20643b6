#pragma once

#include "document/commands/PelluxCommand.h"

/// Gives the status image back to the engine. The model forgets it as soon as the command is made.
class PxCmdDeleteStatusImage : public PelluxCommand {
    Q_OBJECT

public:
    explicit PxCmdDeleteStatusImage(WkModel* model);

    void execute() override;
    void finish() override;
    bool isCancellable() const override { return false; }

private:
    PxImage* statusImage_;
    PxStatus result_ = PxRefused;
};
