/*
 * Runs the edge analysis of the image or of one patch and keeps what it finds. A request first
 * settles which option values count, then `submitAnalysis` puts a new command on the queue in
 * place of the pending one. Setting the analysed session rebuilds the edge lines and asks for a
 * repaint. A null `owner_` marks the image's own state.
 */
#include "document/SegmentationStuff.h"

#include "document/PelluxThread.h"
#include "document/WkModel.h"
#include "document/commands/PxCmdAnalyseImage.h"

#include <utility>

namespace {

const QString IsCheckedKey = QStringLiteral("isChecked_");
const QString EdosKey = QStringLiteral("edos_");

} // namespace

SegmentationStuff::SegmentationStuff(WkRegion* owner) : owner_(owner)
{
    // The image's own state is made inside the WkModel constructor, when `theModel` has no
    // instance to return yet and would start making another, so only a patch asks it.
    if (owner) {
        edos_.assign(WkModel::theModel()->imageSegmentationStuff()->edos());
        edos_.forEach(&WkValueB::revert);
    }
}

SegmentationStuff::SegmentationStuff(const QVariant& variant, WkRegion* owner)
    : owner_(owner), edos_(variant.toMap().value(EdosKey)),
      isChecked_(variant.toMap().value(IsCheckedKey).toBool())
{}

QVariant SegmentationStuff::toVariant() const
{
    return QVariantMap{{IsCheckedKey, isChecked_}, {EdosKey, edos_.toVariant()}};
}

void SegmentationStuff::setChecked(bool checked)
{
    WkModel* model = WkModel::theModel();
    // `exchange` gives the old value, so setting the same one again counts as no change; the
    // signal is sent all the same.
    if (std::exchange(isChecked_, checked) != checked && owner_)
        model->countSettingChange();
    emit model->smegChanged();
}

PelluxCommand* SegmentationStuff::pendingAnalysis() const
{
    return static_cast<PelluxCommand*>(pendingAnalysis_.data());
}

void SegmentationStuff::cancelPendingAnalysis()
{
    if (PelluxCommand* pending = pendingAnalysis())
        PelluxThread::instance()->cancelCommand(pending);
}

void SegmentationStuff::tryAgainIfAwaited()
{
    if (!awaitsAnotherTry_ || pendingAnalysis())
        return;
    edos_.forEach(&WkValueB::remember);
    submitAnalysis(nullptr, {}, Try::Another);
}

void SegmentationStuff::analyseImage(QObject* ui, const std::function<void()>& updateButtons)
{
    edos_.forEach(&WkValueB::apply);
    submitAnalysis(ui, updateButtons);
}

void SegmentationStuff::analyseAgain(QObject* ui, const std::function<void()>& updateButtons)
{
    // Should the analysis fail, the values it was given stay applied.
    edos_.forEach(&WkValueB::remember);
    submitAnalysis(ui, updateButtons);
}

void SegmentationStuff::submitAnalysis(QObject* ui, const std::function<void()>& updateButtons, Try attempt)
{
    WkModel* model = WkModel::theModel();
    // Cancelled before `pendingAnalysis_` is overwritten, after which the old command could not be
    // found.
    cancelPendingAnalysis();
    awaitsAnotherTry_ = false;

    auto* analysis = new PxCmdAnalyseImage(model, owner_, this);
    if (attempt == Try::Another)
        analysis->makeAnotherTry();
    pendingAnalysis_ = analysis;
    // With `ui` as context the connection ends with the panel, which the callback captures. By the
    // time `destroyed` is emitted, the QPointer is null already, unless a newer analysis has
    // replaced this one.
    if (ui)
        connect(analysis, &QObject::destroyed, ui, updateButtons);
    else
        // Asked for by a stroke or a cut-out: the panel, which offers Apply again once none is pending,
        // learns of its end all the same.
        connect(analysis, &QObject::destroyed, model, &WkModel::smegChanged);
    if (!owner_)
        emit model->imageAnalysisHasBegun();
    PelluxThread::instance()->submit(analysis);

    if (ui)
        updateButtons();
    emit model->smegChanged();
}

PxSession* SegmentationStuff::setSessionSegmentation(PxSession* session)
{
    PxSession* previous = std::exchange(sessionHandle_, session);
    if (!owner_)
        setAnalysedSegmentation(session);
    return previous;
}

PxSession* SegmentationStuff::setAnalysedSegmentation(PxSession* session)
{
    PxSession* previous = std::exchange(analysedHandle_, session);
    awaitsAnotherTry_ = false;
    refreshEdges();
    return previous;
}

// Copies the session's `analysed` flag, so that `isAnalysed` need not read a record that a running
// command may be writing.
void SegmentationStuff::refreshEdges()
{
    // Until it is analysed, a sub-session's edge lines are the outline of its mask.
    isAnalysed_ = analysedHandle_ && analysedHandle_->analysed;
    buildPolylines(foundEdges_, isAnalysed_ ? analysedHandle_ : nullptr);
    WkModel::theModel()->signalDirtyImage(PatchPreviewWanted::Drop);
}

void SegmentationStuff::clearEdges()
{
    // Only the lines go; the handles and `isAnalysed_` stay as they are.
    foundEdges_.lines.clear();
    WkModel::theModel()->signalDirtyImageSlot();
}
