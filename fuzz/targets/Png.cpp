// The reader of 8-bit and 16-bit PNG files, and the one of those that our writer packs in independent bands,
// which must give the plain reader's pixels whenever it takes a file.

#include "image/BandedPngReader.h"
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

/// The picture as libpng alone reads it: without the chunk that tells of bands, which our reader then
/// leaves alone.
template <class Image>
std::optional<Image> readPlainly(QByteArray png, const BandedPng& banded)
{
    constexpr qsizetype countAt = 8 + 8 + 13 + 4;
    png.remove(countAt, 8 + pngBandCountBytes + 4);
    fuzz::InputFile file(png);
    try {
        PngReader reader(file);
        if (reader.size() != QSize(int(banded.width), int(banded.height)))
            return std::nullopt;
        if constexpr (std::is_same_v<Image, gil::bgra16_image_t>) {
            return reader.read16();
        } else {
            Image pixels(reader.size().width(), reader.size().height());
            reader.read8(gil::view(pixels));
            return pixels;
        }
    } catch (const ImageError&) {
        return std::nullopt;
    }
}

template <class Image>
void compareWithPlainReader(const QByteArray& png, const BandedPng& banded)
{
    fuzz::InputFile file(png);
    Image pixels(banded.width, banded.height);
    if (!readBandedPng(file, banded, gil::view(pixels), 1))
        return;
    fuzz::require(file.pos() == banded.start + banded.end, "the reader in bands ends after the file");
    const std::optional<Image> plain = readPlainly<Image>(png, banded);
    fuzz::require(plain && gil::equal_pixels(gil::const_view(*plain), gil::const_view(pixels)),
                  "the reader in bands gives the plain reader's pixels");
    // Helpers side by side read bands out of the file's order, each such as a look-ahead.
    fuzz::InputFile again(png);
    Image shared(banded.width, banded.height);
    fuzz::require(readBandedPng(again, banded, gil::view(shared), 3) &&
                      again.pos() == banded.start + banded.end &&
                      gil::equal_pixels(gil::const_view(shared), gil::const_view(pixels)),
                  "helpers side by side read what one reads");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray png = withRightChecksums(fuzz::bytesOf(data, size));
    fuzz::readPicture<PngReader>(png);
    fuzz::InputFile file(png);
    const std::optional<BandedPng> banded = findBandedPng(file);
    // Pictures as large as the pixel limit allows are read by `readPicture`; these are read twice more.
    constexpr qint64 mostPixels = qint64(1) << 20;
    if (banded && qint64(banded->width) * banded->height <= mostPixels) {
        if (banded->bitDepth == 8)
            compareWithPlainReader<gil::bgra8_image_t>(png, *banded);
        else
            compareWithPlainReader<gil::bgra16_image_t>(png, *banded);
    }
    return 0;
}
