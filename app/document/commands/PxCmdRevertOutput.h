#pragma once

#include "document/commands/PelluxCommand.h"

#include <pellux.h>

#include <QPointer>

#include <memory>

class OvSourceImage;
struct RevertClearing;

/// Reverts the cut-out in its turn, when the commands ahead of it have stopped writing it. The picture is
/// copied into the cut-out on the engine's thread, as a cut-out is rendered into it there: over a large
/// picture the copy would hold the window still. Meanwhile the cut-out on show is the picture.
class PxCmdRevertOutput : public PelluxCommand {
    Q_OBJECT

public:
    /// Given `clearing`, the copy follows a clearing of the masks, or their end with the session, and is left
    /// undone where that was.
    explicit PxCmdRevertOutput(WkModel* model, std::shared_ptr<const RevertClearing> clearing = {});
    ~PxCmdRevertOutput() override;

    bool prepare() override;
    void execute() override;
    void finish() override;
    bool isCancellable() const override { return false; }
    bool countsAsModification() const override { return false; }
    /// Where the system gives it no thread, a copy that follows masks cleared or gone is made on the window's
    /// thread, as where the engine has gone; any other is left undone, and says so. The engine, which it does
    /// not call, goes on.
    bool mayGoUndone() const override { return true; }
    bool worksWithoutThread() const override { return clearing_ != nullptr; }

private:
    QPointer<OvSourceImage> source_;
    QPointer<OvSourceImage> output_;
    std::shared_ptr<const RevertClearing> clearing_;
    bool leftUndone_ = false; ///< With the clearing that it follows.
    PxImage from_{};          ///< Null where the pixels are not to be copied.
    PxImage to_{};
    /// Set while the model shows the source in place of the output that is written.
    QPointer<WkModel> showsSource_;
};
