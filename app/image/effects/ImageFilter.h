#pragma once

#include "image/effects/EffectImage.h"

#include <QList>
#include <QObject>

class IDrawer;

/// One effect: it works something out in `process`, and shows it through its drawers.
class ImageFilter : public QObject {
    Q_OBJECT

public:
    QList<IDrawer*> drawers() const { return drawers_; }
    /// The drawer stays the caller's.
    void addDrawer(IDrawer* drawer) { drawers_.append(drawer); }

    virtual void process() {}

public slots:
    void dirtySlot() { process(); }

private:
    QList<IDrawer*> drawers_;
};

/// Has `filter` process again whenever `image` is replaced.
inline void connectFilter(const EffectImage* image, const ImageFilter* filter)
{
    QObject::connect(image, &EffectImage::imageChanged, filter, &ImageFilter::dirtySlot);
}
