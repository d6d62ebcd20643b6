// The reader of 8-bit and 16-bit TIFF files.

#include "image/TiffCodec.h"
#include "support/DeepReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::readPicture<TiffReader>(fuzz::bytesOf(data, size));
    return 0;
}
