#include "image/PngCodec.h"

#include "image/BandedPngReader.h"
#include "image/IdatBands.h"
#include "image/ImageBounds.h"
#include "image/ImageError.h"
#include "image/LookAhead.h"
#include "image/OrderedBands.h"
#include "image/PngBandIndex.h"
#include "image/StoredRows.h"

#include <QIODevice>
#include <QtEndian>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <bit>
#include <csetjmp>
#include <memory>
#include <new>
#include <span>
#include <vector>

namespace {

/// One read or write of libpng, with its failures turned into exceptions: `std::bad_alloc` where memory ran
/// out, within the library or in zlib below it, and `ImageError` for the rest.
class PngSession {
public:
    enum Direction { Reading, Writing };

    PngSession(QIODevice& device, Direction direction) : direction_(direction)
    {
        const auto create = direction == Reading ? png_create_read_struct_2 : png_create_write_struct_2;
        png = create(
            PNG_LIBPNG_VER_STRING, this, fail, [](png_structp, png_const_charp) {}, this, allocate, release);
        info = png_create_info_struct(png);
        if (!info) {
            destroy();
            throw std::bad_alloc();
        }
        if (direction == Reading)
            png_set_read_fn(png, &device, readBytes);
        else
            png_set_write_fn(png, &device, writeBytes, [](png_structp) {});
    }
    Q_DISABLE_COPY_MOVE(PngSession)
    ~PngSession() { destroy(); }

    /// libpng leaves a failed call by `longjmp`, so `calls` must hold nothing that has a destructor.
    template <class Calls>
    void run(const Calls& calls)
    {
        outOfMemory_ = false;
        if (setjmp(png_jmpbuf(png))) {
            if (outOfMemory_ && speaksOfLackOfMemory(message_.data()))
                throw std::bad_alloc();
            throw ImageError(message_.data());
        }
        calls();
    }

    /// Our pixels are blue first, with 16-bit channels in the processor's order.
    void useNativeLayout() const
    {
        png_set_bgr(png);
        if (std::endian::native == std::endian::little)
            png_set_swap(png);
    }

    png_structp png = nullptr;
    png_infop info = nullptr;

private:
    void destroy()
    {
        if (direction_ == Reading)
            png_destroy_read_struct(&png, &info, nullptr);
        else
            png_destroy_write_struct(&png, &info);
    }

    /// Whether a failure is for lack of memory, as libpng and zlib say it, such as "Out of memory" and "IDAT:
    /// insufficient memory". A failed allocation that the library got by without is not why a later step
    /// failed.
    static bool speaksOfLackOfMemory(const char* text)
    {
        const QByteArray words = QByteArray(text).toLower();
        return words.contains("out of memory") || words.contains("insufficient memory");
    }

    static void fail(png_structp png, png_const_charp text)
    {
        auto& message = static_cast<PngSession*>(png_get_error_ptr(png))->message_;
        qstrncpy(message.data(), text, message.size());
        png_longjmp(png, 1);
    }

    /// The library's memory comes from where ours does, so that it runs out where ours would. The library
    /// gets by without some of it; a failure that follows is for the lack where it says so.
    static png_voidp allocate(png_structp png, png_alloc_size_t size)
    {
        void* block = ::operator new(size, std::nothrow);
        if (!block)
            static_cast<PngSession*>(png_get_mem_ptr(png))->outOfMemory_ = true;
        return block;
    }

    static void release(png_structp, png_voidp block) { ::operator delete(block); }

    static QIODevice& deviceOf(png_structp png) { return *static_cast<QIODevice*>(png_get_io_ptr(png)); }

    static void readBytes(png_structp png, png_bytep bytes, std::size_t count)
    {
        if (deviceOf(png).read(reinterpret_cast<char*>(bytes), qint64(count)) != qint64(count))
            // Cut short, or damaged so that a chunk runs past the end: the file alone does not say which.
            png_error(png, "The PNG data runs past the end of the file");
    }

    static void writeBytes(png_structp png, png_bytep bytes, std::size_t count)
    {
        if (deviceOf(png).write(reinterpret_cast<const char*>(bytes), qint64(count)) != qint64(count))
            png_error(png, "The PNG data cannot be written");
    }

    Direction direction_;
    std::array<char, 128> message_{};
    bool outOfMemory_ = false;
};

/// The bytes of compressed pixels in the chunks of the PNG at `start`, as far as the device holds them. Seeks
/// over the chunks, and leaves the device where it was.
qint64 storedPixelBytes(QIODevice& device, qint64 start)
{
    constexpr qint64 signatureBytes = 8;
    constexpr qint64 headerBytes = 8; // the length and the type
    constexpr qint64 checksumBytes = 4;
    const LookAhead lookAhead;
    const qint64 resume = device.pos();
    const qint64 end = device.size();
    qint64 stored = 0;
    bool inPixels = false;
    for (qint64 chunk = start + signatureBytes; chunk + headerBytes <= end;) {
        char header[headerBytes];
        if (!device.seek(chunk) || device.read(header, headerBytes) != headerBytes)
            break;
        const qint64 length = qFromBigEndian<quint32>(header);
        const bool isPixels = QByteArrayView(header + 4, 4) == "IDAT";
        // The pixels are one run of chunks; the library reads no further.
        if (inPixels && !isPixels)
            break;
        inPixels = isPixels;
        if (isPixels)
            stored += std::min(length, end - chunk - headerBytes);
        chunk += headerBytes + length + checksumBytes;
    }
    device.seek(resume);
    return stored;
}

/// How a picture is cut into bands for writing.
struct BandPlan {
    BandPlan(qint64 width, qint64 height, int bytesPerSample, PngPacking packing, PngBands bands)
        : height(height), rowBytes(1 + width * 4 * bytesPerSample),
          settings(pngDeflateSettings(packing == PngPacking::Quick ? Z_RLE : Z_FILTERED, height * rowBytes)),
          rows(bands.rows > 0 ? bands.rows
                              : int(std::max<qint64>(1, std::min(bandBytes / rowBytes, height)))),
          count(int(std::max<qint64>(1, (height + rows - 1) / rows))),
          helpers(bands.helpers >= 0 ? bands.helpers : processorCount()),
          independent(bands.independent && packing == PngPacking::Quick)
    {}

    /// About as much as a helper packs between two looks for more work: large enough that what a band
    /// costs besides its rows does not count, small enough that the helpers end together.
    static constexpr qint64 bandBytes = qint64(1) << 20;

    qint64 height;
    qint64 rowBytes; ///< With the byte that names the row's filter.
    DeflateSettings settings;
    int rows;
    int count;
    int helpers;
    /// Each band packed without the data before it.
    bool independent;
};

/// Which rows libpng is given for a band, and where the band's own lie among them. libpng is given the
/// rows that end the data before the band, which prime the compression, and one more before them, so that
/// each row is filtered against the one above it as in a single pass. It is told of a picture of just the
/// rows it is given, since it writes out the last of its data only at the end of a picture. It limits the
/// filters of a picture of one row, so a band of one row at the top is given the next row too.
struct BandRows {
    BandRows(const BandPlan& plan, int band)
        : first(qint64(band) * plan.rows), end(std::min(plan.height, first + plan.rows)),
          primingRows(plan.independent
                          ? 0
                          : std::min(first, (plan.settings.window() + plan.rowBytes - 1) / plan.rowBytes)),
          given(std::max<qint64>(0, first - primingRows - 1)),
          givenEnd(given + 1 == end && end < plan.height ? end + 1 : end),
          skippedBytes((first - primingRows - given) * plan.rowBytes),
          primingBytes(primingRows * plan.rowBytes),
          dictionaryBytes(std::min(primingBytes, plan.settings.window())),
          ownBytes((end - first) * plan.rowBytes), filteredBytes((givenEnd - given) * plan.rowBytes)
    {}

    qint64 first;
    qint64 end;
    qint64 primingRows;
    qint64 given; ///< The first row given to libpng.
    qint64 givenEnd;
    qint64 skippedBytes; ///< Of the row that serves only to filter the next.
    qint64 primingBytes;
    qint64 dictionaryBytes;
    qint64 ownBytes;
    qint64 filteredBytes; ///< All that libpng writes for the band.
};

/// Sends the filtered rows of a band where they go, in order: the end of the rows before the band to the
/// dictionary, the band's own to be packed, and the rest nowhere.
class BandSink {
public:
    BandSink(const BandPlan& plan, const BandRows& rows, int band) : plan_(plan), rows_(rows), band_(band)
    {
        dictionary_.reserve(std::size_t(rows.dictionaryBytes));
    }

    void take(std::span<const unsigned char> piece)
    {
        const qint64 primingEnd = rows_.skippedBytes + rows_.primingBytes;
        const qint64 dictionaryStart = primingEnd - rows_.dictionaryBytes;
        const qint64 ownEnd = primingEnd + rows_.ownBytes;
        if (at_ + qint64(piece.size()) > rows_.filteredBytes)
            throw ImageError("The PNG's rows are longer than they should be");
        const auto part = [&](qint64 from, qint64 to) {
            const qint64 begin = std::clamp(from - at_, qint64(0), qint64(piece.size()));
            const qint64 end = std::clamp(to - at_, begin, qint64(piece.size()));
            return piece.subspan(std::size_t(begin), std::size_t(end - begin));
        };
        const std::span<const unsigned char> dictionary = part(dictionaryStart, primingEnd);
        dictionary_.insert(dictionary_.end(), dictionary.begin(), dictionary.end());
        if (const std::span<const unsigned char> own = part(primingEnd, ownEnd); !own.empty())
            packer().add(own);
        at_ += qint64(piece.size());
    }

    /// The band's packed bytes, when all its rows have been taken.
    std::unique_ptr<IdatBand> finish()
    {
        if (at_ != rows_.filteredBytes)
            throw ImageError("The PNG's rows are shorter than they should be");
        packer().finish(band_ + 1 == plan_.count);
        return std::move(packer_);
    }

private:
    /// Begun when the dictionary is whole.
    IdatBand& packer()
    {
        if (!packer_)
            packer_ = std::make_unique<IdatBand>(plan_.settings, band_ == 0, dictionary_, rows_.ownBytes);
        return *packer_;
    }

    const BandPlan& plan_;
    const BandRows& rows_;
    int band_;
    qint64 at_ = 0;
    std::vector<unsigned char> dictionary_;
    std::unique_ptr<IdatBand> packer_;
};

/// A band's share of the file: its IDAT chunks, and for the first band what goes before them.
struct PackedBand {
    std::vector<unsigned char> head;
    std::unique_ptr<IdatBand> pixels;
};

/// The rows from `from` to `to` filtered as libpng filters them with SUB alone, without libpng: the samples
/// red first and with their most significant byte first, each byte less that of the pixel before it. libpng
/// leaves a picture one pixel wide unfiltered.
template <class View>
void subFilterRows(const View& view, qint64 from, qint64 to, BandSink& sink)
{
    constexpr int sampleBytes = sizeof(typename gil::channel_type<View>::type);
    constexpr int pixelBytes = 4 * sampleBytes;
    constexpr int stored[4] = {2, 1, 0, 3}; // the channels of ours that PNG stores first
    const bool filters = view.width() > 1;
    const std::size_t rowBytes = std::size_t(1 + view.width() * pixelBytes);
    std::vector<unsigned char> raw(rowBytes);
    std::vector<unsigned char> filtered(rowBytes);
    for (qint64 y = from; y < to; ++y) {
        const auto* ours = reinterpret_cast<const unsigned char*>(view.row_begin(std::ptrdiff_t(y)));
        unsigned char* png = raw.data() + 1;
        for (std::ptrdiff_t x = 0; x < view.width(); ++x, ours += pixelBytes, png += pixelBytes) {
            for (int channel = 0; channel < 4; ++channel) {
                for (int byte = 0; byte < sampleBytes; ++byte) {
                    const int significance =
                        std::endian::native == std::endian::little ? sampleBytes - 1 - byte : byte;
                    png[channel * sampleBytes + byte] = ours[stored[channel] * sampleBytes + significance];
                }
            }
        }
        if (!filters) {
            raw[0] = PNG_FILTER_VALUE_NONE;
            sink.take(raw);
            continue;
        }
        filtered[0] = PNG_FILTER_VALUE_SUB;
        std::copy_n(raw.begin() + 1, pixelBytes, filtered.begin() + 1);
        for (std::size_t at = 1 + pixelBytes; at < rowBytes; ++at)
            filtered[at] = static_cast<unsigned char>(raw[at] - raw[at - pixelBytes]);
        sink.take(filtered);
    }
}

template <class View>
PackedBand packBand(QIODevice& device, const View& view, PngPacking packing, const BandPlan& plan, int band)
{
    const BandRows rows(plan, band);
    BandSink sink(plan, rows, band);
    if (packing == PngPacking::Quick && band > 0) {
        subFilterRows(view, rows.given, rows.givenEnd, sink);
        return {{}, sink.finish()};
    }
    StoredRows stored([&](std::span<const unsigned char> piece) { sink.take(piece); });
    // The device is not written from here: libpng writes to `stored`.
    PngSession session(device, PngSession::Writing);
    png_set_write_fn(
        session.png, &stored,
        [](png_structp png, png_bytep bytes, std::size_t count) {
            if (!static_cast<StoredRows*>(png_get_io_ptr(png))->keep({bytes, count}))
                png_error(png, "Out of memory");
        },
        [](png_structp) {});
    // libpng does all that it would do for the whole picture, but the packing.
    constexpr std::size_t storedChunkBytes = 1 << 16;
    try {
        session.run([&] {
            if (packing == PngPacking::Quick)
                png_set_filter(session.png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
            png_set_compression_level(session.png, Z_NO_COMPRESSION);
            png_set_compression_buffer_size(session.png, storedChunkBytes);
            const auto describe = [&](qint64 height) {
                png_set_IHDR(session.png, session.info, png_uint_32(view.width()), png_uint_32(height),
                             bitsPerChannel<View>, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                             PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
            };
            // What libpng refuses of the whole picture is refused, although it is given a band.
            if (band == 0)
                describe(plan.height);
            describe(rows.givenEnd - rows.given);
            png_write_info(session.png, session.info);
            session.useNativeLayout();
            for (qint64 y = rows.given; y < rows.givenEnd; ++y) {
                png_write_row(session.png,
                              reinterpret_cast<png_const_bytep>(view.row_begin(std::ptrdiff_t(y))));
                stored.pass();
            }
        });
    } catch (const ImageError&) {
        if (stored.ranOutOfMemory())
            throw std::bad_alloc();
        throw;
    }
    PackedBand packed{{}, sink.finish()};
    if (band == 0) {
        // The header as libpng writes it, but for the height.
        packed.head = stored.head();
        constexpr std::size_t heightAt = 8 + 8 + 4;
        constexpr std::size_t checksumAt = heightAt + 9;
        if (packed.head.size() < checksumAt + 4 ||
            !std::equal(packed.head.begin() + 12, packed.head.begin() + 16, "IHDR"))
            throw ImageError("The PNG's header is not where it should be");
        qToBigEndian(quint32(plan.height), packed.head.data() + heightAt);
        qToBigEndian(quint32(crc32(0, packed.head.data() + 12, 4 + 13)), packed.head.data() + checksumAt);
        if (plan.independent) {
            // Right after the header, where our reader looks for it.
            const QByteArray count = pngBandCountChunk(plan.count);
            packed.head.insert(packed.head.begin() + checksumAt + 4, count.begin(), count.end());
        }
    }
    return packed;
}

/// Tells `progress` as the bands go out, at most once for each hundredth of the rows.
void tellBandDone(const WriteProgress& progress, const BandRows& rows, qint64 height)
{
    constexpr qint64 steps = 100;
    if (progress && (rows.end * steps / height != rows.first * steps / height || rows.end == height))
        progress(double(rows.end) / double(height));
}

template <class View>
void writeView(QIODevice& device, const View& view, PngPacking packing, const WriteProgress& progress,
               PngBands bands)
{
    const BandPlan plan(view.width(), view.height(), sizeof(typename gil::channel_type<View>::type), packing,
                        bands);
    // Room for every helper's band and one more waiting for each. A helper that finds no room for its band
    // leaves it to the others: the file is the same however many make it.
    const int inFlight = std::clamp(2 * plan.helpers, 1, plan.count);
    std::vector<PackedBand> packedBands(static_cast<std::size_t>(inFlight));
    IdatJoin join;
    std::vector<PngBand> index;
    quint64 pixelBytes = 0;
    runInOrder({plan.count, inFlight,
                [&](int band) {
                    packedBands[std::size_t(band % inFlight)] = packBand(device, view, packing, plan, band);
                },
                [&](int band) {
                    PackedBand packed = std::move(packedBands[std::size_t(band % inFlight)]);
                    writeAll(device, packed.head);
                    if (plan.independent)
                        index.push_back({quint32(BandRows(plan, band).first), pixelBytes});
                    join.write(*packed.pixels, band + 1 == plan.count, device);
                    pixelBytes += quint64(packed.pixels->size());
                    tellBandDone(progress, BandRows(plan, band), plan.height);
                },
                true},
               plan.helpers);
    if (plan.independent) {
        const QByteArray chunk = pngBandIndexChunk(index);
        writeAll(device,
                 {reinterpret_cast<const unsigned char*>(chunk.constData()), std::size_t(chunk.size())});
    }
    writeAll(device, {reinterpret_cast<const unsigned char*>(pngEndChunk.constData()),
                      std::size_t(pngEndChunk.size())});
}

} // namespace

struct PngReader::Library : PngSession {
    explicit Library(QIODevice& device) : PngSession(device, Reading), device(device), start(device.pos()) {}

    QIODevice& device;
    qint64 start;
};

PngReader::PngReader(QIODevice& device) : library_(std::make_unique<Library>(device))
{
    library_->run([this] {
        // We take nothing from the ancillary chunks, which the library would read into memory of the size
        // that they claim, and a text chunk that found none it would leave in its middle, to go on from there
        // as if a chunk began. Each is skipped whole, and takes no memory.
        png_set_keep_unknown_chunks(library_->png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
        png_read_info(library_->png, library_->info);
    });
}

PngReader::~PngReader() = default;

QSize PngReader::size() const
{
    return {int(png_get_image_width(library_->png, library_->info)),
            int(png_get_image_height(library_->png, library_->info))};
}

int PngReader::bitsPerSample() const
{
    return png_get_bit_depth(library_->png, library_->info);
}

bool PngReader::hasAlpha() const
{
    return png_get_color_type(library_->png, library_->info) & PNG_COLOR_MASK_ALPHA;
}

gil::bgra16_image_t PngReader::read16()
{
    requireReadable(16);
    gil::bgra16_image_t pixels(size().width(), size().height());
    if (!readInBands(gil::view(pixels)))
        readRows(firstPixel(gil::view(pixels)), rowBytes(gil::view(pixels)));
    return pixels;
}

void PngReader::read8(const gil::bgra8_view_t& view)
{
    requireReadable(8);
    if (sizeOf(view) != size())
        throw ImageError("The PNG has another size");
    if (!readInBands(view))
        readRows(firstPixel(view), rowBytes(view));
}

template <class View>
bool PngReader::readInBands(const View& view)
{
    QIODevice& device = library_->device;
    // Where libpng goes on from, should the file be any other.
    const qint64 resume = device.pos();
    if (!device.seek(library_->start))
        return false;
    const std::optional<BandedPng> png = findBandedPng(device);
    if (png && readBandedPng(device, *png, view))
        return true;
    device.seek(resume);
    return false;
}

void PngReader::requireReadable(int bitDepth) const
{
    const int colourType = png_get_color_type(library_->png, library_->info);
    if (colourType != PNG_COLOR_TYPE_RGB && colourType != PNG_COLOR_TYPE_RGB_ALPHA)
        throw ImageError("The PNG is neither RGB nor RGBA");
    if (bitsPerSample() != bitDepth)
        throw ImageError("The PNG has another depth");
    if (!isReadableSize(size().width(), size().height()))
        throw ImageError("The PNG is too large");
    requireStoredData();
}

void PngReader::requireStoredData() const
{
    if (library_->device.isSequential())
        throw ImageError("The PNG cannot be checked before it is read");
    if (!canHold(storedPixelBytes(library_->device, library_->start), mostDeflateExpansion,
                 neededPixelBytes()))
        throw ImageError("The PNG's data is too short for its size");
}

qint64 PngReader::neededPixelBytes() const
{
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int depth = 0;
    int colourType = 0;
    int interlace = 0;
    png_get_IHDR(library_->png, library_->info, &width, &height, &depth, &colourType, &interlace, nullptr,
                 nullptr);
    const qint64 bitsPerPixel = qint64(png_get_channels(library_->png, library_->info)) * depth;
    // Each row starts with the byte that names its filter.
    const auto rowBytes = [=](qint64 columns) { return 1 + (columns * bitsPerPixel + 7) / 8; };
    if (interlace == PNG_INTERLACE_NONE)
        return height * rowBytes(width);
    constexpr int passes = 7;
    qint64 bytes = 0;
    for (int pass = 0; pass < passes; ++pass) {
        const qint64 columns = PNG_PASS_COLS(width, pass);
        if (columns > 0)
            bytes += PNG_PASS_ROWS(height, pass) * rowBytes(columns);
    }
    return bytes;
}

void PngReader::readRows(void* firstRow, std::ptrdiff_t rowBytes)
{
    constexpr png_uint_32 opaque = 0xFFFF;
    library_->run([=, this] {
        png_structp png = library_->png;
        library_->useNativeLayout();
        if (!hasAlpha())
            png_set_filler(png, opaque, PNG_FILLER_AFTER);
        const int passes = png_set_interlace_handling(png);
        png_read_update_info(png, library_->info);
        for (int pass = 0; pass < passes; ++pass) {
            for (int y = 0; y < size().height(); ++y)
                png_read_row(png, static_cast<png_bytep>(firstRow) + y * rowBytes, nullptr);
        }
    });
    // Every row is there; a file that lacks only what ends it is whole.
    try {
        library_->run([this] { png_read_end(library_->png, nullptr); });
    } catch (const ImageError&) {
        if (!missingEndChunkAt(library_->device, library_->start))
            throw;
    }
}

std::optional<qint64> missingEndChunkAt(QIODevice& device, qint64 start)
{
    constexpr qint64 signatureBytes = 8;
    constexpr qint64 headerBytes = 8; // the length and the type
    constexpr qint64 checksumBytes = 4;
    // No chunk is longer; a length beyond it is damage, not a cut.
    constexpr quint32 longestChunk = 0x7FFF'FFFF;
    if (device.isSequential())
        return {};
    const LookAhead lookAhead;
    const qint64 resume = device.pos();
    const qint64 end = device.size();
    std::optional<qint64> missingAt;
    for (qint64 chunk = start + signatureBytes; chunk <= end && device.seek(chunk);) {
        const QByteArray head = device.read(headerBytes);
        const quint32 length = head.size() == headerBytes ? qFromBigEndian<quint32>(head.constData()) : 0;
        const qint64 next = chunk + headerBytes + length + checksumBytes;
        if (head.size() < headerBytes || next > end) {
            // What is there of the last chunk begins the end chunk; its checksum, if any, may be wrong.
            if (end - chunk < pngEndChunk.size() && pngEndChunk.startsWith(head))
                missingAt = chunk;
            break;
        }
        if (length > longestChunk || head.sliced(4) == "IEND")
            break;
        chunk = next;
    }
    device.seek(resume);
    return missingAt;
}

void writePng(QIODevice& device, const gil::bgra8_view_t& view, PngPacking packing,
              const WriteProgress& progress, PngBands bands)
{
    writeView(device, view, packing, progress, bands);
}

void writePng(QIODevice& device, const gil::bgra16_view_t& view, PngPacking packing,
              const WriteProgress& progress, PngBands bands)
{
    writeView(device, view, packing, progress, bands);
}
