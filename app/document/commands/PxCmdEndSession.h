#pragma once

#include "document/commands/PelluxCommand.h"
#include "image/OvSourceImage.h"

#include <QPointer>

#include <memory>
#include <optional>

class PixelState;
class SegmentationStuff;
class Shape;
class WkRegion;

/// Ends sessions, and keeps what they read alive until they have ended. The pictures that it owns give
/// their memory back on the worker, after the sessions.
class PxCmdEndSession : public PelluxCommand {
    Q_OBJECT

public:
    /// When the mask that the sub-sessions read is taken out of the shape.
    enum class MaskTaken {
        AtOnce,
        /// A beginning ahead in the queue has still to put it there.
        WhenPrepared,
    };
    /// Ends the sub-sessions of a patch that stays, and takes their mask out of the shape.
    PxCmdEndSession(WkModel* model, SegmentationStuff* patchState, Shape* shape,
                    MaskTaken taken = MaskTaken::AtOnce);
    /// Ends the sub-sessions of a patch, and owns the patch.
    PxCmdEndSession(WkModel* model, WkRegion* patch);
    /// Ends the given sessions, and owns the images. Any of the four may be null.
    PxCmdEndSession(WkModel* model, PxSession* session, PxSession* analysed, OvSourceImage* oldSource,
                    OvSourceImage* oldOutput);
    ~PxCmdEndSession() override;

    QString logText() const override;
    bool prepare() override;
    void execute() override;
    void finish() override;
    bool isCancellable() const override { return false; }
    /// A patch's sub-sessions read nothing that goes with the document meanwhile, and may end later.
    bool mayBeOwed() const override { return endsPatch_; }

private:
    explicit PxCmdEndSession(WkModel* model);

    QPointer<SegmentationStuff> state_;
    PxSession* session_ = nullptr;
    PxSession* analysed_ = nullptr;
    PxStatus result_ = PxRefused;

    std::unique_ptr<OvSourceImage> oldSource_;
    std::unique_ptr<OvSourceImage> oldOutput_;
    OvSourceImage::Pixels oldPixels_[2]; ///< Of the two pictures, from `prepare` until `execute` ends.
    std::unique_ptr<PixelState> oldMask_;
    Shape* maskOwner_ = nullptr; ///< The shape whose mask is taken in `prepare`.
    std::unique_ptr<WkRegion> oldPatch_;
    bool endsPatch_ = false;
    /// For an end owed: `PelluxThread::forgiven` as it was owed.
    std::optional<unsigned> owedWhile_;
};
