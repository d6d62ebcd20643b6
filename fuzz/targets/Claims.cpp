// The checks that weigh a file's stored data against the picture that its header claims, before the toolkit
// reads it, and the reading of whether the file ends before its picture.

#include "image/FileEnds.h"
#include "image/ImageError.h"
#include "image/ImageLimits.h"
#include "support/Input.h"
#include "support/Require.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes = fuzz::bytesOf(data, size);
    // The toolkit names no format for a TGA that has lost its end.
    for (const char* format :
         {"png", "tiff", "jpeg", "bmp", "gif", "xbm", "webp", "ppm", "ico", "tga", "xpm", ""}) {
        fuzz::InputFile file(bytes);
        try {
            requireStoredData(file, format);
        } catch (const ImageError&) {
        }
        fuzz::require(file.pos() == 0, "the check leaves the device where it was");
        endsBeforeItsPicture(file, format);
        fuzz::require(file.pos() == 0, "the reading of the end leaves the device where it was");
    }
    return 0;
}
