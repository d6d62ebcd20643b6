#include "image/PngCodec.h"

#include "image/ImageBounds.h"
#include "image/ImageError.h"

#include <QIODevice>
#include <QtEndian>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <bit>
#include <csetjmp>
#include <new>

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
            png_error(png, "The PNG data ends early");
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

template <class View>
void writeView(QIODevice& device, const View& view, PngPacking packing, const WriteProgress& progress)
{
    const RowProgress rows(progress, view.height());
    PngSession session(device, PngSession::Writing);
    session.run([&] {
        if (packing == PngPacking::Quick) {
            png_set_filter(session.png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
            png_set_compression_strategy(session.png, Z_RLE);
        }
        png_set_IHDR(session.png, session.info, png_uint_32(view.width()), png_uint_32(view.height()),
                     bitsPerChannel<View>, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(session.png, session.info);
        session.useNativeLayout();
        for (std::ptrdiff_t y = 0; y < view.height(); ++y) {
            png_write_row(session.png, reinterpret_cast<png_const_bytep>(view.row_begin(y)));
            rows.rowDone(y);
        }
        png_write_end(session.png, nullptr);
    });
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
    readRows(firstPixel(gil::view(pixels)), rowBytes(gil::view(pixels)));
    return pixels;
}

void PngReader::read8(const gil::bgra8_view_t& view)
{
    requireReadable(8);
    if (sizeOf(view) != size())
        throw ImageError("The PNG has another size");
    readRows(firstPixel(view), rowBytes(view));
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
              const WriteProgress& progress)
{
    writeView(device, view, packing, progress);
}

void writePng(QIODevice& device, const gil::bgra16_view_t& view, PngPacking packing,
              const WriteProgress& progress)
{
    writeView(device, view, packing, progress);
}
