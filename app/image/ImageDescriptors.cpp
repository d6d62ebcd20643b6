#include "image/ImageDescriptors.h"

#include <algorithm>

PxImage pxImageShape(const QImage& image)
{
    const auto shape = [&](PxPixelType type) {
        return PxImage{image.width(), image.height(), int(image.bytesPerLine()), type, nullptr};
    };
    switch (image.format()) {
    case QImage::Format_Indexed8:
        return shape(PxPixelByte);
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
        return shape(PxPixelColour8);
    default:
        return {};
    }
}

PxImage pxImageView(const QImage& image)
{
    PxImage view = pxImageShape(image);
    if (view.width > 0)
        view.data = const_cast<uchar*>(image.constBits());
    return view;
}

PxImage pxImageViewWritable(QImage& image)
{
    image.detach();
    return pxImageView(image);
}

PxSelection rawImageView(const QImage& image)
{
    const PxImage view = pxImageView(image);
    return {image.offset().x(), image.offset().y(), view.width, view.height,
            view.rowBytes,      view.pixelType,     view.data};
}

QImage qImageFromPxImage(const PxImage& image)
{
    if (image.pixelType != PxPixelByte && image.pixelType != PxPixelColour8)
        return {};
    return {static_cast<uchar*>(image.data), image.width, image.height, image.rowBytes,
            image.pixelType == PxPixelByte ? QImage::Format_Indexed8 : QImage::Format_ARGB32};
}

PxImage clonePxImage(const PxImage& image)
{
    const std::size_t bytes = std::size_t(image.rowBytes) * image.height;
    auto* pixels = new uchar[bytes];
    std::copy_n(static_cast<const uchar*>(image.data), bytes, pixels);

    PxImage clone = image;
    clone.data = pixels;
    return clone;
}
