#include "document/commands/PxCmdGenerateMask.h"

#include "document/ForcedEdge.h"
#include "document/PelluxThread.h"
#include "document/WkModel.h"
#include "document/WkRegion.h"
#include "document/WorkingResolution.h"
#include "document/overlay/WkStatusArray.h"
#include "image/ImageDescriptors.h"
#include "image/OvSourceImage.h"
#include "support/MainFrame.h"

#include <cstring>
#include <new>
#include <utility>

namespace {

/// No count is this low once a session has been opened.
constexpr unsigned NoCompleteCutout = 1;
constexpr int RefusalMilliseconds = 8000;

unsigned lastCutoutCount = 0;
OutputContent lastOutputContent = OutputContent::AsOpened;

void storeColour(std::uint8_t (&bytes)[3], const QColor& colour)
{
    bytes[0] = static_cast<std::uint8_t>(colour.blue());
    bytes[1] = static_cast<std::uint8_t>(colour.green());
    bytes[2] = static_cast<std::uint8_t>(colour.red());
}

/// Whether anything that counted after `count` is read by the command of that count as it begins: a setting
/// changed while it waited. The commands still queued behind it have not run, and each counts for itself.
bool readsWorkCountedAfter(const PelluxThread& queue, unsigned count)
{
    return queue.numCmdsSubmitted() - count - queue.voidedSince(count) != queue.countedWaiting();
}

} // namespace

unsigned lastCutoutSubmissionCount()
{
    return lastCutoutCount;
}

OutputContent outputContent()
{
    return lastOutputContent;
}

void setOutputContent(OutputContent content)
{
    lastOutputContent = content;
    if (content != OutputContent::Cutout)
        lastCutoutCount = NoCompleteCutout;
}

PxRegionBlendParams regionBlendParams(const BlendOpts& options)
{
    PxRegionBlendParams params{};
    params.useForegroundColour = options.fgChecked_;
    params.useBackgroundColour = options.bgChecked_;
    if (options.fgChecked_)
        storeColour(params.foregroundColour, options.fgOverride_.colour());
    if (options.bgChecked_)
        storeColour(params.backgroundColour, options.bgOverride_.colour());

    if (options.isMembrane_) {
        params.method = PxBlendMembrane;
        params.methodParam1 = options.membrane1F_;
    } else if (options.isChoices_) {
        params.method = PxBlendPalettes;
        params.methodParam1 = options.choices1F_;
        params.methodParam2 = options.choices2F_;
    } else {
        params.method = PxBlendByRatio;
        params.blendRatio = options.blendRatioF_;
    }
    return params;
}

PxCmdGenerateMask::PxCmdGenerateMask(WkModel* model, const QRectF* bounds)
    : PxSessionCommand(model, tr("Creating Cut-out...")), isWholeImage_(!bounds),
      blendBandWidth_(model->imageBlendingStuff()->options().autoBlueWidthF_),
      blendRatio_(model->imageBlendingStuff()->options().blendRatioF_)
{
    const QRect pixels = bounds ? toImageRect(*bounds) : QRect();
    if (pixels.width() != 0 || pixels.height() != 0)
        bounds_ = PxRect{pixels.x(), pixels.y(), pixels.width(), pixels.height()};
}

PxCmdGenerateMask::PxCmdGenerateMask(WkModel* model, WkRegion* patch) : PxCmdGenerateMask(model)
{
    isWholeImage_ = false;
    isPreview_ = true;
    patch_ = patch;
}

bool PxCmdGenerateMask::prepare()
{
    if (!model()->isReadyForCutout() || !PxSessionCommand::prepare() || (isPreview_ && !preparePreview()))
        return false;

    input_ = model()->sourceMasterView();
    output_ = model()->outputMasterView();
    outputImage_ = model()->outputImage();
    if (!isWholeImage_ && model()->holdsOthersOutput()) {
        laysOwnOutput_ = true;
        ownOutput_ = model()->ownStoredOutput();
        laidStoredOutput_ = ownOutput_.isValid();
    }
    collectForcedEdges();
    collectPatches();
    if (maskFoundNoRoom_ || forcedEdgeLacksStamp_)
        return failForLackOfRoom();
    repeatsShownCutout_ = repeatsShownCutout();
    return true;
}

// Every change to what a cut-out reads counts as a modification, but for a forced edge reshaped and not yet
// submitted. When nothing has counted since the whole cut-out on show was asked for, the masks, patches,
// forced edges and settings are those it was made from. Checked as this one starts, after all that came
// before it; of what counted since it was asked for, only the commands queued behind it may be there, as
// when Create Cut-Out is pressed again and again.
bool PxCmdGenerateMask::repeatsShownCutout() const
{
    const PelluxThread* queue = PelluxThread::instance();
    if (!queue || !isWholeImage_ || outputContent() != OutputContent::Cutout || forcedEdgesChanged() ||
        readsWorkCountedAfter(*queue, submissionCount()) || lastCutoutCount >= submissionCount())
        return false;
    const unsigned between = submissionCount() - 1 - lastCutoutCount;
    return queue->voidedSince(lastCutoutCount) - queue->voidedSince(submissionCount() - 1) == between;
}

bool PxCmdGenerateMask::preparePreview()
{
    const PxSelection* area = patch_ ? patch_->pxSelection() : nullptr;
    if (!area) {
        if (patch_ && patch_->maskFoundNoRoom())
            failForLackOfRoom();
        return false;
    }
    bounds_ = PxRect{area->x, area->y, area->width, area->height};
    return true;
}

void PxCmdGenerateMask::collectForcedEdges()
{
    for (ForcedEdge* edge : withoutDrafts(model()->forcedEdges())) {
        forcedEdgeLacksStamp_ = forcedEdgeLacksStamp_ || edge->stampLacksRoom();
        PxVectorPath path = *edge->vectorPath();
        if (path.numPoints == 0)
            continue;
        path.points = pathPoints_.emplace_back(path.points, path.points + 2 * path.numPoints).data();
        paths_.push_back(path);
    }
}

void PxCmdGenerateMask::collectPatches()
{
    for (WkRegion* patch : withoutDrafts(model()->regions())) {
        QImage mask = sharedMaskOf(*patch);
        if (mask.isNull())
            continue;
        PxRegionBlendParams& region =
            regions_.emplace_back(regionBlendParams(patch->blendingStuff().options()));
        region.selection = rawImageView(regionMasks_.emplace_back(std::move(mask)));
        region.isPreviewRegion = patch == patch_;
    }
}

bool PxCmdGenerateMask::layOwnOutput()
{
    const auto copyRows = [this](const PxImage& from) {
        const size_t rowLength = size_t(output_.width) * PxBytesPerPixel(output_.pixelType);
        for (int y = 0; y < output_.height; ++y)
            std::memcpy(static_cast<char*>(output_.data) + size_t(y) * output_.rowBytes,
                        static_cast<const char*>(from.data) + size_t(y) * from.rowBytes, rowLength);
    };
    if (!laidStoredOutput_) {
        copyRows(input_);
        return true;
    }
    // Read when the project opened, so it is known to fit the picture.
    try {
        const OvSourceImage own(std::exchange(ownOutput_, {}));
        copyRows(own.masterView());
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const ImageError& error) {
        qWarning("Cannot read the output of a project: %s", error.what());
        laidStoredOutput_ = false;
        copyRows(input_);
    }
    return true;
}

void PxCmdGenerateMask::execute()
{
    if (laysOwnOutput_) {
        ownOutputFoundNoRoom_ = !layOwnOutput();
        laidOwnOutput_ = !ownOutputFoundNoRoom_;
        if (ownOutputFoundNoRoom_)
            return;
    }
    result_ =
        PxGenerateMask(rootSession_, bounds_ ? &*bounds_ : nullptr, output_.width, output_.height,
                       output_.rowBytes, output_.pixelType, output_.data, input_.width, input_.height,
                       input_.rowBytes, input_.pixelType, input_.data, statusImage_, paths_.data(),
                       static_cast<unsigned>(paths_.size()), blendBandWidth_, blendRatio_, regions_.data(),
                       static_cast<unsigned>(regions_.size()), commandProgressCallback, nullptr);
    leftMasksAlone_ = rootSession_->changedWidth == 0 || rootSession_->changedHeight == 0;
}

void PxCmdGenerateMask::finish()
{
    // The engine clears the marks only where it renders.
    model()->statusArray()->clearRenderMarks();
    if (ownOutputFoundNoRoom_)
        failForLackOfRoom();
    else
        tellShortageOrCheck(result_, text());
    // What it failed on were masks that have gone since.
    if (wasExecuted() && !sessionGoesOn())
        setFailure({});
    if (bounds_ && !laidOwnOutput_)
        model()->signalDirtyOutput(
            rectFromWorkingResolution(QRectF(bounds_->x, bounds_->y, bounds_->width, bounds_->height)));
    else
        model()->signalDirtyOutputImageSlot();

    // The engine leaves the output as it was unless all goes well, and then the work to save is as it was.
    PelluxThread* queue = PelluxThread::instance();
    // Where its session has ended since, its masks have gone with it.
    const bool sessionGoesOn = this->sessionGoesOn();
    // What was put under the render stays, whatever became of the render.
    if (laidOwnOutput_ && outputImage_ && outputImage_ == model()->outputImage()) {
        if (sessionGoesOn)
            model()->tookOwnOutput(laidStoredOutput_);
        else
            setOutputContent(laidStoredOutput_ ? OutputContent::Earlier : OutputContent::Picture);
    }
    if (result_ == PxOk && wasExecuted()) {
        // Done before its document went, it is in that document's output alone. A host's output stays under
        // the document that follows, and holds what it would had the render ended before that one opened.
        if (outputImage_ && outputImage_ == model()->outputImage()) {
            if (sessionGoesOn)
                model()->dropKeptProjectOutput();
            if (!isWholeImage_) {
                setOutputContent(OutputContent::Previews);
            } else if (sessionGoesOn) {
                setOutputContent(OutputContent::Cutout);
                lastCutoutCount = submissionCount();
            } else {
                setOutputContent(OutputContent::Earlier);
            }
        }
        // The same masks, patches, forced edges and settings render the same cut-out again.
        if (repeatsShownCutout_ && leftMasksAlone_ && queue)
            queue->voidModification(*this);
    } else if (queue) {
        queue->voidModification(*this);
    }
    if (result_ == PxRefused && wasExecuted() && sessionGoesOn && !ownOutputFoundNoRoom_)
        showStatusMessage(tr("The cut-out could not be created from these masks"), RefusalMilliseconds);
    // Clearing the marks took the snapshot of the masks as they are: a second would cost the window another
    // copy of the whole map.
    model()->statusArray()->announceStatuses();
    model()->signalDirtyImageSlot();
}
