// The sections of a JPEG file, with the EXIF block among them, and the check of its frame against its data.

#include "image/ImageError.h"
#include "image/ImageLimits.h"
#include "image/jpeg/JpegHeaders.h"
#include "support/Input.h"
#include "support/Require.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace jpegmeta;

    fuzz::InputFile file(fuzz::bytesOf(data, size));
    try {
        requireStoredData(file, "jpeg");
    } catch (const ImageError&) {
    }
    fuzz::require(file.pos() == 0, "the check leaves the device where it was");
    if (const std::optional<JpegHeaders> headers = readSections(file, ReadMetadata | ReadImage)) {
        const int orientation = headers->info.orientation;
        fuzz::require(orientation >= 0 && orientation <= lastOrientation, "the orientation is a known one");
    }
    return 0;
}
