/*
 * Builds and reads the two chunks that tell where a PNG's bands lie. The builders lay out their
 * numbers big-endian, as PNG does, and pngChunk() frames them. The readers take a chunk's data
 * without that frame and return nothing when it doesn't fit. The index is checked against the
 * count, which therefore has to be known first.
 */
#include "image/PngBandIndex.h"

#include <QtEndian>
#include <zlib.h>

#include <algorithm>

QByteArray pngChunk(const char* type, const QByteArray& data)
{
    QByteArray chunk(4, '\0');
    // The length counts the data alone: the count chunk says 4 but takes 4 + 4 + 4 + 4 = 16 bytes.
    qToBigEndian(quint32(data.size()), chunk.data());
    chunk += QByteArray(type, 4) + data;
    // The checksum covers the type and the data.
    const auto checksum = quint32(
        crc32_z(0, reinterpret_cast<const Bytef*>(chunk.constData() + 4), std::size_t(chunk.size() - 4)));
    QByteArray end(4, '\0');
    qToBigEndian(checksum, end.data());
    return chunk + end;
}

QByteArray pngBandCountChunk(int bands)
{
    QByteArray data(pngBandCountBytes, '\0');
    qToBigEndian(quint32(bands), data.data());
    return pngChunk(pngBandCountType, data);
}

QByteArray pngBandIndexChunk(std::span<const PngBand> bands)
{
    QByteArray data(qsizetype(bands.size()) * pngBandEntryBytes, '\0');
    char* entry = data.data();
    for (const PngBand& band : bands) {
        qToBigEndian(band.firstRow, entry);
        qToBigEndian(band.start, entry + 4);
        entry += pngBandEntryBytes;
    }
    return pngChunk(pngBandIndexType, data);
}

std::optional<quint32> readPngBandCount(std::span<const unsigned char> data)
{
    if (data.size() != std::size_t(pngBandCountBytes))
        return std::nullopt;
    const auto count = qFromBigEndian<quint32>(data.data());
    return count > 0 ? std::optional(count) : std::nullopt;
}

std::optional<std::vector<PngBand>> readPngBandIndex(std::span<const unsigned char> data, quint32 count,
                                                     quint32 height, std::span<const quint64> chunkStarts)
{
    // Checked before the vector is made, so a count that the data doesn't bear out allocates
    // nothing. Each band needs a row and a chunk of its own, hence both upper limits.
    if (count == 0 || data.size() != std::size_t(count) * pngBandEntryBytes || chunkStarts.empty() ||
        count > chunkStarts.size() || count > height)
        return std::nullopt;
    std::vector<PngBand> bands(count);
    for (quint32 index = 0; index < count; ++index) {
        const unsigned char* entry = data.data() + std::size_t(index) * pngBandEntryBytes;
        PngBand& band = bands[index];
        band.firstRow = qFromBigEndian<quint32>(entry);
        band.start = qFromBigEndian<quint64>(entry + 4);
        const bool first = index == 0;
        // Rows have to rise strictly: 0, 64, 64 is refused, since the second band would have no
        // rows.
        if (first ? band.firstRow != 0 || band.start != 0
                  : band.firstRow <= bands[index - 1].firstRow || band.firstRow >= height ||
                        band.start <= bands[index - 1].start)
            return std::nullopt;
        // The binary search relies on `chunkStarts` being in ascending order.
        if (!std::ranges::binary_search(chunkStarts, band.start))
            return std::nullopt;
    }
    return bands;
}
