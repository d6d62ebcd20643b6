#include "document/commands/PxCmdEndSession.h"

#include "document/PelluxThread.h"
#include "document/WkModel.h"
#include "document/WkRegion.h"
#include "document/shapes/Shape.h"
#include "image/OvSourceImage.h"

#include <algorithm>
#include <utility>

PxCmdEndSession::PxCmdEndSession(WkModel* model) : PelluxCommand(model, tr("Ending Session...")) {}

PxCmdEndSession::PxCmdEndSession(WkModel* model, SegmentationStuff* patchState, Shape* shape, MaskTaken taken)
    : PxCmdEndSession(model)
{
    state_ = patchState;
    endsPatch_ = true;
    if (taken == MaskTaken::AtOnce)
        oldMask_ = shape->takePixelState();
    else
        maskOwner_ = shape;
}

PxCmdEndSession::PxCmdEndSession(WkModel* model, WkRegion* patch) : PxCmdEndSession(model)
{
    state_ = &patch->segmentationStuff();
    endsPatch_ = true;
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
    // Owed, and submitted again behind the end of its context, which has ended its sessions.
    if (owedWhile_ && *owedWhile_ != PelluxThread::instance()->forgiven())
        return false;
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
    // Each session that ends, and the pictures given back after them, fill a part of the bar in turn: an
    // end reports 100 once its session has gone, and the bar would say so while the rest still runs.
    PxSession* const ending[] = {session_, analysed_ != session_ ? analysed_ : nullptr};
    const bool givesPicturesBack = oldSource_ || oldOutput_;
    const int steps = int(std::ranges::count_if(ending, [](const PxSession* session) { return session; })) +
                      (givesPicturesBack ? 1 : 0);
    int step = 0;
    for (PxSession* session : ending) {
        if (!session)
            continue;
        ProgressShare share = ProgressShare::part(step++, steps);
        result_ = PxEndSession(session, sharedProgressCallback, &share);
    }
    // The sessions read the pictures and the patch's mask no more.
    for (OvSourceImage::Pixels& pixels : oldPixels_)
        pixels.release();
    oldMask_.reset();
    if (givesPicturesBack)
        commandProgressCallback(100, nullptr);
}

void PxCmdEndSession::finish()
{
    // Without a thread, a patch's sessions are ended ahead of the next command, with what they read: the
    // handles have gone from the patch, and this command with its finishing step.
    if (foundNoThread() && endsPatch_ && (session_ || analysed_)) {
        std::unique_ptr<PxCmdEndSession> again(new PxCmdEndSession(model()));
        again->session_ = std::exchange(session_, nullptr);
        again->analysed_ = std::exchange(analysed_, nullptr);
        again->oldMask_ = std::move(oldMask_);
        again->oldPatch_ = std::move(oldPatch_);
        again->endsPatch_ = true;
        again->owedWhile_ = PelluxThread::instance()->forgiven();
        PelluxThread::instance()->oweCommand(std::move(again));
        return;
    }
    checkResult(result_, text());
    if (oldSource_)
        model()->setUndoCounts(0, 0);
}
