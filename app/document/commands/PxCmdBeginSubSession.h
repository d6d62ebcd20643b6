#pragma once

#include "document/commands/PelluxCommand.h"
#include "document/shapes/PixelState.h"
#include "document/shapes/Shape.h"

#include <QPointer>

#include <memory>

class WkRegion;

/// Begins the sub-session of a patch. A patch that cannot have one is removed from the document, unless the
/// engine has died, when it stays for the project that the user is advised to save. A patch without a mask
/// has it made on the worker, as that takes a while for a large one, and holds it from the finishing step.
class PxCmdBeginSubSession : public PelluxCommand {
    Q_OBJECT

public:
    /// `owned`, if any, is deleted with the command.
    PxCmdBeginSubSession(WkModel* model, WkRegion* patch, QObject* owned);

    QString logText() const override { return handleText(subSession_); }
    bool prepare() override;
    void execute() override;
    ~PxCmdBeginSubSession() override;

    void finish() override;
    bool isCancellable() const override { return false; }

private:
    QPointer<WkRegion> patch_;
    std::unique_ptr<QObject> owned_;
    PxSession* parent_ = nullptr;
    PxSelection selection_{};
    Shape::MaskMaker maskMaker_; ///< Set where the patch had no mask yet.
    PixelState::Made made_;
    bool pendingEnded_ = false; ///< The patch has been told that this beginning no longer makes its mask.
    PxSession* subSession_ = nullptr;
    PxStatus contextBefore_ = PxOk;
    PxStatus contextAfter_ = PxOk;
    /// The patch had no mask to give, as there was no room for it.
    bool maskFoundNoRoom_ = false;
};
