#pragma once

#include "tools/WkTool.h"

/// What the Hand and Zoom Tools have in common: they change only the view, and leave the document looking as
/// it did under the working tool that they stand in for.
template <typename Base>
class ViewTool : public Base {
public:
    ViewTabs allowedViewTabs() const override { return AllViewTabs; }
    bool clearsPatchPreviewOnPress() const override { return false; }
    bool clearsHighlightOnSelect() const override { return false; }
    WkTool* underlyingTool() const override { return underlyingTool_; }

    Shape::Face faceFor(const ArrowTarget* target) const override
    {
        return underlyingTool_ ? underlyingTool_->faceFor(target) : Base::faceFor(target);
    }

protected:
    using Base::Base;

    void install(WkTool* previous) override
    {
        WkTool* working = previous && previous->underlyingTool() ? previous->underlyingTool() : previous;
        if (working != this)
            underlyingTool_ = working;
        Base::install(previous);
    }

private:
    QPointer<WkTool> underlyingTool_;
};
