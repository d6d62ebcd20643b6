// The sections of a JPEG file, with the EXIF block among them.

#include "image/jpeg/JpegHeaders.h"
#include "support/Input.h"
#include "support/Require.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace jpegmeta;

    fuzz::InputFile file(fuzz::bytesOf(data, size));
    if (const std::optional<JpegHeaders> headers = readSections(file, ReadMetadata | ReadImage)) {
        const int orientation = headers->info.orientation;
        fuzz::require(orientation >= 0 && orientation <= lastOrientation, "the orientation is a known one");
    }
    return 0;
}
