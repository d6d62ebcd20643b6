#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <optional>
#include <span>
#include <vector>

// Our writer may pack a PNG's pixels in bands that need nothing before them: each is raw deflate of its own
// without a dictionary, begins an IDAT chunk, and but for the last ends on a byte boundary after a sync
// flush. Two chunks that other readers skip tell our reader so, and it then inflates the bands side by side:
// one before the pixels with the number of bands, and one after them with where each band begins.

/// The chunk before the pixels: four bytes, the number of bands.
inline constexpr char pngBandCountType[] = "bdCT";
/// The chunk after the pixels: for each band its first row in four bytes, and in eight the distance from the
/// start of the first IDAT chunk to that of the band's first.
inline constexpr char pngBandIndexType[] = "bdIX";
inline constexpr qsizetype pngBandCountBytes = 4;
inline constexpr qsizetype pngBandEntryBytes = 12;

struct PngBand {
    quint32 firstRow = 0;
    quint64 start = 0;

    bool operator==(const PngBand&) const = default;
};

/// A whole chunk: its length, its type, the data and its checksum.
QByteArray pngChunk(const char* type, const QByteArray& data);
QByteArray pngBandCountChunk(int bands);
QByteArray pngBandIndexChunk(std::span<const PngBand> bands);

/// The number of bands that the data of a count chunk claims: nothing unless it has the size of one and
/// claims at least one band.
std::optional<quint32> readPngBandCount(std::span<const unsigned char> data);

/// The bands that the data of an index chunk tells, for a picture of `height` rows whose IDAT chunks begin
/// at `chunkStarts` from the first, which is at 0: nothing unless it holds `count` bands whose first rows
/// rise from 0 within the picture and which each begin at the start of one of the chunks, the first at the
/// first, in the order of their rows.
std::optional<std::vector<PngBand>> readPngBandIndex(std::span<const unsigned char> data, quint32 count,
                                                     quint32 height, std::span<const quint64> chunkStarts);
