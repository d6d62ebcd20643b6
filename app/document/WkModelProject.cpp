// The document in a project file.

#include "document/ForcedEdge.h"
#include "document/ProjectContent.h"
#include "document/ProjectKeys.h"
#include "document/WkModel.h"
#include "document/WkRegion.h"
#include "document/commands/PxCmdGenerateMask.h"
#include "document/overlay/WkStatusArray.h"
#include "image/OvSourceImage.h"
#include "support/LaunchMode.h"

#include <QBuffer>
#include <QFileInfo>

#include <future>
#include <new>
#include <utility>

QVariant WkModel::toVariant() const
{
    // Under a host, the output of the project as the file held it, until this document has one of its own.
    if (keptProjectOutput_.isValid())
        return documentWith(segImg_->toVariant(), keptProjectOutput_, Objects::Made);
    // Deep pictures are packed as they are stored, each on a core of its own when there is a thread for it.
    QBuffer outputPng;
    outputPng.open(QIODevice::WriteOnly);
    std::future<QVariant> output = std::async(std::launch::async | std::launch::deferred,
                                              [&] { return storedOutput().toVariant(outputPng); });
    const QVariant source = segImg_->toVariant();
    return documentWith(source, output.get(), Objects::Made);
}

QVariant WkModel::toVariantPackedWhenWritten() const
{
    return documentWith(segImg_->toVariantPackedWhenWritten(),
                        keptProjectOutput_.isValid() ? keptProjectOutput_
                                                     : storedOutput().toVariantPackedWhenWritten(),
                        Objects::MadeWhenWritten);
}

// A cut-out of the masks before is not this document's, nor is what a host handed over before this document
// rendered into it, and the project gets the picture, as it does from a document that has made none yet,
// where no output of a project is kept instead.
const OvSourceImage& WkModel::storedOutput() const
{
    const OutputContent held = outputContent();
    const bool othersOutput =
        held == OutputContent::Earlier || (isHostMode() && held == OutputContent::AsOpened);
    return othersOutput ? *segImg_ : *blendImg_;
}

bool WkModel::holdsOthersOutput() const
{
    const OutputContent held = outputContent();
    return isHostMode() && blendImg_ &&
           (keptProjectOutput_.isValid() || held == OutputContent::AsOpened ||
            held == OutputContent::Earlier);
}

QVariant WkModel::ownStoredOutput() const
{
    return keptProjectOutputIsPicture_ ? QVariant() : keptProjectOutput_;
}

void WkModel::tookOwnOutput(bool stored)
{
    const bool previews = stored && keptProjectOutputHoldsPreviews_;
    dropKeptProjectOutput();
    setOutputContent(!stored    ? OutputContent::Picture
                     : previews ? OutputContent::Previews
                                : OutputContent::Stored);
}

QVariant WkModel::documentWith(const QVariant& source, const QVariant& output, Objects objects) const
{
    QVariantList targets;
    for (const ArrowTarget* target : withoutDrafts(arrowTargets()))
        targets.append(objects == Objects::Made ? target->toVariant() : target->toVariantMadeWhenWritten());

    // The window's copy of the engine's masks is null where it found no room the last time it was taken.
    const QImage& statuses = statusArray_->statusImageToSave();
    if (statuses.isNull() && statusArray_->engineImage())
        throw std::bad_alloc();
    QVariantMap document{{ProjectKeys::Source, source},
                         {ProjectKeys::Output, output},
                         {ProjectKeys::Statuses, statuses},
                         {ProjectKeys::ImageSmeg, imageSmeg_->toVariant()},
                         {ProjectKeys::ImageBlendage, imageBlendage_->toVariant()},
                         {ProjectKeys::Resolution, resolution_},
                         {ProjectKeys::ArrowTargets, targets}};
    if (keptProjectOutput_.isValid() ? keptProjectOutputHoldsPreviews_
                                     : outputContent() == OutputContent::Previews)
        document.insert(ProjectKeys::OutputHoldsPreviews, true);
    if (segImg_->filename().isEmpty() && !pictureName().isEmpty())
        document.insert(ProjectKeys::PictureName, pictureName());
    return document;
}

QString WkModel::pictureName() const
{
    if (!segImg_)
        return {};
    const QString name = QFileInfo(segImg_->shownName()).fileName();
    return name.isEmpty() ? storedPictureName_ : name;
}

bool WkModel::fromVariant(const QVariant& variant)
{
    std::optional<ProjectContent> content = ProjectContent::read(variant);
    return content && loadProject(std::move(*content));
}

bool WkModel::loadProject(ProjectContent content)
{
    OvSourceImage* source = content.source_.release();
    OvSourceImage* output = content.output_.release();
    return openDocument(WkSession::SettingsPreservation::KeepCurrent, WkSession::LoadKind::Project, source,
                        output, &content);
}

void WkModel::dropKeptProjectOutput()
{
    keptProjectOutput_.clear();
    keptProjectOutputHoldsPreviews_ = false;
    keptProjectOutputIsPicture_ = false;
}

void WkModel::takeProjectContent(ProjectContent content)
{
    keptProjectOutput_ = std::move(content.keptOutput_);
    keptProjectOutputHoldsPreviews_ = content.keptOutputHoldsPreviews_;
    keptProjectOutputIsPicture_ = content.keptOutputIsPicture_;
    storedPictureName_ = std::move(content.pictureName_);
    const int oldResolution = std::exchange(resolution_, content.resolution_);
    if (oldResolution != resolution_)
        emit resolutionChanged(oldResolution, resolution_);

    statusArray_->loadStatusImage(std::move(content.statuses_));
    imageSmeg_ = std::move(content.imageSmeg_);
    imageBlendage_ = std::move(content.imageBlendage_);
    for (std::unique_ptr<ArrowTarget>& owned : content.arrowTargets_) {
        ArrowTarget* target = owned.release();
        if (WkRegion* patch = target->asRegion())
            addRegion(patch);
        else
            addForcedEdge(target->asForcedEdge());
    }
}
