// The model's life, and what it shows: pixels and repaint requests.

#include "document/WkModel.h"

#include "document/ForcedEdge.h"
#include "document/PelluxThread.h"
#include "document/WkRegion.h"
#include "document/overlay/WkStatusArray.h"
#include "document/shapes/Rectangle.h"
#include "image/ImageModel.h"
#include "image/OvSourceImage.h"

#include <utility>

namespace {

WkModel* instance = nullptr;

/// Answers the source images' questions about their document.
class DocumentOfImages : public ImageModel {
public:
    explicit DocumentOfImages(WkModel& model) : model_(model) {}

    int resolution() const override { return model_.resolution(); }
    QImage statusImage() const override { return model_.statusArray()->statusImage(); }
    void announceCutout() override
    {
        if (const QImage* cutout = model_.cutoutImage())
            emit model_.cutoutChanged(*cutout);
    }

private:
    WkModel& model_;
};

// Returns the address of its argument, so the image must outlive the pointer: a temporary must not
// be passed.
const QImage* unlessNull(const QImage& image)
{
    return image.isNull() ? nullptr : &image;
}

} // namespace

WkModel* WkModel::theModel()
{
    if (!instance)
        instance = new WkModel;
    return instance;
}

void WkModel::destroyInstance()
{
    // The pointer is cleared only after the delete, because shapes that the destructor deletes
    // call the model: `theModel` must still find this one then, not make another.
    delete instance;
    instance = nullptr;
}

WkModel::WkModel()
    : imageModel_(std::make_unique<DocumentOfImages>(*this)),
      imageSmeg_(std::make_unique<SegmentationStuff>()), imageBlendage_(std::make_unique<BlendingStuff>()),
      statusArray_(std::make_unique<WkStatusArray>(*this))
{
    ImageModel::install(imageModel_.get());
    createActions();
}

WkModel::~WkModel()
{
    // Deleting the patches and edges below may make the model emit signals, and no listener is to
    // be called by a model that is half gone.
    blockSignals(true);
    stopWaitingForQueue();

    // What a dead engine, or a document that was never closed, has left behind. Shapes call the model as they
    // go, so they go while it is whole.
    const PelluxThread* queue = PelluxThread::instance();
    // While the queue is busy, a command may be using the context, which is then left unfinished;
    // having no queue at all counts as idle.
    if (engineContext_ && (!queue || queue->isIdle()))
        PxFinish(engineContext_);
    // The list is emptied before its patches are deleted, so that a destructor that calls back
    // finds no pointer to one already gone.
    qDeleteAll(std::exchange(regions_, {}));
    qDeleteAll(std::exchange(forcedEdges_, {}));
    // Patches that are on no list but are still children go here; the QObject destructor would
    // delete them only after the model's members are gone.
    qDeleteAll(findChildren<WkRegion*>(Qt::FindDirectChildrenOnly));
}

ImageRectF WkModel::imageRect() const
{
    return segImg_ ? ImageRectF(segImg_->rect()) : ImageRectF();
}

QImage WkModel::workingImage() const
{
    return segImg_ ? segImg_->sampledImage() : QImage();
}

QSize WkModel::workingSize() const
{
    // A default QSize is -1 by -1, so the lack of an image is spelt out as 0 by 0.
    return workingSizeOf(segImg_ ? segImg_->size() : QSize(0, 0), resolution_);
}

PxImage WkModel::workingImageView() const
{
    return segImg_ ? segImg_->sampledView() : PxImage{};
}

PxImage WkModel::sourceMasterView() const
{
    return segImg_ ? segImg_->masterView() : PxImage{};
}

PxImage WkModel::outputMasterView() const
{
    return blendImg_ ? blendImg_->masterView() : PxImage{};
}

const QImage* WkModel::statusImage() const
{
    return unlessNull(statusArray_->statusImage());
}

const QImage* WkModel::statusOverlayImage() const
{
    return unlessNull(statusArray_->overlayImage());
}

const QImage* WkModel::highlightImage() const
{
    return unlessNull(statusArray_->highlightImage());
}

const QImage* WkModel::cutoutImage() const
{
    // The first test matters: with no output, its null pointer would equal the null that stands
    // for no revert under way.
    if (blendImg_ && blendImg_ == outputBeingReverted_ && segImg_)
        return &segImg_->image();
    return blendImg_ ? &blendImg_->image() : nullptr;
}

QColor WkModel::colourAt(const ImagePointF& point) const
{
    const QImage image = workingImage();
    const QPoint pixel = pixelAt(toWorkingResolution(point));
    return image.valid(pixel) ? QColor(image.pixel(pixel)) : QColor(Qt::black);
}

int WkModel::statusAt(const ImagePointF& point) const
{
    return statusArray_->statusAt(toWorkingResolution(point));
}

PxImage* WkModel::engineStatusImage() const
{
    return statusArray_->engineImage();
}

void WkModel::setStatusImage(PxImage* image, StatusSnapshot snapshot)
{
    statusArray_->setStatusImage(image, std::move(snapshot));
    emit statusImageChanged(statusImage());
}

QImage WkModel::detachStatusImage()
{
    QImage snapshot = statusArray_->detachStatusImage();
    emit statusImageChanged(statusImage());
    return snapshot;
}

void WkModel::refreshAfterCommand()
{
    // The snapshot comes first: a repaint asked for before it could draw the old masks.
    statusArray_->refreshFromEngine();
    signalDirtyImageSlot();
}

void WkModel::refreshActiveRegionOverlay()
{
    if (!activeRegion_) {
        signalDirtyImageSlot();
        return;
    }
    // The mask is made of whole working pixels, and so may reach further than the shape. One still being made
    // is not waited for: the patch's outline, traced from it, is announced when it is there.
    ImageRectF area = activeRegion_->shape()->boundingRect();
    // For example, at divisor 4 a mask of 3 by 2 working pixels at offset (10, 4) adds the image
    // area of 12 by 8 pixels at (40, 16).
    if (const QImage* mask = activeRegion_->maskImageUnlessPending())
        area |= rectFromWorkingResolution(QRect(mask->offset(), mask->size()));
    emit rectDirty(area, DirtyHint::Exact, PatchPreviewWanted::Drop);
}

void WkModel::signalDirtyImage(PatchPreviewWanted preview)
{
    if (segImg_)
        emit rectDirty(imageRect(), DirtyHint::Exact, preview);
}

void WkModel::signalDirtyStatuses(const QRect& area)
{
    if (segImg_)
        emit rectDirty(rectFromWorkingResolution(area), DirtyHint::Exact, PatchPreviewWanted::Drop);
}

void WkModel::signalDirtyOutput(const ImageRectF& area)
{
    if (!blendImg_)
        return;
    // The change is marked and synced before anyone is told, so that the repaint and
    // `cutoutChanged` find the new pixels. Aligning rounds outwards: an area from 10.4 to 20.2
    // marks pixels 10 to 20.
    blendImg_->markMasterChanged(area.toAlignedRect());
    blendImg_->syncProxy();
    dirtyRectSlot(blendImg_->rect());
    emit cutoutChanged(blendImg_->image());
}

void WkModel::dirtyRectSlot(const ImageRectF& rect)
{
    // The preview argument is left at its default, so this repaint keeps the patch preview, where
    // `signalDirtyStatuses` drops it.
    emit rectDirty(rect, DirtyHint::Exact);
}
