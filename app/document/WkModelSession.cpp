// Opening and closing an image, and the engine session that works on it.

#include "document/DocumentHost.h"
#include "document/ForcedEdge.h"
#include "document/PelluxThread.h"
#include "document/ProjectContent.h"
#include "document/WkModel.h"
#include "document/WkRegion.h"
#include "document/commands/PxCmdBeginSession.h"
#include "document/commands/PxCmdDeleteStatusImage.h"
#include "document/commands/PxCmdEndSession.h"
#include "document/commands/PxCmdFinish.h"
#include "document/commands/PxCmdGenerateMask.h"
#include "document/commands/PxCmdInit.h"
#include "document/commands/PxCmdNewStatusImage.h"
#include "document/commands/PxCmdReleaseAnalysis.h"
#include "document/commands/PxCmdRevertOutput.h"
#include "document/commands/RevertClearing.h"
#include "document/overlay/WkStatusArray.h"
#include "image/OrderedBands.h"
#include "image/OvSourceImage.h"
#include "support/LaunchMode.h"
#include "support/MainFrame.h"
#include "support/MemoryShortage.h"
#include "support/OvAppPrefsStore.h"

#include <QDebug>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPointer>

#include <algorithm>
#include <climits>
#include <memory>
#include <new>
#include <utility>

using WkSession::LoadKind;
using WkSession::SettingsPreservation;

namespace {

// How many brushes, and how many of the holes that cleaning fills, span the shorter side of a new image.
constexpr int BrushesAcross = 10;
constexpr int HolesAcross = 50;

PelluxThread* queue()
{
    return PelluxThread::instance();
}

/// At most what an unsigned holds, which is more than any picture that a file can bring.
unsigned pixelCountOf(QSize size)
{
    return unsigned(std::min<quint64>(quint64(size.width()) * quint64(size.height()), UINT_MAX));
}

unsigned pixelCountOf(const OvSourceImage& image)
{
    return pixelCountOf(image.size());
}

bool startsFromDefaults(SettingsPreservation preservation)
{
    return preservation == SettingsPreservation::TakeEngines &&
           !OvAppPrefsStore::instance()->persistOptions();
}

/// For loops that submit: an idle queue can delete a patch before `submit` returns.
QList<QPointer<ArrowTarget>> guarded(const QList<ArrowTarget*>& targets)
{
    return {targets.begin(), targets.end()};
}

} // namespace

bool WkModel::setImage(SettingsPreservation preservation, LoadKind loadKind, OvSourceImage* source,
                       OvSourceImage* output)
{
    return openDocument(preservation, loadKind, source, output, nullptr);
}

bool WkModel::openDocument(SettingsPreservation preservation, LoadKind loadKind, OvSourceImage* source,
                           OvSourceImage* output, ProjectContent* project)
{
    // A host's images stay installed; the document only reopens on them.
    const bool keepsImages = isHostMode() && segImg_;
    std::unique_ptr<OvSourceImage> ownSource(isHostMode() ? nullptr : source);
    std::unique_ptr<OvSourceImage> ownOutput(isHostMode() ? nullptr : output);
    // Whatever can fail comes before the old document is closed, so that a failure leaves it as it was.
    if (!keepsImages && !completeImages(source, output, ownOutput))
        return false;
    const OvSourceImage* image = keepsImages ? segImg_ : source;
    const int divisor = project ? project->resolution_ : divisorForNewImage(preservation)(image->size());
    // The thread that read the picture may have made its working copy already.
    if (!image->hasPreparedSampledImage(divisor) && !image->prepareSampledImage(divisor)) {
        image->reportOutOfMemory();
        return false;
    }
    closeImage();
    if (!keepsImages) {
        segImg_ = source;
        blendImg_ = output;
        for (OvSourceImage* own : {ownSource.release(), ownOutput.release()}) {
            if (own)
                own->setParent(this);
        }
    }

    // A host's output goes on holding what was rendered into it, whatever the document that opens on it: a
    // whole cut-out there is one of the masks before.
    const OutputContent held = outputContent();
    const bool showsPreviews =
        keepsImages ? held == OutputContent::Previews : project && project->outputHoldsPreviews_;
    const bool showsEarlierCutout =
        keepsImages &&
        (held == OutputContent::Cutout || held == OutputContent::Earlier || held == OutputContent::Stored);
    const bool showsPicture = project && project->outputIsPicture_;
    if (project)
        takeProjectContent(std::move(*project));
    setOutputContent(showsPreviews        ? OutputContent::Previews
                     : showsEarlierCutout ? OutputContent::Earlier
                     : showsPicture       ? OutputContent::Picture
                                          : OutputContent::AsOpened);
    loadKind_ = loadKind;
    settingsChanged_ = false;
    if (!project && startsFromDefaults(preservation))
        chooseResolution(pixelCountOf(*segImg_));
    queue()->submit(new PxCmdInit(this));
    imageSmeg_->setChecked(true);
    openSession(preservation);
    fitToolsToImage();
    return true;
}

std::function<int(QSize size)> WkModel::divisorForNewImage(SettingsPreservation preservation) const
{
    if (!startsFromDefaults(preservation))
        return [divisor = resolution_](QSize) { return divisor; };
    return [](QSize size) { return divisorForPixelCount(pixelCountOf(size)); };
}

void WkModel::prepareImages(const OvSourceImage& source, std::unique_ptr<OvSourceImage>& output, int divisor)
try {
    if (!source.isValid())
        return;
    if (!output) {
        output = std::make_unique<OvSourceImage>(source);
        if (!output->isValid())
            output.reset();
    }
    source.prepareSampledImage(divisor);
} catch (const std::bad_alloc&) {
    // Left to the opening, which has the words for it.
}

bool WkModel::completeImages(const OvSourceImage* source, OvSourceImage*& output,
                             std::unique_ptr<OvSourceImage>& ownOutput)
{
    if (!source || !source->isValid())
        return false;
    if (!output) {
        ownOutput = std::make_unique<OvSourceImage>(*source);
        output = ownOutput.get();
        if (!output->isValid()) {
            source->reportOutOfMemory();
            return false;
        }
    }
    return output->isValid();
}

void WkModel::fitToolsToImage()
{
    const int shorterSide = std::min(workingSize().width(), workingSize().height());
    DocumentHost::current().setBrushSize(shorterSide / BrushesAcross);
    DocumentHost::current().setCleanStrength(shorterSide / HolesAcross);
}

void WkModel::chooseResolution(unsigned pixelCount)
{
    const int old = std::exchange(resolution_, divisorForPixelCount(pixelCount));
    qDebug() << "Choosing resolution: Scaling " << pixelCount << " by " << resolution_ << " to get "
             << pixelCount / resolution_;
    emit resolutionChanged(old, resolution_);
}

// A session reads the working copy that the next one replaces, so the queue drains between the two.
void WkModel::openSession(SettingsPreservation preservation)
{
    pendingPreservation_ = preservation;
    if (queue()->close())
        beginSession();
    else
        startWaitingForQueue();
}

void WkModel::startWaitingForQueue()
{
    waitForQueue_ = connect(queue(), &PelluxThread::closureComplete, this, &WkModel::beginSession);
    isWaitingForQueue_ = true;
    DocumentHost::current().setWindowEnabled(false);
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
}

void WkModel::stopWaitingForQueue()
{
    if (!std::exchange(isWaitingForQueue_, false))
        return;
    disconnect(waitForQueue_);
    if (queue())
        queue()->setOpen(true);
    QGuiApplication::restoreOverrideCursor();
    DocumentHost::current().setWindowEnabled(true);
}

void WkModel::beginSession()
{
    stopWaitingForQueue();
    queue()->setOpen(true);

    segImg_->updateSampledImage();
    for (ArrowTarget* target : arrowTargets())
        target->shape()->clearPixelState();

    // As in `sessionBegun`: a patch's edges are found with the values its panel shows, unless they came
    // from a project with those that were applied.
    if (pendingPreservation_ != SettingsPreservation::KeepCurrent) {
        for (WkRegion* patch : withoutDrafts(regions_)) {
            if (patch->segmentationStuff().isChecked())
                patch->segmentationStuff().edos().forEach(&WkValueB::apply);
        }
    }

    sessionWanted_ = true;
    queue()->submit(new PxCmdNewStatusImage(this));
    queue()->submit(new PxCmdBeginSession(this, pendingPreservation_));
    for (ArrowTarget* target : guarded(withoutDrafts(arrowTargets()))) {
        if (target)
            target->beginEngineWork();
    }
    sessionMark_ = queue()->numCmdsSubmitted();
    emit tellImageChanged(segImg_);
}

void WkModel::sessionBegun(const EdgeFindingParams& engineDefaults, SettingsPreservation preservation)
{
    EDOs& options = imageSmeg_->edos();
    options.setDefaultsFromEngine(engineDefaults);
    if (startsFromDefaults(preservation))
        options.setCurrentFromEngine(engineDefaults);
    // A project's edges were found with the values it applied, which need not be those its panel shows.
    if (preservation != SettingsPreservation::KeepCurrent)
        options.forEach(&WkValueB::apply);
    options.forEach(&WkValueB::remember);
    emit sessionHasBegun();
}

bool WkModel::closeImage()
{
    if (!isDocumentOpen())
        return true;

    stopWaitingForQueue();
    deleteAllArrowTargets();
    stopEngineWork();
    if (isHostMode())
        endSession(nullptr, nullptr);
    else
        endSession(std::exchange(segImg_, nullptr), std::exchange(blendImg_, nullptr));
    // Also without a context: the command that makes one may still be on its way.
    queue()->submit(new PxCmdFinish(this));

    dropKeptProjectOutput();
    storedPictureName_.clear();
    loadKind_ = LoadKind::Nothing;
    emit tellImageChanged(nullptr);
    return true;
}

void WkModel::setResolution(int divisor)
{
    if (!isDocumentOpen()) {
        resolution_ = divisor;
        return;
    }
    const int old = resolution_;
    const bool losesMasks = holdsMasksOfResolution();
    if (divisor == old || !userAgreesToLoseWorkOfResolution()) {
        emit resolutionChanged(old, old);
        return;
    }
    // Each step from here is the engine's, on a thread of its own, and once the old session has ended the
    // engine could begin no other without one: without a thread to spare now, the change is refused before
    // anything has gone.
    if (!queue()->hasThreadFor(tr("Changing the Workspace Resolution"))) {
        emit resolutionChanged(old, old);
        return;
    }
    // What the session built to find its edges goes with it. Given back first, the room is looked for as
    // the new session will find it; where the change is refused, the edges are found again, the same.
    const OvSourceImage* const picture = segImg_;
    const auto releaseRefused = std::make_shared<bool>(false);
    const bool edgesSetAside = releaseEdgesOfImage(tr("Changing the Workspace Resolution"),
                                                   [releaseRefused] { *releaseRefused = true; });
    if (edgesSetAside)
        queue()->waitUntilIdle();
    // The wait lets the window's events through: a document that has gone meanwhile takes no change.
    if (!isDocumentOpen() || segImg_ != picture)
        return;
    // Then the steps after it would find none either, once the old session had gone.
    if (*releaseRefused) {
        emit resolutionChanged(old, old);
        return;
    }
    // The session keeps working on the old copy if the new one does not fit, nor the session that it begins
    // beside it: once the old one has ended, the engine could begin no other, and would be lost.
    if (!leavesRoomForResolution(divisor) || !segImg_->prepareSampledImage(divisor)) {
        segImg_->reportOutOfMemory(tr("Changing the Workspace Resolution"));
        if (edgesSetAside)
            askAgainForEdges();
        emit resolutionChanged(old, old);
        return;
    }

    stopWaitingForQueue();
    stopEngineWork();
    // As the user was told: a cut-out of masks that are gone would pass for one of the masks that follow.
    // Copied on the engine's thread, which the window waits for until the new session begins; here where
    // the engine has gone and would refuse it.
    if (losesMasks && queue()->isLibraryDead())
        copySourceToOutput();
    else if (losesMasks)
        queue()->submit(new PxCmdRevertOutput(this, std::make_shared<RevertClearing>()));
    endSession(nullptr, nullptr);
    resolution_ = divisor;
    // Every patch's edges are found as wide in the picture as before, not only those of the patch on show.
    for (WkRegion* patch : regions_)
        patch->segmentationStuff().edos().rescaleWidth(old, divisor);
    openSession(SettingsPreservation::TakeEngines);

    DocumentHost& host = DocumentHost::current();
    host.setBrushSize(host.brushSize() * old / divisor);
    emit resolutionChanged(old, divisor);
}

bool WkModel::leavesRoomForResolution(int divisor) const
{
    // What a session takes for each working pixel: the engine's masks and what it keeps of each pixel as
    // the session begins, the snapshot of the masks on this side and its highlight. A picture of 24 MP
    // at 1:1 needs more than 75 MB of it.
    constexpr std::size_t SessionBytesPerPixel = 4;
    const auto pixelsAt = [&](int at) {
        const QSize size = workingSizeOf(segImg_->size(), at);
        return std::size_t(size.width()) * std::size_t(size.height());
    };
    const std::size_t before = pixelsAt(resolution_) * SessionBytesPerPixel;
    const std::size_t after = pixelsAt(divisor) * SessionBytesPerPixel;
    // At 1:1 the working copy is the picture itself.
    const std::size_t copy = divisor > 1 ? pixelsAt(divisor) * std::size_t(segImg_->image().depth() / 8) : 0;
    // While the engine makes the new session's masks, the window may paint its next frame with a helper on
    // each other processor, whose stacks take room beside them: where the session that ends gives back no
    // more than it held, as where its edges were never found, the masks found none and the engine was lost.
    const std::size_t painting = std::size_t(std::max(processorCount() - 1, 0)) * helperStackBytes();
    return leavesRoomBeside(copy + (after > before ? after - before : 0) + painting);
}

bool WkModel::holdsMasksOfResolution() const
{
    // Steps to undo or redo hold masks too, even when none shows, unless every change since the session
    // began changed nothing, as a stroke that erased nothing and its undo do.
    const PelluxThread* engine = queue();
    const bool changedSince =
        !engine || engine->numCmdsSubmitted() - sessionMark_ > engine->voidedSince(sessionMark_);
    const bool hasHistory = (numUndo_ > 0 || numRedo_ > 0) && changedSince;
    return (statusArray_->statusesPresent() & PxStAssigned) || statusArray_->isRestoring() ||
           hasEditsUnderWay() || hasHistory;
}

// Painted patches are drawn in working pixels, and go with the session.
bool WkModel::userAgreesToLoseWorkOfResolution() const
{
    const bool hasMasks = holdsMasksOfResolution();
    const bool hasPaintedPatches = std::ranges::any_of(regions_, &ArrowTarget::isBrushRegion);
    if (!hasMasks && !hasPaintedPatches)
        return true;

    QString question;
    if (!hasPaintedPatches)
        question = tr("<p>When changing resolution, the image will be reverted, and masks laid down in the "
                      "workspace will be lost.</p><p>Do you wish to continue?</p>");
    else if (!hasMasks)
        question = tr("<p>When changing resolution, patches painted with the brush will be deleted.</p>"
                      "<p>Do you wish to continue?</p>");
    else
        question = tr("<p>When changing resolution, the image will be reverted, masks laid down in the "
                      "workspace will be lost, and patches painted with the brush will be deleted.</p>"
                      "<p>Do you wish to continue?</p>");
    return QMessageBox::question(dialogParent(), tr("Confirm change of resolution"), question,
                                 QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

void WkModel::stopEngineWork()
{
    queue()->cancelCommandsSlot();
    clearTestRenderRect();
    endAllRegionSessions();
}

void WkModel::endAllRegionSessions()
{
    for (const QPointer<ArrowTarget>& target : guarded(arrowTargets())) {
        if (!target)
            continue;
        if (ForcedEdge* edge = target->asForcedEdge())
            edge->dropSelection();
        else if (target->isBrushRegion())
            removeRegion(target->asRegion());
        else
            target->asRegion()->endSubSession(nullptr);
    }
}

void WkModel::endSession(OvSourceImage* oldSource, OvSourceImage* oldOutput)
{
    sessionWanted_ = false;
    statusArray_->loadStatusImage({});
    // A highlight run reads the working image, which may go with the next command.
    statusArray_->unHighlight();

    // Also without a session: a running command may be reading the images.
    PxSession* session = imageSmeg_->setSessionSegmentation(nullptr);
    queue()->submit(new PxCmdEndSession(this, session, session, oldSource, oldOutput));
    if (engineStatusImage())
        queue()->submit(new PxCmdDeleteStatusImage(this));
    setUndoCounts(0, 0);
}

PxSession* WkModel::rootSession() const
{
    return imageSmeg_->sessionHandle();
}

void WkModel::projectMasksRestored()
{
    statusArray_->finishRestoring();
}

void WkModel::setUndoCounts(unsigned undo, unsigned redo)
{
    numUndo_ = undo;
    numRedo_ = redo;
    emit pxUndoStackChanged(undo, redo);
}

bool WkModel::isPristine() const
{
    return isPristineButForSteps() && !(isDocumentOpen() && (numUndo_ > 0 || numRedo_ > 0));
}

bool WkModel::isPristineButForSteps() const
{
    const bool edited = isDocumentOpen() && (hasEditsUnderWay() || settingsChanged_);
    return !edited && regions_.isEmpty() && forcedEdges_.isEmpty();
}

void WkModel::countSettingChange()
{
    if (!isDocumentOpen())
        return;
    settingsChanged_ = true;
    if (queue())
        queue()->countModification();
}

// Until the session is asked for, the queue holds only what the one before has left.
bool WkModel::hasEditsUnderWay() const
{
    return sessionWanted_ && queue()->holdsEdit();
}

bool WkModel::isReadyForCutout() const
{
    return (imageSmeg_->isAnalysed() || imageSmeg_->pendingAnalysis() || imageSmeg_->awaitsAnotherTry()) &&
           (statusArray_->statusesPresent() & (PxStForeground | PxStBackground));
}

void WkModel::askAgainForEdges()
{
    imageSmeg_->tryAgainIfAwaited();
}

bool WkModel::releaseEdgesOfImage(const QString& purpose, std::function<void()> refused)
{
    PelluxThread* engine = queue();
    if (!isDocumentOpen() || !engine || !engine->isIdle() || engine->isLibraryDead() ||
        !imageSmeg_->isAnalysed())
        return false;
    // The engine is as it was where the release finds no thread: the edges stay found.
    auto* release = new PxCmdReleaseAnalysis(this, imageSmeg_.get());
    const PelluxThread::Action action(purpose.isEmpty() ? release->text() : purpose, std::move(refused));
    engine->submit(release);
    return true;
}
