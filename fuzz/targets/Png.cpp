// The reader of 8-bit and 16-bit PNG files.

#include "image/PngCodec.h"
#include "support/DeepReader.h"

#include <QtEndian>
#include <zlib.h>

namespace {

/// Otherwise nearly every mutation would be turned away at the first checksum.
QByteArray withRightChecksums(QByteArray png)
{
    constexpr qsizetype signatureBytes = 8;
    constexpr qsizetype field = 4; // A chunk is its length, its type, the content and the checksum.

    for (qsizetype chunk = signatureBytes; chunk + field <= png.size();) {
        const qsizetype checked = field + qFromBigEndian<quint32>(png.constData() + chunk);
        const qsizetype checksumAt = chunk + field + checked;
        if (checksumAt + field > png.size())
            break;
        const auto* type = reinterpret_cast<const Bytef*>(png.constData() + chunk + field);
        const auto checksum = quint32(crc32_z(0, type, checked));
        qToBigEndian(checksum, png.data() + checksumAt);
        chunk = checksumAt + field;
    }
    return png;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::readPicture<PngReader>(withRightChecksums(fuzz::bytesOf(data, size)));
    return 0;
}
