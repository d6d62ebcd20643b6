#pragma once

#include "document/commands/PelluxCommand.h"

#include <pellux.h>

#include <QPointer>

class OvSourceImage;

/// Reverts the cut-out in its turn, when the commands ahead of it have stopped writing it. The picture is
/// copied into the cut-out on the engine's thread, as a cut-out is rendered into it there: over a large
/// picture the copy would hold the window still.
class PxCmdRevertOutput : public PelluxCommand {
    Q_OBJECT

public:
    explicit PxCmdRevertOutput(WkModel* model);

    bool prepare() override;
    void execute() override;
    void finish() override;
    bool isCancellable() const override { return false; }
    bool countsAsModification() const override { return false; }

private:
    QPointer<OvSourceImage> source_;
    QPointer<OvSourceImage> output_;
    PxImage from_{}; ///< Null where the pixels are not to be copied.
    PxImage to_{};
};
