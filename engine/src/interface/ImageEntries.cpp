// The entry points that work on images without a session.

#include "classification/ImageQuality.h"
#include "interface/EntryGuard.h"
#include "interface/Records.h"
#include "morphology/medianScale.h"
#include "utility/PxInProgress.h"

#include <algorithm>
#include <cstdint>
#include <memory>

using namespace pellux;
using morphology::ScaledPixel;

namespace {

using Scaler = void (*)(Array2<ScaledPixel> destination, Array2<ScaledPixel> source);

/// Null for a reduction that none of them makes, and for a source that does not hold one whole block of it:
/// that is an impossible image, not a fault.
Scaler chooseScaler(const PxImage& destination, const PxImage& source)
{
    // From here on neither side of the destination exceeds the source's, so the ratios below are
    // at least 1.
    if (!contains(boundsOf(source), boundsOf(destination)))
        return nullptr;
    // Rounds up, so any reduction at all counts as 2 or more: 100 to 99 gives (100 + 99 - 1) / 99
    // = 2. It divides by the destination's size, which the caller must have validated.
    const auto ratio = [](int from, int to) { return (from + to - 1) / to; };
    const auto ifItHoldsABlock = [&](int octaves, Scaler scaler) {
        const int side = 1 << octaves;
        // Two octaves need a block of 4 by 4, so a 3 by 3 source reduced to 1 by 1, with ratio 3,
        // is turned down here.
        return source.height >= side && source.width >= side ? scaler : nullptr;
    };
    // The larger of the two ratios decides, so one scaler serves both directions.
    switch (std::max(ratio(source.height, destination.height), ratio(source.width, destination.width))) {
    case 1:
        return morphology::medianScaleImage<0>;
    case 2:
        return ifItHoldsABlock(1, morphology::medianScaleImage<1>);
    // A destination size that was rounded up lowers the ratio: 9 pixels in blocks of 4 make 3, and
    // 9 to 3 gives 3, not 4. Likewise 49 in blocks of 8 make 7, which gives 7.
    case 3:
    case 4:
        return ifItHoldsABlock(2, morphology::medianScaleImage2Oct);
    case 7:
    case 8:
        return ifItHoldsABlock(3, morphology::medianScaleImage3Oct);
    default:
        return nullptr;
    }
}

} // namespace

PxImage* PxNewStatusImage(PxContext* context, int width, int height, int rowBytes, int pixelType,
                          const void* pixels)
{
    const PxImage picture = imageRecord(width, height, rowBytes, pixelType, pixels);
    // Without alpha the pixels are not read, so only the size has to be valid and the pixel
    // pointer may be null.
    const bool isUsable = PxInImage::hasAlpha(pixelType) ? isValid(picture) : isValidSize(width, height);
    if (CheckContext(context) != PxOk || !isUsable)
        return nullptr;
    // A failure leaves the context as it was, so it is not faulted.
    const PxStatus result = guarded(nullptr, [&] {
        // If this throws, the vector is unchanged and the new image is freed, so no half-made
        // handle remains.
        context->images.push_back(std::make_unique<PxInImage>(*context, picture));
        return PxOk;
    });
    // The context keeps ownership; the caller gets a bare handle that is good until
    // PxDeleteStatusImage or the end of the context.
    return result == PxOk ? context->images.back().get() : nullptr;
}

PxStatus PxDeleteStatusImage(PxImage* image)
{
    if (!PxInImage::isLive(image))
        return PxBadStatusImage;
    // Also in a faulted context: giving back memory reads nothing that the fault may have spoilt.
    auto& status = static_cast<PxInImage&>(*image);
    // Destroys the object behind both `status` and `image`, so neither may be used after it.
    status.context().deleteImage(status);
    return PxOk;
}

PxStatus PxScaleImage(int dstWidth, int dstHeight, int dstRowBytes, int dstPixelType, void* dstPixels,
                      int srcWidth, int srcHeight, int srcRowBytes, int srcPixelType, const void* srcPixels,
                      PxProgressCallback callback, void* userData)
{
    const PxImage destination = imageRecord(dstWidth, dstHeight, dstRowBytes, dstPixelType, dstPixels);
    const PxImage source = imageRecord(srcWidth, srcHeight, srcRowBytes, srcPixelType, srcPixels);
    // Has to come before chooseScaler, which divides by the destination's sides.
    if (dstPixelType != PxPixelColour8 || srcPixelType != PxPixelColour8 || !isValid(destination) ||
        !isValid(source))
        return PxRefused;
    const Scaler scale = chooseScaler(destination, source);
    if (!scale)
        return PxRefused;
    return guarded(nullptr, [&] {
        const PxInProgress sink(callback, userData, "Scale Image", false);
        scale(arrayOver<ScaledPixel>(destination), arrayOver<ScaledPixel>(source));
        return PxOk;
    });
}

PxStatus PxImageQuality(std::uint8_t* quality, const PxImage* image, PxProgressCallback callback,
                        void* userData)
{
    return guarded(nullptr, [&] {
        const PxInProgress sink(callback, userData, "Image Quality", false);
        if (!quality || !image)
            return PxRefused;
        // Built afresh as 8-bit colour: the pixel type in the caller's record is not consulted,
        // and the row size and data are taken on that footing.
        const PxImage picture =
            imageRecord(image->width, image->height, image->rowBytes, PxPixelColour8, image->data);
        if (!isValid(picture))
            return PxRefused;
        // Turns the estimate round: 0 is reported as 3, and 3 as 0. `quality` is written last, so
        // a refused or failed call leaves it alone.
        constexpr int highestGrade = 3;
        *quality = static_cast<std::uint8_t>(
            highestGrade - classification::estimateImageQuality(arrayOver<Colour8>(picture)));
        return PxOk;
    });
}
