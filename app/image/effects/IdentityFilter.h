/*
 * Offers the base class a drawer that is its own member, so the pointer stays valid as long as the
 * filter.
 */
#pragma once

#include "image/effects/ImageDrawer.h"
#include "image/effects/ImageFilter.h"

/// Shows an image unchanged.
class IdentityFilter : public ImageFilter {
public:
    explicit IdentityFilter(const QImage* image) : drawer_(image, IDrawer::ImageLayer)
    {
        addDrawer(&drawer_);
    }

private:
    ImageDrawer drawer_;
};
