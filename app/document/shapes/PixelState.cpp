#include "document/shapes/PixelState.h"

#include "document/BlendingStuff.h"
#include "document/WkModel.h"
#include "document/WkRegion.h"
#include "document/overlay/WkStatusArray.h"
#include "document/shapes/Shape.h"
#include "image/ImageDescriptors.h"
#include "support/AppLog.h"

#include <QDebug>

namespace {

/// Enough colours for every class of status to be a valid index.
constexpr int MaskColourCount = PxStComplex + 1;

} // namespace

void PixelState::rasterise(const Shape& shape, const QPen& pen, const QBrush& brush)
{
    mask_ = shape.makePxSelectionQImage(pen, brush);
    if (!hasMask())
        return;
    if (mask_.colorCount() < MaskColourCount)
        mask_.setColorCount(MaskColourCount);
    selection_ = rawImageView(mask_);
}

void PixelState::clear()
{
    mask_ = {};
    selection_ = {};
}

bool PixelState::hasStatusChangedSinceLastSaved(const WkStatusArray& statuses) const
{
    const QImage& current = statuses.statusImage();
    const QRect rect = area();
    if (!maskSaved_ || !current.rect().contains(rect))
        return true;

    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        const uchar* saved = rowAt(rect.left(), y);
        const uchar* status = current.constScanLine(y) + rect.left();
        for (int x = 0; x < rect.width(); ++x) {
            if (saved[x] != 0 && saved[x] != (status[x] & PxStClasses))
                return true;
        }
    }
    return false;
}

bool PixelState::haveBOsChangedSinceLastSaved(const BlendingStuff& options) const
{
    const bool changed = savedBlendingOptions_ != options.optionsToVariant();
    qDebug() << "PixelState::haveBOsChangedSinceLastSaved" << changed;
    return changed;
}

void PixelState::savemask(WkModel& model, WkRegion& patch)
{
    PixelState& state = patch.shape()->pixelState();
    if (state.hasMask())
        state.saveStatuses(model.statusArray()->statusImage());
    else
        appLog() << "Caught (and avoided) crash in PixelState::savemask (bug 1196)";
    state.savedBlendingOptions_ = patch.blendingStuff().optionsToVariant();

    for (WkRegion* other : model.regions()) {
        if (other != &patch)
            copySavedOverlap(other->shape()->pixelState(), state);
    }
}

void PixelState::copySavedOverlap(PixelState& target, const PixelState& source)
{
    const QRect overlap = target.area() & source.area();
    for (int y = overlap.top(); y <= overlap.bottom(); ++y) {
        const uchar* from = source.rowAt(overlap.left(), y);
        uchar* to = target.rowAt(overlap.left(), y);
        for (int x = 0; x < overlap.width(); ++x) {
            if (from[x] != 0 && to[x] != 0)
                to[x] = from[x];
        }
    }
}

uchar* PixelState::rowAt(int x, int y) const
{
    // Not scanLine(): it would move the pixels, under the engine, if anyone shared the image.
    return const_cast<uchar*>(mask_.constScanLine(y - mask_.offset().y())) + (x - mask_.offset().x());
}

void PixelState::saveStatuses(const QImage& statuses)
{
    maskSaved_ = true;
    const QRect rect = area() & statuses.rect();
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        const uchar* status = statuses.constScanLine(y) + rect.left();
        uchar* saved = rowAt(rect.left(), y);
        for (int x = 0; x < rect.width(); ++x) {
            if (saved[x] != 0)
                saved[x] = status[x] & PxStClasses;
        }
    }
}
