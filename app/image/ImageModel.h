#pragma once

#include <QImage>

/// What a source image needs of the document that holds it. The document model installs itself;
/// until then images work at full size and there are no masks.
class ImageModel {
public:
    virtual ~ImageModel();

    static ImageModel& installed();
    /// Null restores the default. A model that is destroyed uninstalls itself.
    static void install(ImageModel* model);

    /// The divisor of the working copy; 1 is full size.
    virtual int resolution() const { return 1; }
    /// One status byte for each working pixel, or a null image.
    virtual QImage statusImage() const { return {}; }
    /// Emits the model's `cutoutChanged` with its cut-out.
    virtual void announceCutout() {}
};
