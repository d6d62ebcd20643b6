#include "image/IdatBands.h"

#include "image/ImageError.h"

#include <QIODevice>
#include <QtEndian>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace {

constexpr int chunkHeadBytes = 8; // the length and the type
constexpr int chunkCrcBytes = 4;
constexpr char idatType[] = "IDAT";
constexpr int maxWindowBits = 15;
/// Even the smallest stream has a window of 512 bytes: zlib takes no less.
constexpr int minWindowBits = 9;
/// deflate needs this much beyond the data in its window to see all of it.
constexpr qint64 deflateLookahead = 262;

void* allocate(void*, uInt items, uInt size)
{
    return ::operator new(std::size_t(items) * size, std::nothrow);
}

void release(void*, void* block)
{
    ::operator delete(block);
}

/// Throws for a failed call of zlib.
void require(int status)
{
    if (status == Z_MEM_ERROR)
        throw std::bad_alloc();
    if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR)
        throw ImageError("The PNG's pixels cannot be compressed");
}

} // namespace

std::array<unsigned char, 2> zlibHeader(const DeflateSettings& settings)
{
    // What zlib itself would begin the stream with: the window, and a hint of the effort.
    constexpr int defaultLevel = 6;
    const int level = settings.level == Z_DEFAULT_COMPRESSION ? defaultLevel : settings.level;
    const unsigned effort = settings.strategy >= Z_HUFFMAN_ONLY || level < 2 ? 0
                            : level < defaultLevel                           ? 1
                            : level == defaultLevel                          ? 2
                                                                             : 3;
    unsigned header = (Z_DEFLATED + ((unsigned(settings.windowBits) - 8) << 4)) << 8 | effort << 6;
    header += 31 - header % 31;
    return {static_cast<unsigned char>(header >> 8), static_cast<unsigned char>(header)};
}

DeflateSettings pngDeflateSettings(int strategy, qint64 bytes)
{
    constexpr int defaultMemLevel = 8;
    int windowBits = maxWindowBits;
    // As libpng does: a window no larger than the data needs.
    while (windowBits > minWindowBits && bytes + deflateLookahead <= qint64(1) << (windowBits - 1))
        --windowBits;
    return {Z_DEFAULT_COMPRESSION, strategy, windowBits, defaultMemLevel};
}

struct IdatBand::Stream {
    Stream() = default;
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;
    ~Stream()
    {
        if (started)
            deflateEnd(&z);
    }

    z_stream z{};
    bool started = false;
};

IdatBand::IdatBand(const DeflateSettings& settings, bool first, std::span<const unsigned char> dictionary,
                   qint64 expectedBytes)
    : stream_(std::make_unique<Stream>()), adler_(adler32(0, nullptr, 0))
{
    z_stream& z = stream_->z;
    z.zalloc = allocate;
    z.zfree = release;
    // Raw deflate: the stream's header and checksum are written once, for all bands.
    require(deflateInit2(&z, settings.level, Z_DEFLATED, -settings.windowBits, settings.memLevel,
                         settings.strategy));
    stream_->started = true;
    if (!dictionary.empty())
        require(deflateSetDictionary(&z, dictionary.data(), uInt(dictionary.size())));

    // Photographs pack to about half; the buffer grows for what packs less.
    bytes_.resize(std::size_t(std::clamp<qint64>(expectedBytes / 2, 1 << 12, 4 * idatChunkBytes)));
    openChunk();
    if (first) {
        const std::array<unsigned char, 2> header = zlibHeader(settings);
        std::memcpy(bytes_.data() + used_, header.data(), header.size());
        used_ += qsizetype(header.size());
    }
}

IdatBand::~IdatBand() = default;

void IdatBand::add(std::span<const unsigned char> data)
{
    adler_ = adler32_z(adler_, data.data(), data.size());
    length_ += qint64(data.size());
    // zlib counts its input in 32 bits.
    constexpr std::size_t mostAtOnce = std::size_t(1) << 30;
    while (!data.empty()) {
        const std::size_t piece = std::min(data.size(), mostAtOnce);
        stream_->z.next_in = const_cast<unsigned char*>(data.data());
        stream_->z.avail_in = uInt(piece);
        deflateAll(Z_NO_FLUSH);
        data = data.subspan(piece);
    }
}

void IdatBand::finish(bool last)
{
    stream_->z.avail_in = 0;
    deflateAll(last ? Z_FINISH : Z_SYNC_FLUSH);
    if (!last)
        closeChunk();
    // A band that waits for its turn keeps only its bytes.
    stream_.reset();
}

void IdatBand::deflateAll(int flush)
{
    z_stream& z = stream_->z;
    for (;;) {
        if (used_ == openChunk_ + chunkHeadBytes + idatChunkBytes) {
            closeChunk();
            openChunk();
        }
        reserve(1);
        const qsizetype room =
            std::min(qsizetype(bytes_.size()), openChunk_ + chunkHeadBytes + idatChunkBytes) - used_;
        z.next_out = bytes_.data() + used_;
        z.avail_out = uInt(room);
        const int status = deflate(&z, flush);
        require(status);
        used_ += room - qsizetype(z.avail_out);
        // A flush is done when zlib leaves room unused; the rest when all the input is in.
        if (flush == Z_FINISH ? status == Z_STREAM_END
                              : z.avail_in == 0 && (flush == Z_NO_FLUSH || z.avail_out != 0))
            return;
    }
}

void IdatBand::reserve(qsizetype bytes)
{
    if (qsizetype(bytes_.size()) < used_ + bytes)
        bytes_.resize(std::max(2 * bytes_.size(), std::size_t(used_ + bytes)));
}

void IdatBand::openChunk()
{
    reserve(chunkHeadBytes + 1);
    openChunk_ = used_;
    std::memcpy(bytes_.data() + openChunk_ + 4, idatType, 4);
    used_ += chunkHeadBytes;
}

void IdatBand::closeChunk()
{
    reserve(chunkCrcBytes);
    unsigned char* chunk = bytes_.data() + openChunk_;
    const qsizetype dataBytes = used_ - openChunk_ - chunkHeadBytes;
    qToBigEndian(quint32(dataBytes), chunk);
    // The checksum covers the type and the data.
    qToBigEndian(quint32(crc32_z(0, chunk + 4, std::size_t(4 + dataBytes))), bytes_.data() + used_);
    used_ += chunkCrcBytes;
}

void IdatBand::end(unsigned long streamAdler)
{
    reserve(4);
    qToBigEndian(quint32(streamAdler), bytes_.data() + used_);
    used_ += 4;
    closeChunk();
}

void IdatJoin::write(IdatBand& band, bool last, QIODevice& device)
{
    adler_ = started_ ? adler32_combine(adler_, band.adler(), z_off_t(band.length())) : band.adler();
    started_ = true;
    if (last)
        band.end(adler_);
    writeAll(device, {band.bytes_.data(), std::size_t(band.used_)});
}

void writeAll(QIODevice& device, std::span<const unsigned char> bytes)
{
    if (device.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size())) !=
        qint64(bytes.size()))
        throw ImageError("The PNG data cannot be written");
}
