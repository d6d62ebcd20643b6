// The document in a project file.

#include "document/ForcedEdge.h"
#include "document/ProjectContent.h"
#include "document/ProjectKeys.h"
#include "document/WkModel.h"
#include "document/WkRegion.h"
#include "document/overlay/WkStatusArray.h"
#include "image/OvSourceImage.h"

#include <utility>

QVariant WkModel::toVariant() const
{
    QVariantList targets;
    for (const ArrowTarget* target : withoutDrafts(arrowTargets()))
        targets.append(target->toVariant());

    return QVariantMap{{ProjectKeys::Source, segImg_->toVariant()},
                       {ProjectKeys::Output, blendImg_->toVariant()},
                       {ProjectKeys::Statuses, statusArray_->statusImageToSave()},
                       {ProjectKeys::ImageSmeg, imageSmeg_->toVariant()},
                       {ProjectKeys::ImageBlendage, imageBlendage_->toVariant()},
                       {ProjectKeys::Resolution, resolution_},
                       {ProjectKeys::ArrowTargets, targets}};
}

bool WkModel::fromVariant(const QVariant& variant)
{
    std::optional<ProjectContent> content = ProjectContent::read(variant);
    if (content)
        loadProject(std::move(*content));
    return content.has_value();
}

void WkModel::loadProject(ProjectContent content)
{
    closeImage();

    const int oldResolution = std::exchange(resolution_, content.resolution_);
    if (oldResolution != resolution_)
        emit resolutionChanged(oldResolution, resolution_);

    statusArray_->loadStatusImage(content.statuses_);
    imageSmeg_ = std::move(content.imageSmeg_);
    imageBlendage_ = std::move(content.imageBlendage_);
    for (std::unique_ptr<ArrowTarget>& owned : content.arrowTargets_) {
        ArrowTarget* target = owned.release();
        if (WkRegion* patch = target->asRegion())
            addRegion(patch);
        else
            addForcedEdge(target->asForcedEdge());
    }
    setImage(WkSession::SettingsPreservation::KeepCurrent, WkSession::LoadKind::Project,
             content.source_.release(), content.output_.release());
}
