#pragma once

#include "document/commands/PelluxCommand.h"

#include <QImage>

/// Gives the status image back to the engine. The model forgets it as soon as the command is made, and the
/// snapshot of the masks goes back on the worker, unless another holds it still.
class PxCmdDeleteStatusImage : public PelluxCommand {
    Q_OBJECT

public:
    explicit PxCmdDeleteStatusImage(WkModel* model);

    void execute() override;
    void finish() override;
    bool isCancellable() const override { return false; }

private:
    PxImage* statusImage_;
    QImage snapshot_; ///< Of the masks, given back on the worker.
    PxStatus result_ = PxRefused;
};
