#pragma once

#include "document/commands/PelluxCommand.h"
#include "document/overlay/StatusSnapshot.h"

/// Makes the engine's status image for the working image, and hands it to the model.
class PxCmdNewStatusImage : public PelluxCommand {
    Q_OBJECT

public:
    explicit PxCmdNewStatusImage(WkModel* model);

    bool prepare() override;
    void execute() override;
    void finish() override;
    bool isCancellable() const override { return false; }

private:
    PxContext* context_ = nullptr;
    PxImage image_{};
    PxImage* statusImage_ = nullptr;
    StatusSnapshot snapshot_;
};
