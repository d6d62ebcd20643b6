#pragma once

#include <QtGlobal>

#include <array>
#include <cstddef>
#include <memory>
#include <span>
#include <vector>

class QIODevice;

// A PNG's pixels as one zlib stream that is compressed in bands side by side. Each band is raw deflate of
// its own, primed with the end of the data before it so that the file does not grow, and ends on a byte
// boundary with a sync flush so that the next band's blocks may follow it. Only the checksum of the whole
// is left to the joining, which combines it from the bands' own.

/// How the stream is compressed, as zlib's deflateInit2 takes it.
struct DeflateSettings {
    int level;
    int strategy;
    int windowBits;
    int memLevel;

    /// The most bytes before a band that its compression can refer to.
    qint64 window() const { return qint64(1) << windowBits; }
};

/// The settings of libpng for a stream of `bytes` filtered bytes, with the given strategy: its window
/// shrinks to fit a small picture.
DeflateSettings pngDeflateSettings(int strategy, qint64 bytes);

/// The two bytes that begin a zlib stream so compressed, without a dictionary.
std::array<unsigned char, 2> zlibHeader(const DeflateSettings& settings);

/// The most data bytes that a band puts in one IDAT chunk.
constexpr qsizetype idatChunkBytes = qsizetype(1) << 18;

/// One band's compressed bytes, in IDAT chunks. Lack of memory is `std::bad_alloc`, in zlib too, and any
/// other failure of zlib an `ImageError`.
class IdatBand {
public:
    /// The first band begins the stream; `dictionary` holds the end of the data before any other, as much
    /// of it as the window takes.
    IdatBand(const DeflateSettings& settings, bool first, std::span<const unsigned char> dictionary,
             qint64 expectedBytes);
    ~IdatBand();
    IdatBand(const IdatBand&) = delete;
    IdatBand& operator=(const IdatBand&) = delete;

    void add(std::span<const unsigned char> data);
    /// Ends the band: after a sync flush, or as the last band ends the deflate data. The last band leaves
    /// its final chunk open for the checksum that follows the data.
    void finish(bool last);

    /// Of the data added.
    unsigned long adler() const { return adler_; }
    qint64 length() const { return length_; }
    /// Of its chunks, once written.
    qsizetype size() const { return used_; }

private:
    friend class IdatJoin;

    void deflateAll(int flush);
    /// Makes room for so many more bytes.
    void reserve(qsizetype bytes);
    void openChunk();
    void closeChunk();
    /// Puts the checksum of the whole stream at the end of the data, and closes the chunk.
    void end(unsigned long streamAdler);

    struct Stream;
    std::unique_ptr<Stream> stream_;
    std::vector<unsigned char> bytes_;
    qsizetype used_ = 0;
    qsizetype openChunk_ = 0; ///< Where the length of the chunk being filled goes.
    unsigned long adler_;
    qint64 length_ = 0;
};

/// Writes the bands in order, and ends the stream with the checksum of all of them after the last.
class IdatJoin {
public:
    /// Throws `ImageError` where the device takes less than all.
    void write(IdatBand& band, bool last, QIODevice& device);

private:
    unsigned long adler_ = 0;
    bool started_ = false;
};

/// Writes all of `bytes`, or throws `ImageError`.
void writeAll(QIODevice& device, std::span<const unsigned char> bytes);
