#include "image/BandedPngReader.h"

#include "image/ImageBounds.h"
#include "image/LookAhead.h"
#include "image/OrderedBands.h"

#include <QIODevice>
#include <QtEndian>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <optional>
#include <span>

namespace {

constexpr qint64 signatureBytes = 8;
constexpr qint64 chunkHeadBytes = 8; // the length and the type
constexpr qint64 checksumBytes = 4;
constexpr qint64 headerDataBytes = 13;
constexpr qint64 zlibHeaderBytes = 2;
constexpr qint64 adlerBytes = 4;
constexpr int rgbaColourType = 6;
/// libpng refuses a side longer than this unless told otherwise.
constexpr quint32 longestSide = 1'000'000;
/// No chunk is longer.
constexpr quint32 longestChunk = 0x7FFF'FFFF;

enum Filter : unsigned char { None, Sub, Up, Average, Paeth };

/// Whatever shows that the file is not one that our writer made in bands: the plain reader takes it.
struct NotBanded {};

void require(bool condition)
{
    if (!condition)
        throw NotBanded();
}

bool isChunkOfType(std::span<const unsigned char> head, const char* type)
{
    return std::memcmp(head.data() + 4, type, 4) == 0;
}

quint32 checksumOf(std::span<const unsigned char> typeAndData)
{
    return quint32(crc32_z(0, typeAndData.data(), typeAndData.size()));
}

/// Reads a whole chunk of the given type at the device's position, and answers its data, when its checksum
/// is sound and it is no longer than `mostBytes`. Room is taken only for a chunk that the file can hold.
std::vector<unsigned char> readChunk(QIODevice& device, const char* type, qint64 mostBytes)
{
    std::array<unsigned char, chunkHeadBytes> head{};
    require(device.read(reinterpret_cast<char*>(head.data()), chunkHeadBytes) == chunkHeadBytes);
    const auto length = qFromBigEndian<quint32>(head.data());
    const auto rest = qint64(length) + checksumBytes;
    require(isChunkOfType(head, type) && length <= mostBytes && rest <= device.size() - device.pos());
    std::vector<unsigned char> chunk(4 + std::size_t(length) + checksumBytes);
    std::memcpy(chunk.data(), head.data() + 4, 4);
    require(device.read(reinterpret_cast<char*>(chunk.data() + 4), rest) == rest);
    const std::span<const unsigned char> checked(chunk.data(), 4 + std::size_t(length));
    require(checksumOf(checked) == qFromBigEndian<quint32>(chunk.data() + checked.size()));
    return {chunk.begin() + 4, chunk.begin() + 4 + std::ptrdiff_t(length)};
}

/// The window of the zlib stream that begins with these bytes, as the stream's own inflation would take
/// it: deflate, without a dictionary.
int windowBitsOf(std::span<const unsigned char> header)
{
    constexpr int deflated = 8;
    constexpr int mostWindowCode = 7;
    constexpr unsigned presetDictionary = 0x20;
    const unsigned method = header[0] & 0x0F;
    const unsigned window = header[0] >> 4;
    require(method == deflated && window <= mostWindowCode && (header[0] * 256u + header[1]) % 31 == 0 &&
            !(header[1] & presetDictionary));
    return int(window) + 8;
}

std::optional<BandedPng> find(QIODevice& device)
{
    BandedPng png;
    png.start = device.pos();
    const qint64 fileEnd = device.size();

    char signature[signatureBytes];
    require(device.read(signature, signatureBytes) == signatureBytes &&
            QByteArrayView(signature, signatureBytes) == "\x89PNG\r\n\x1a\n");
    const std::vector<unsigned char> header = readChunk(device, "IHDR", headerDataBytes);
    require(header.size() == std::size_t(headerDataBytes));
    png.width = qFromBigEndian<quint32>(header.data());
    png.height = qFromBigEndian<quint32>(header.data() + 4);
    png.bitDepth = header[8];
    require((png.bitDepth == 8 || png.bitDepth == 16) && header[9] == rgbaColourType && header[10] == 0 &&
            header[11] == 0 && header[12] == 0);
    require(png.width <= longestSide && png.height <= longestSide && isReadableSize(png.width, png.height));
    const std::optional<quint32> count =
        readPngBandCount(readChunk(device, pngBandCountType, pngBandCountBytes));
    require(count.has_value());

    // The pixels: their chunks' heads only, but for the zlib header at the start of the first.
    png.firstChunk = device.pos() - png.start;
    std::array<unsigned char, chunkHeadBytes> head{};
    for (qint64 at = device.pos();; at += chunkHeadBytes + png.chunkLengths.back() + checksumBytes) {
        require(device.seek(at) &&
                device.read(reinterpret_cast<char*>(head.data()), chunkHeadBytes) == chunkHeadBytes);
        if (!isChunkOfType(head, "IDAT"))
            break;
        const auto length = qFromBigEndian<quint32>(head.data());
        require(length <= longestChunk && at + chunkHeadBytes + length + checksumBytes <= fileEnd);
        if (png.chunkStarts.empty()) {
            std::array<unsigned char, zlibHeaderBytes> zlib{};
            require(length >= zlibHeaderBytes &&
                    device.read(reinterpret_cast<char*>(zlib.data()), zlibHeaderBytes) == zlibHeaderBytes);
            png.windowBits = windowBitsOf(zlib);
        }
        png.chunkStarts.push_back(quint64(at - png.start - png.firstChunk));
        png.chunkLengths.push_back(length);
    }
    require(!png.chunkStarts.empty());
    // As the plain reader refuses it: a picture is allocated only where its data can hold it.
    qint64 stored = 0;
    for (const quint32 length : png.chunkLengths)
        stored += length;
    const qint64 filtered = qint64(png.height) * (1 + qint64(png.width) * png.bitDepth / 2);
    require(canHold(stored, mostDeflateExpansion, filtered));

    const qint64 indexAt = png.start + png.firstChunk + qint64(png.chunkStarts.back()) + chunkHeadBytes +
                           png.chunkLengths.back() + checksumBytes;
    require(device.seek(indexAt));
    std::optional<std::vector<PngBand>> bands =
        readPngBandIndex(readChunk(device, pngBandIndexType, qint64(*count) * pngBandEntryBytes), *count,
                         png.height, png.chunkStarts);
    require(bands.has_value());
    png.bands = std::move(*bands);
    require(readChunk(device, "IEND", 0).empty());
    png.end = device.pos() - png.start;
    return png;
}

void* allocate(void*, uInt items, uInt size)
{
    return ::operator new(std::size_t(items) * size, std::nothrow);
}

void release(void*, void* block)
{
    ::operator delete(block);
}

/// One band's raw deflate, fed from the data of its chunks in turn.
class BandInflation {
public:
    BandInflation(int windowBits, std::vector<std::span<const unsigned char>> pieces)
        : pieces_(std::move(pieces))
    {
        z_.zalloc = allocate;
        z_.zfree = release;
        const int status = inflateInit2(&z_, -windowBits);
        if (status == Z_MEM_ERROR)
            throw std::bad_alloc();
        require(status == Z_OK);
        started_ = true;
    }
    BandInflation(const BandInflation&) = delete;
    BandInflation& operator=(const BandInflation&) = delete;
    ~BandInflation()
    {
        if (started_)
            inflateEnd(&z_);
    }

    /// Fills `out` wholly, or the band has too little. Stops at the ends of blocks, so that a band that ends
    /// with its rows is seen to end between blocks.
    void fill(std::span<unsigned char> out)
    {
        z_.next_out = out.data();
        z_.avail_out = uInt(out.size());
        while (z_.avail_out > 0) {
            require(!ended_ && feed());
            const int status = inflate(&z_, Z_BLOCK);
            if (status == Z_MEM_ERROR)
                throw std::bad_alloc();
            require(status == Z_OK || status == Z_STREAM_END || status == Z_BUF_ERROR);
            ended_ = status == Z_STREAM_END;
        }
    }

    /// Goes through what is left after the rows, block by block, and answers whether the band ends as a band
    /// in the middle does: at a byte boundary after a block that is not the last, with nothing more to
    /// inflate. Answers the bytes after the deflate data for the last band, which must have ended it.
    bool endsBetweenBlocks()
    {
        // Waiting for the next block's type, with no bit of the last byte left over.
        constexpr int betweenBlocks = 128;
        // A call may only end the block whose end it holds already; two in a row that take nothing go
        // nowhere.
        constexpr int mostIdleCalls = 2;
        std::array<unsigned char, 1> none{};
        for (int idle = 0; !ended_ && feed();) {
            z_.next_out = none.data();
            z_.avail_out = 1;
            const uInt left = z_.avail_in;
            const int status = inflate(&z_, Z_BLOCK);
            if (status == Z_MEM_ERROR)
                throw std::bad_alloc();
            // Any byte more is a row too many.
            require((status == Z_OK || status == Z_STREAM_END) && z_.avail_out == 1);
            ended_ = status == Z_STREAM_END;
            idle = z_.avail_in < left ? 0 : idle + 1;
            require(idle < mostIdleCalls || ended_);
        }
        return !ended_ && z_.data_type == betweenBlocks;
    }

    /// The bytes after the end of the deflate data, which must have come.
    std::vector<unsigned char> rest()
    {
        require(ended_);
        std::vector<unsigned char> left(z_.next_in, z_.next_in + z_.avail_in);
        for (; next_ < pieces_.size(); ++next_)
            left.insert(left.end(), pieces_[next_].begin(), pieces_[next_].end());
        return left;
    }

private:
    /// Whether there is input.
    bool feed()
    {
        while (z_.avail_in == 0 && next_ < pieces_.size()) {
            z_.next_in = const_cast<unsigned char*>(pieces_[next_].data());
            z_.avail_in = uInt(pieces_[next_].size());
            ++next_;
        }
        return z_.avail_in > 0;
    }

    z_stream z_{};
    bool started_ = false;
    bool ended_ = false;
    std::vector<std::span<const unsigned char>> pieces_;
    std::size_t next_ = 0;
};

unsigned char paethOf(int left, int above, int aboveLeft)
{
    const int estimate = left + above - aboveLeft;
    const int toLeft = std::abs(estimate - left);
    const int toAbove = std::abs(estimate - above);
    const int toAboveLeft = std::abs(estimate - aboveLeft);
    if (toLeft <= toAbove && toLeft <= toAboveLeft)
        return static_cast<unsigned char>(left);
    return static_cast<unsigned char>(toAbove <= toAboveLeft ? above : aboveLeft);
}

/// Undoes the filter of `row` in place, against the row `above` as it was before filtering.
void unfilter(unsigned char filter, std::span<unsigned char> row, std::span<const unsigned char> above,
              std::size_t pixelBytes)
{
    const std::size_t bytes = row.size();
    switch (filter) {
    case None:
        return;
    case Sub:
        for (std::size_t at = pixelBytes; at < bytes; ++at)
            row[at] = static_cast<unsigned char>(row[at] + row[at - pixelBytes]);
        return;
    case Up:
        for (std::size_t at = 0; at < bytes; ++at)
            row[at] = static_cast<unsigned char>(row[at] + above[at]);
        return;
    case Average:
        for (std::size_t at = 0; at < bytes; ++at) {
            const int left = at >= pixelBytes ? row[at - pixelBytes] : 0;
            row[at] = static_cast<unsigned char>(row[at] + (left + above[at]) / 2);
        }
        return;
    case Paeth:
        for (std::size_t at = 0; at < bytes; ++at) {
            const bool first = at < pixelBytes;
            row[at] =
                static_cast<unsigned char>(row[at] + paethOf(first ? 0 : row[at - pixelBytes], above[at],
                                                             first ? 0 : above[at - pixelBytes]));
        }
        return;
    default:
        throw NotBanded();
    }
}

/// A row of the file, red first and with the most significant byte first, as our pixels.
void store(std::span<const unsigned char> row, gil::bgra8_pixel_t* pixels)
{
    for (std::size_t x = 0; x < row.size() / 4; ++x) {
        const unsigned char* rgba = row.data() + 4 * x;
        pixels[x] = gil::bgra8_pixel_t(rgba[2], rgba[1], rgba[0], rgba[3]);
    }
}

void store(std::span<const unsigned char> row, gil::bgra16_pixel_t* pixels)
{
    for (std::size_t x = 0; x < row.size() / 8; ++x) {
        const unsigned char* rgba = row.data() + 8 * x;
        const auto sample = [&](int index) { return qFromBigEndian<quint16>(rgba + 2 * index); };
        pixels[x] = gil::bgra16_pixel_t(sample(2), sample(1), sample(0), sample(3));
    }
}

/// What a band leaves for the joining: the checksum of its filtered rows, and after the last the stream's.
struct InflatedBand {
    unsigned long adler = 0;
    qint64 length = 0;
    quint32 streamAdler = 0;
};

template <class View>
class BandReading {
public:
    BandReading(QIODevice& device, const BandedPng& png, const View& view)
        : device_(device), png_(png), view_(view), pixelBytes_(png.bitDepth / 2),
          rowBytes_(std::size_t(png.width) * pixelBytes_)
    {
        // The first chunk of each band, and one past the last.
        for (const PngBand& band : png.bands)
            firstChunks_.push_back(
                std::size_t(std::ranges::lower_bound(png.chunkStarts, band.start) - png.chunkStarts.begin()));
        firstChunks_.push_back(png.chunkStarts.size());
    }

    int count() const { return int(png_.bands.size()); }

    InflatedBand inflateBand(int band) const
    {
        const std::size_t firstChunk = firstChunks_[std::size_t(band)];
        const std::size_t endChunk = firstChunks_[std::size_t(band) + 1];
        const quint32 top = png_.bands[std::size_t(band)].firstRow;
        const quint32 bottom = std::size_t(band) + 1 < png_.bands.size()
                                   ? png_.bands[std::size_t(band) + 1].firstRow
                                   : png_.height;
        const std::uint64_t filtered = std::uint64_t(bottom - top) * (1 + rowBytes_);
        const std::vector<unsigned char> bytes = readBand(band, filtered);
        const quint64 from = png_.chunkStarts[firstChunk];

        std::vector<std::span<const unsigned char>> pieces;
        for (std::size_t chunk = firstChunk; chunk < endChunk; ++chunk) {
            const unsigned char* head = bytes.data() + (png_.chunkStarts[chunk] - from);
            const quint32 length = png_.chunkLengths[chunk];
            require(qFromBigEndian<quint32>(head) == length && std::memcmp(head + 4, "IDAT", 4) == 0);
            require(checksumOf({head + 4, std::size_t(4 + length)}) ==
                    qFromBigEndian<quint32>(head + 8 + length));
            const std::span<const unsigned char> data(head + chunkHeadBytes, length);
            pieces.push_back(chunk == 0 ? data.subspan(zlibHeaderBytes) : data);
        }

        BandInflation inflation(png_.windowBits, std::move(pieces));
        std::vector<unsigned char> row(1 + rowBytes_);
        std::vector<unsigned char> above(rowBytes_, 0);
        InflatedBand inflated{adler32(0, nullptr, 0), qint64(filtered), 0};
        for (quint32 y = top; y < bottom; ++y) {
            inflation.fill(row);
            inflated.adler = adler32_z(inflated.adler, row.data(), row.size());
            // The first row of a band after the first has nothing above it here.
            require(y > top || band == 0 || row[0] == None || row[0] == Sub);
            const std::span<unsigned char> samples(row.data() + 1, rowBytes_);
            unfilter(row[0], samples, above, pixelBytes_);
            store(samples, view_.row_begin(std::ptrdiff_t(y)));
            std::copy(samples.begin(), samples.end(), above.begin());
        }
        if (band + 1 < count()) {
            require(inflation.endsBetweenBlocks());
        } else {
            inflation.endsBetweenBlocks();
            const std::vector<unsigned char> rest = inflation.rest();
            require(rest.size() == std::size_t(adlerBytes));
            inflated.streamAdler = qFromBigEndian<quint32>(rest.data());
        }
        return inflated;
    }

private:
    /// The chunks of a band of `filtered` bytes of rows. The bands are read side by side, seldom quite in
    /// the order of the file: one that comes before a band before it is read as a look-ahead, and the device
    /// goes back to where the reading in order has got, so that its offset tells how far that is.
    std::vector<unsigned char> readBand(int band, std::uint64_t filtered) const
    {
        const std::size_t firstChunk = firstChunks_[std::size_t(band)];
        const std::size_t endChunk = firstChunks_[std::size_t(band) + 1];
        require(firstChunk < endChunk);
        const quint64 from = png_.chunkStarts[firstChunk];
        const quint64 to = endOf(band);
        // Packed rows are hardly larger than the rows: a band that claims more is no band of ours, and is not
        // read into memory.
        require(to - from <= filtered + filtered / 8 + 1024);
        std::vector<unsigned char> bytes(std::size_t(to - from));

        const std::lock_guard lock(deviceMutex_);
        const qint64 pixelsAt = png_.start + png_.firstChunk;
        {
            std::optional<LookAhead> ahead;
            if (band != nextInOrder_)
                ahead.emplace();
            require(device_.seek(pixelsAt + qint64(from)) &&
                    device_.read(reinterpret_cast<char*>(bytes.data()), qint64(bytes.size())) ==
                        qint64(bytes.size()));
            if (ahead)
                require(device_.seek(pixelsAt + qint64(inOrderEnd_)));
        }
        read_[std::size_t(band)] = true;
        const int nextBefore = nextInOrder_;
        while (nextInOrder_ < count() && read_[std::size_t(nextInOrder_)])
            ++nextInOrder_;
        if (nextInOrder_ != nextBefore) {
            inOrderEnd_ = endOf(nextInOrder_ - 1);
            // Past the bands that were read ahead.
            if (nextInOrder_ > band + 1)
                require(device_.seek(pixelsAt + qint64(inOrderEnd_)));
        }
        return bytes;
    }

    /// Where the chunks of a band end, from the first chunk.
    quint64 endOf(int band) const
    {
        const std::size_t last = firstChunks_[std::size_t(band) + 1] - 1;
        return png_.chunkStarts[last] + chunkHeadBytes + png_.chunkLengths[last] + checksumBytes;
    }

    QIODevice& device_;
    const BandedPng& png_;
    const View& view_;
    std::size_t pixelBytes_;
    std::size_t rowBytes_;
    std::vector<std::size_t> firstChunks_;
    mutable std::mutex deviceMutex_;
    /// Which bands have been read; the first that has not; where the bands before it end.
    mutable std::vector<bool> read_ = std::vector<bool>(png_.bands.size());
    mutable int nextInOrder_ = 0;
    mutable quint64 inOrderEnd_ = 0;
};

template <class View>
bool read(QIODevice& device, const BandedPng& png, const View& view, int helpers)
{
    constexpr int bitDepth = 8 * sizeof(typename gil::channel_type<View>::type);
    if (png.bitDepth != bitDepth || sizeOf(view) != QSize(int(png.width), int(png.height)))
        return false;
    const qint64 resume = device.pos();
    try {
        const BandReading reading(device, png, view);
        const int workers = helpers >= 0 ? helpers : processorCount();
        const int inFlight = std::clamp(2 * workers, 1, reading.count());
        std::vector<InflatedBand> inflated(static_cast<std::size_t>(inFlight));
        unsigned long adler = 0;
        // A helper that finds no room for its band leaves it to the others: a band inflated anew writes the
        // same rows, and its checksum is kept only once it is whole.
        runInOrder({reading.count(), inFlight,
                    [&](int band) { inflated[std::size_t(band % inFlight)] = reading.inflateBand(band); },
                    [&](int band) {
                        const InflatedBand& done = inflated[std::size_t(band % inFlight)];
                        adler =
                            band == 0 ? done.adler : adler32_combine(adler, done.adler, z_off_t(done.length));
                        if (band + 1 == reading.count())
                            require(adler == done.streamAdler);
                    },
                    true},
                   workers);
    } catch (const NotBanded&) {
        device.seek(resume);
        return false;
    }
    return device.seek(png.start + png.end);
}

} // namespace

std::optional<BandedPng> findBandedPng(QIODevice& device)
{
    const LookAhead lookAhead;
    const qint64 resume = device.pos();
    std::optional<BandedPng> png;
    if (!device.isSequential()) {
        try {
            png = find(device);
        } catch (const NotBanded&) {
        }
    }
    device.seek(resume);
    return png;
}

bool readBandedPng(QIODevice& device, const BandedPng& png, const gil::bgra8_view_t& view, int helpers)
{
    return read(device, png, view, helpers);
}

bool readBandedPng(QIODevice& device, const BandedPng& png, const gil::bgra16_view_t& view, int helpers)
{
    return read(device, png, view, helpers);
}

std::optional<QImage> readBandedImage(QIODevice& device)
{
    const std::optional<BandedPng> png = findBandedPng(device);
    if (!png || png->bitDepth != 8)
        return std::nullopt;
    QImage image(int(png->width), int(png->height), QImage::Format_ARGB32);
    if (image.isNull())
        return std::nullopt;
    auto* pixels = reinterpret_cast<gil::bgra8_pixel_t*>(image.bits());
    if (!readBandedPng(device, *png,
                       gil::interleaved_view(image.width(), image.height(), pixels, image.bytesPerLine())))
        return std::nullopt;
    return image;
}
