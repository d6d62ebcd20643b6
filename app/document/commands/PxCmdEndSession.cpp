#include "document/commands/PxCmdEndSession.h"

#include "document/PelluxThread.h"
#include "document/WkModel.h"
#include "document/WkRegion.h"
#include "document/shapes/Shape.h"
#include "image/OvSourceImage.h"

PxCmdEndSession::PxCmdEndSession(WkModel* model) : PelluxCommand(model, tr("Ending Session...")) {}

PxCmdEndSession::PxCmdEndSession(WkModel* model, SegmentationStuff* patchState, Shape* shape, MaskTaken taken)
    : PxCmdEndSession(model)
{
    state_ = patchState;
    if (taken == MaskTaken::AtOnce)
        oldMask_ = shape->takePixelState();
    else
        maskOwner_ = shape;
}

PxCmdEndSession::PxCmdEndSession(WkModel* model, WkRegion* patch) : PxCmdEndSession(model)
{
    state_ = &patch->segmentationStuff();
    oldPatch_.reset(patch);
}

PxCmdEndSession::PxCmdEndSession(WkModel* model, PxSession* session, PxSession* analysed,
                                 OvSourceImage* oldSource, OvSourceImage* oldOutput)
    : PxCmdEndSession(model)
{
    session_ = session;
    analysed_ = analysed;
    oldSource_.reset(oldSource);
    oldOutput_.reset(oldOutput);
}

PxCmdEndSession::~PxCmdEndSession() = default;

QString PxCmdEndSession::logText() const
{
    return handleText(session_) + QStringLiteral(", ") + handleText(analysed_);
}

bool PxCmdEndSession::prepare()
{
    // Only now: the commands ahead in the queue may have begun these sessions.
    if (maskOwner_)
        oldMask_ = maskOwner_->takePixelState();
    if (state_) {
        session_ = state_->setSessionSegmentation(nullptr);
        analysed_ = state_->setAnalysedSegmentation(nullptr);
    }
    if (const PxSession* latest = model()->latestSelectionSession();
        latest && (latest == session_ || latest == analysed_))
        model()->setLatestSelectionSession(nullptr);
    // Only now too: the commands ahead may have read the pictures.
    if (oldSource_)
        oldPixels_[0] = oldSource_->takePixels();
    if (oldOutput_)
        oldPixels_[1] = oldOutput_->takePixels();
    return session_ || analysed_ || oldSource_ || oldOutput_;
}

void PxCmdEndSession::execute()
{
    if (session_)
        result_ = PxEndSession(session_, commandProgressCallback, nullptr);
    if (analysed_ && analysed_ != session_)
        result_ = PxEndSession(analysed_, commandProgressCallback, nullptr);
    // The sessions read the pictures no more.
    for (OvSourceImage::Pixels& pixels : oldPixels_)
        pixels.release();
}

void PxCmdEndSession::finish()
{
    checkResult(result_, text());
    if (oldSource_)
        model()->setUndoCounts(0, 0);
}
