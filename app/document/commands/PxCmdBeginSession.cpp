/*
 * Begins the root session on the worker, from a context and an image view that `prepare` fetched,
 * and hands it to the model in `finish`. The model may stop wanting a session while the command
 * waits or runs, so both GUI-thread steps ask.
 */
#include "document/commands/PxCmdBeginSession.h"

#include "document/PelluxThread.h"
#include "document/SegmentationStuff.h"
#include "document/WkModel.h"

PxCmdBeginSession::PxCmdBeginSession(WkModel* model, WkSession::SettingsPreservation preservation)
    : PelluxCommand(model, tr("Beginning Session...")), preservation_(preservation)
{}

bool PxCmdBeginSession::prepare()
{
    if (!model()->isSessionWanted())
        return false;
    context_ = model()->engineContext();
    image_ = model()->workingImageView();
    return true;
}

void PxCmdBeginSession::execute()
{
    session_ = PxBeginSession(context_, image_.width, image_.height, image_.rowBytes, image_.pixelType,
                              image_.data, nullptr, commandProgressCallback, nullptr);
}

void PxCmdBeginSession::finish()
{
    // Throws if `execute` ran and got no handle, so the return below serves a command that
    // `prepare` turned down.
    checkHandle(session_);
    if (!session_)
        return;

    // The model gave the session up before it knew the handle, so the command that was to end it cannot.
    if (!model()->isSessionWanted()) {
        checkResult(PxEndSession(session_, nullptr, nullptr), text());
        return;
    }

    // Read from the new session itself, before the model learns of it and settles which values
    // stay.
    const EdgeFindingParams defaults{session_->sensitivity, static_cast<int>(session_->edgeWidth),
                                     session_->contrast, session_->texture};
    model()->imageSegmentationStuff()->setSessionSegmentation(session_);
    model()->sessionBegun(defaults, preservation_);
}
