#pragma once

#include "document/commands/PelluxCommand.h"

#include <pellux.h>

#include <QPointer>

class OvSourceImage;

/// Reverts the cut-out in its turn, when the commands ahead of it have stopped writing it. The picture is
/// copied into the cut-out on the engine's thread, as a cut-out is rendered into it there: over a large
/// picture the copy would hold the window still. Meanwhile the cut-out on show is the picture.
class PxCmdRevertOutput : public PelluxCommand {
    Q_OBJECT

public:
    explicit PxCmdRevertOutput(WkModel* model);
    ~PxCmdRevertOutput() override;

    bool prepare() override;
    void execute() override;
    void finish() override;
    bool isCancellable() const override { return false; }
    bool countsAsModification() const override { return false; }
    /// The finishing step copies the picture where the worker did not.
    bool finishesWithoutWorker() const override { return true; }

private:
    QPointer<OvSourceImage> source_;
    QPointer<OvSourceImage> output_;
    PxImage from_{}; ///< Null where the pixels are not to be copied.
    PxImage to_{};
    /// Set while the model shows the source in place of the output that is written.
    QPointer<WkModel> showsSource_;
};
