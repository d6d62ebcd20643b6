/*
 * Keeps a patch's settings, and turns changes to the patch into commands on the engine's queue.
 * The mask and selection live in the patch's shape, which makes them on demand. A sub-session
 * begins through `submitSubSession`, which counts one more pending mask, and `maskNoLongerPending`
 * counts it off again. Reshaping ends the old sub-session before it begins the next. Submitting
 * can delete the patch before it returns, so what follows a beginning first checks that the patch
 * is still there.
 */
#include "document/WkRegion.h"

#include "document/DocumentHost.h"
#include "document/PelluxThread.h"
#include "document/WkModel.h"
#include "document/commands/PxCmdBeginSubSession.h"
#include "document/commands/PxCmdEndSession.h"
#include "document/commands/PxCmdProtect.h"
#include "document/shapes/Shape.h"

#include <QPointer>
#include <QScopedValueRollback>

#include <algorithm>

namespace {

// Written by `patchToVariant` and read by the constructors: under a changed key, a stored value is
// no longer found, and a protected patch would come back unprotected.
const QString SettingsKey = QStringLiteral("WkRegion");
const QString SmegKey = QStringLiteral("smeg_");
const QString BlendageKey = QStringLiteral("blendage_");
const QString IsProtectedKey = QStringLiteral("isProtected_");

WkModel* model()
{
    return WkModel::theModel();
}

} // namespace

WkRegion::WkRegion() : smeg_(this) {}

WkRegion::WkRegion(const QVariant& patch) : WkRegion(patch.toMap().value(SettingsKey).toMap()) {}

WkRegion::WkRegion(const QVariantMap& settings)
    : smeg_(settings[SmegKey], this), blendage_(settings[BlendageKey]),
      isProtected_(settings[IsProtectedKey].toBool())
{}

// The shape goes beside the settings, not among them, so `shapeKey` must differ from `SettingsKey`
// or it would replace them.
QVariant WkRegion::patchToVariant(Type type, const QString& shapeKey, const QVariant& shape) const
{
    QVariantMap map = mapOfType(type);
    map[SettingsKey] = QVariantMap{
        {SmegKey, smeg_.toVariant()}, {BlendageKey, blendage_.toVariant()}, {IsProtectedKey, isProtected_}};
    map[shapeKey] = shape;
    return map;
}

void WkRegion::setProtected(bool isProtected)
{
    // Its marks follow the flag, so where the engine could not take them the patch is as it was.
    const PelluxThread::Action action(isProtected ? tr("Protect Patch") : tr("Unprotect Patch"),
                                      [self = QPointer(this), isProtected] {
                                          // A later change wins over a refusal that comes late: if
                                          // protecting is refused once the flag is false again,
                                          // nothing is turned back.
                                          if (!self || self->isProtected_ != isProtected)
                                              return;
                                          self->isProtected_ = !isProtected;
                                          emit model()->protectionChanged(self);
                                      });
    isProtected_ = isProtected;
    if (isProtected)
        submitProtect();
    else
        model()->reapplyProtections();
    emit model()->protectionChanged(this);
}

void WkRegion::submitProtect()
{
    PelluxThread::instance()->submit(new PxCmdProtect(model(), this));
}

const QImage* WkRegion::maskImage()
{
    return shape()->rasterised().mask();
}

const PxSelection* WkRegion::pxSelection()
{
    return shape()->rasterised().selection();
}

bool WkRegion::maskFoundNoRoom() const
{
    return shape()->pixelState().foundNoRoom();
}

// While a beginning is pending, this gives the mask the shape already holds, possibly none,
// instead of rasterising the shape here.
const QImage* WkRegion::maskImageUnlessPending()
{
    return isMaskPending() ? shape()->pixelState().mask() : maskImage();
}

// Only the last of several beginnings is announced: with two pending, the first call leaves 1 and
// stays silent, the second leaves 0 and tells the model if the patch is active.
void WkRegion::maskNoLongerPending(Announcement announcement)
{
    pendingMasks_ = std::max(pendingMasks_ - 1, 0);
    if (announcement == Announcement::Told && !isMaskPending() && isActive())
        emit model()->activeRegionMaskMade(this);
}

void WkRegion::registerWithModel()
{
    model()->addRegion(this);
}

// False means that the patch was deleted or left the model during the submit, and the caller must
// not touch it again. The count goes up first, as the command may run before `submit` returns.
bool WkRegion::submitSubSession(QObject* owned)
{
    const QPointer<WkRegion> self(this);
    ++pendingMasks_;
    PelluxThread::instance()->submit(new PxCmdBeginSubSession(model(), this, owned));
    return self && model()->hasArrowTarget(this);
}

void WkRegion::beginSubSession(QObject* owned)
{
    // A cut-out may have rasterised the patch when it was half drawn.
    shape()->clearPixelState();
    if (submitSubSession(owned))
        activate();
}

void WkRegion::subSessionBegun(PxSession* session)
{
    shape()->syncPerimeterOutline(session);
    emit model()->rectDirty(shape()->boundingRect(), DirtyHint::Edit);
}

// `toDelete` only chooses the command: null keeps the patch and ends its session, anything else
// hands over the patch itself.
void WkRegion::endSubSession(ArrowTarget* toDelete)
{
    smeg_.sessionEnded();
    if (isProtected_) {
        // Lowered only while the protections are reapplied, so that this patch's marks are left
        // out; the flag then returns, and `beginEngineWork` can protect the patch anew.
        const QScopedValueRollback leftOut(isProtected_, false);
        model()->reapplyProtections();
    }

    PelluxThread* queue = PelluxThread::instance();
    // A beginning still to finish puts its mask in the shape, for this end to take.
    if (!toDelete)
        queue->submit(new PxCmdEndSession(model(), &smeg_, shape(),
                                          isMaskPending() ? PxCmdEndSession::MaskTaken::WhenPrepared
                                                          : PxCmdEndSession::MaskTaken::AtOnce));
    else if (queue->isOpen())
        queue->submit(new PxCmdEndSession(model(), this));
    else
        setParent(model()); // The engine may still read the mask, and can no longer be told.
}

void WkRegion::previewCutout()
{
    DocumentHost::current().previewRegion(this);
}

bool WkRegion::isActive() const
{
    return model()->activeRegion() == this;
}

void WkRegion::activate()
{
    model()->setActiveRegion(this);
}

void WkRegion::deactivate()
{
    if (isActive())
        model()->setActiveRegion(nullptr);
}

void WkRegion::reshaped()
{
    ++reshapeCount_;
    smeg_.cancelPendingAnalysis();
    endSubSession(nullptr);
    activate();
    // The new shape is analysed with the values that the panel shows, as if they had been applied.
    if (smeg_.isChecked())
        smeg_.edos().forEach(&WkValueB::apply);
    beginEngineWork();
}

// Also restores the protection that `endSubSession` took out of the marks, after the new
// sub-session has been submitted.
void WkRegion::beginEngineWork()
{
    if (!submitSubSession(nullptr))
        return;
    if (smeg_.isChecked())
        smeg_.analyseAgain();
    if (isProtected_)
        submitProtect();
}
