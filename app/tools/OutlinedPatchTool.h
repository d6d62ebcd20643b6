#pragma once

#include "document/WkModel.h"
#include "document/WkRegion.h"
#include "tools/WkTool.h"

#include <utility>

/// What the rectangle and polygon patch tools have in common: their patch is in the document from the first
/// moment, so that the canvas shows it grow, and is removed again unless it gets finished.
template <typename Base, typename Patch>
class OutlinedPatchTool : public Base {
public:
    bool isAllowed() const override { return true; }
    ViewTabs allowedViewTabs() const override { return ViewTab::Workspace | ViewTab::Cutout; }

    Shape::Face faceFor(const ArrowTarget* target) const override
    {
        return target == patch() ? Shape::Face::Building : Shape::Face::Plain;
    }

protected:
    using Base::Base;

    /// The patch being drawn. Null when there is none, also once the model has removed it.
    Patch* patch() const
    {
        return patch_ && WkModel::theModel()->hasArrowTarget(patch_) ? patch_.data() : nullptr;
    }

    void startPatch(const ImagePointF& point)
    {
        discardPatch();
        patch_ = new Patch(point);
        patch_->setDraft(true);
        patch_->registerWithModel();
    }

    void discardPatch()
    {
        Patch* unfinished = patch();
        patch_ = nullptr;
        if (unfinished)
            WkModel::theModel()->removeRegion(unfinished);
    }

    /// Lets go of the patch first: announcing it switches tools at once.
    void completePatch()
    {
        Patch* finished = std::exchange(patch_, nullptr);
        finished->setDraft(false);
        this->launchPatch(finished, nullptr);
    }

private:
    QPointer<Patch> patch_;
};
