#include "image/TiffCodec.h"

#include "image/ImageBounds.h"
#include "image/ImageError.h"
#include "image/StoredOrientation.h"

#include <QByteArray>
#include <QIODevice>
#include <tiffio.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <new>
#include <string>
#include <vector>

namespace {

using TiffHandle = std::unique_ptr<TIFF, void (*)(TIFF*)>;

constexpr int colourSamples = 3;
constexpr int rgbaSamples = 4;
/// Bounds the row buffer. Files with yet more channels are left to the toolkit.
constexpr int maxSamplesPerPixel = 16;
/// Where the file's samples go in one of our pixels: red, green, blue and alpha, or grey and alpha. Grey goes
/// to red, and is spread over the other two when the file has been read.
constexpr std::array<int, rgbaSamples> channelOfRgbSample{2, 1, 0, 3};
constexpr std::array<int, rgbaSamples> channelOfGreySample{2, 3};

QIODevice& deviceOf(thandle_t handle)
{
    return *static_cast<QIODevice*>(handle);
}

tmsize_t readBytes(thandle_t handle, void* bytes, tmsize_t count)
{
    return deviceOf(handle).read(static_cast<char*>(bytes), count);
}

tmsize_t writeBytes(thandle_t handle, void* bytes, tmsize_t count)
{
    return deviceOf(handle).write(static_cast<const char*>(bytes), count);
}

toff_t seek(thandle_t handle, toff_t offset, int whence)
{
    QIODevice& device = deviceOf(handle);
    const qint64 origin = whence == SEEK_CUR ? device.pos() : whence == SEEK_END ? device.size() : 0;
    const auto target = qint64(toff_t(origin) + offset);
    const bool reachable = target >= 0 && (device.isWritable() || target <= device.size());
    return reachable && device.seek(target) ? toff_t(target) : toff_t(-1);
}

} // namespace

/// Whether the library complained that memory ran out: it takes its memory where ours cannot follow, and its
/// reading then fails like any other. A size beyond the limit is no lack, though the library goes on to
/// complain of one, and neither is a count that overflows, of which it complains that it failed to allocate.
struct TiffReader::Complaints {
    bool lackOfMemory = false;
    bool beyondLimit = false;

    bool memoryRanOut() const { return lackOfMemory && !beyondLimit; }
    void hear(const char* format)
    {
        const QByteArray words = QByteArray(format).toLower();
        beyondLimit = beyondLimit || words.contains("limit");
        lackOfMemory = lackOfMemory || words.contains("out of memory") ||
                       words.contains("not enough memory") || words.contains("no space for") ||
                       words.contains("cannot allocate");
    }
};

namespace {

/// `complaints`, where given, hears what the library complains of.
TiffHandle open(QIODevice& device, const char* mode, TiffReader::Complaints* complaints = nullptr)
{
    const std::unique_ptr<TIFFOpenOptions, void (*)(TIFFOpenOptions*)> options(TIFFOpenOptionsAlloc(),
                                                                               TIFFOpenOptionsFree);
    if (!options)
        throw std::bad_alloc();
    const auto keepQuiet = [](TIFF*, void*, const char*, const char*, va_list) { return 1; };
    const auto hear = [](TIFF*, void* complaints, const char*, const char* format, va_list) {
        if (complaints)
            static_cast<TiffReader::Complaints*>(complaints)->hear(format);
        return 1;
    };
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), hear, complaints);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), keepQuiet, nullptr);
    TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), maxImagePixels * sizeof(gil::bgra16_pixel_t));

    const auto leaveOpen = [](thandle_t) { return 0; };
    const auto size = [](thandle_t handle) { return toff_t(deviceOf(handle).size()); };
    TiffHandle tiff(TIFFClientOpenExt("picture", mode, &device, readBytes, writeBytes, seek, leaveOpen, size,
                                      nullptr, nullptr, options.get()),
                    TIFFClose);
    if (!tiff && complaints && complaints->memoryRanOut())
        throw std::bad_alloc();
    if (!tiff)
        throw ImageError("The TIFF cannot be opened");
    return tiff;
}

std::uint16_t shortField(TIFF* tiff, std::uint32_t tag)
{
    std::uint16_t value = 0;
    TIFFGetFieldDefaulted(tiff, tag, &value);
    return value;
}

bool isGrey(TIFF* tiff)
{
    return shortField(tiff, TIFFTAG_PHOTOMETRIC) == PHOTOMETRIC_MINISBLACK;
}

int colourSamplesOf(TIFF* tiff)
{
    return isGrey(tiff) ? 1 : colourSamples;
}

/// One of the `EXTRASAMPLE_` values, for the sample that follows the colour.
std::uint16_t kindOfAlphaSample(TIFF* tiff)
{
    std::uint16_t count = 0;
    std::uint16_t* kinds = nullptr;
    const bool present = shortField(tiff, TIFFTAG_SAMPLESPERPIXEL) > colourSamplesOf(tiff) &&
                         TIFFGetField(tiff, TIFFTAG_EXTRASAMPLES, &count, &kinds) && count > 0;
    return present ? kinds[0] : EXTRASAMPLE_UNSPECIFIED;
}

bool hasAlphaSample(TIFF* tiff)
{
    const std::uint16_t kind = kindOfAlphaSample(tiff);
    return kind == EXTRASAMPLE_ASSOCALPHA || kind == EXTRASAMPLE_UNASSALPHA;
}

/// Signed samples mean something only where they stand for an amount: not in a palette's index, nor in one
/// bit.
bool hasSignedAmounts(TIFF* tiff)
{
    return shortField(tiff, TIFFTAG_SAMPLEFORMAT) == SAMPLEFORMAT_INT &&
           shortField(tiff, TIFFTAG_BITSPERSAMPLE) > 1 &&
           shortField(tiff, TIFFTAG_PHOTOMETRIC) != PHOTOMETRIC_PALETTE;
}

/// What the file holds that the readers take in few layouts or none. The toolkit reads floating point RGB,
/// but not grey.
std::string unusualLayoutOf(TIFF* tiff)
{
    const int bits = shortField(tiff, TIFFTAG_BITSPERSAMPLE);
    const std::string depth = std::to_string(bits);
    if (hasSignedAmounts(tiff))
        return "The TIFF's samples are signed integers";
    if (shortField(tiff, TIFFTAG_SAMPLEFORMAT) == SAMPLEFORMAT_IEEEFP)
        return "The TIFF's samples are " + depth + "-bit floating point";
    if (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16)
        return "The TIFF's samples have " + depth + " bits";
    if (shortField(tiff, TIFFTAG_PHOTOMETRIC) == PHOTOMETRIC_SEPARATED && bits == 16)
        return "The TIFF holds CMYK at " + depth + " bits a sample";
    return {};
}

/// Grey and tiles are read at 8 bits only. A 16-bit file of either kind is left to the toolkit, which reduces
/// it to 8 bits, and the external editor's hand-off refuses it for that.
void requireLayout(TIFF* tiff, int bits)
{
    if (const std::string unusual = unusualLayoutOf(tiff); !unusual.empty())
        throw ImageError(unusual);
    const int photometric = shortField(tiff, TIFFTAG_PHOTOMETRIC);
    const bool known = photometric == PHOTOMETRIC_RGB || (photometric == PHOTOMETRIC_MINISBLACK && bits == 8);
    const int samples = shortField(tiff, TIFFTAG_SAMPLESPERPIXEL);
    if (shortField(tiff, TIFFTAG_BITSPERSAMPLE) != bits ||
        shortField(tiff, TIFFTAG_SAMPLEFORMAT) != SAMPLEFORMAT_UINT || !known ||
        samples < colourSamplesOf(tiff) || samples > maxSamplesPerPixel || (TIFFIsTiled(tiff) && bits != 8))
        throw ImageError("The TIFF is not " + std::to_string(bits) +
                         (bits == 8 ? "-bit RGB or grey" : "-bit RGB in strips"));
}

/// The samples that we take from each pixel: the colour, and the alpha where there is one.
int wantedSamples(TIFF* tiff)
{
    return colourSamplesOf(tiff) + (hasAlphaSample(tiff) ? 1 : 0);
}

/// A row or a tile of the file is read whole. However many samples the file has, that may take no more than
/// the picture itself, except in a small picture.
void requireScratchWithin(TIFF* tiff, qint64 pictureBytes)
{
    // A tile of 2048 x 2048 pixels of 16 samples.
    constexpr std::uint64_t mostScratchOfAnyPicture = std::uint64_t(1) << 26;
    const std::uint64_t allowed = std::max(mostScratchOfAnyPicture, std::uint64_t(pictureBytes));
    if (TIFFIsTiled(tiff) && TIFFTileSize64(tiff) > allowed)
        throw ImageError("The TIFF's tiles have an unexpected size");
    if (!TIFFIsTiled(tiff) && TIFFScanlineSize64(tiff) > allowed)
        throw ImageError("The TIFF's rows have an unexpected length");
}

/// The most bytes that one stored byte becomes.
qint64 mostExpansionOf(std::uint16_t compression)
{
    // A run is two bytes for 128.
    constexpr qint64 packBits = 64;
    // A code has 9 bits or more and stands for 4,096 bytes or fewer.
    constexpr qint64 lzw = (4096 * 8 + 8) / 9;
    switch (compression) {
    case COMPRESSION_NONE:
        return 1;
    case COMPRESSION_PACKBITS:
        return packBits;
    case COMPRESSION_LZW:
        return lzw;
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE:
        return mostDeflateExpansion;
    default: // JPEG among them, which may be coded arithmetically
        return mostUnknownExpansion;
    }
}

/// The bytes of a strip or tile that the file really holds, however many its header gives.
qint64 storedBytesOf(TIFF* tiff, std::uint32_t strile)
{
    const auto fileBytes = std::uint64_t(std::max<qint64>(0, deviceOf(TIFFClientdata(tiff)).size()));
    const std::uint64_t offset = TIFFGetStrileOffset(tiff, strile);
    // The old JPEG layout may keep its compressed picture anywhere in the file.
    if (shortField(tiff, TIFFTAG_COMPRESSION) == COMPRESSION_OJPEG)
        return qint64(fileBytes);
    return offset < fileBytes ? qint64(std::min(TIFFGetStrileByteCount(tiff, strile), fileBytes - offset))
                              : 0;
}

/// Refuses a file whose strips or tiles, in the first `planes` planes, are too short for the rows that they
/// claim to hold, however well they are compressed. This costs no decoding, so it comes before the picture
/// is allocated.
void requireStoredStrips(TIFF* tiff, int planes)
{
    const bool tiled = TIFFIsTiled(tiff);
    const std::uint32_t striles = tiled ? TIFFNumberOfTiles(tiff) : TIFFNumberOfStrips(tiff);
    const bool separate = shortField(tiff, TIFFTAG_PLANARCONFIG) == PLANARCONFIG_SEPARATE;
    const int samples = std::max<int>(1, shortField(tiff, TIFFTAG_SAMPLESPERPIXEL));
    const std::uint32_t perPlane = separate ? striles / samples : striles;
    std::uint32_t height = 0;
    std::uint32_t rowsPerStrip = 0;
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    const qint64 expansion = mostExpansionOf(shortField(tiff, TIFFTAG_COMPRESSION));
    constexpr auto mostBytes = std::uint64_t(std::numeric_limits<qint64>::max());
    const qint64 fileBytes = std::max<qint64>(0, deviceOf(TIFFClientdata(tiff)).size());
    const auto tooShort = [] { return ImageError("The TIFF's data is too short for its size"); };

    // Strips may name the same bytes, so all of them together must fit in the file too.
    std::uint64_t neededByAll = 0;
    for (std::uint32_t plane = 0; plane < std::uint32_t(separate ? std::min(planes, samples) : 1); ++plane) {
        for (std::uint32_t index = 0; index < perPlane; ++index) {
            const std::uint64_t above = std::min<std::uint64_t>(height, std::uint64_t(index) * rowsPerStrip);
            const auto rows = std::uint32_t(std::min<std::uint64_t>(rowsPerStrip, height - above));
            const std::uint64_t needed =
                std::min(tiled ? TIFFTileSize64(tiff) : TIFFVStripSize64(tiff, rows), mostBytes);
            const qint64 stored = storedBytesOf(tiff, plane * perPlane + index);
            if (!canHold(stored, expansion, qint64(needed)))
                throw tooShort();
            neededByAll = std::min(neededByAll + needed, mostBytes);
        }
    }
    if (!canHold(fileBytes, expansion, qint64(neededByAll)))
        throw tooShort();
}

/// Everything that can be told of the file before its picture is allocated.
void requireReadable(TIFF* tiff, int bits, QSize size)
{
    requireLayout(tiff, bits);
    const int bytesPerPixel = rgbaSamples * bits / 8;
    requireScratchWithin(tiff, qint64(size.width()) * size.height() * bytesPerPixel);
    requireStoredStrips(tiff, wantedSamples(tiff));
}

/// Where the wanted samples lie in the file's rows: each in a plane of its own, or all in one.
struct SampleLayout {
    explicit SampleLayout(TIFF* tiff, int wanted)
        : channelOfSample(isGrey(tiff) ? channelOfGreySample : channelOfRgbSample),
          separate(shortField(tiff, TIFFTAG_PLANARCONFIG) == PLANARCONFIG_SEPARATE),
          planes(separate ? wanted : 1), wantedInPlane(separate ? 1 : wanted),
          stride(separate ? 1 : shortField(tiff, TIFFTAG_SAMPLESPERPIXEL))
    {}

    /// Copies the samples of `plane` from the start of a row of the file to `count` pixels.
    template <class Sample, class Pixel>
    void copy(const Sample* samples, Pixel* pixels, std::ptrdiff_t count, int plane) const
    {
        for (int sample = 0; sample < wantedInPlane; ++sample) {
            const int channel = channelOfSample[plane + sample];
            for (std::ptrdiff_t x = 0; x < count; ++x)
                pixels[x][channel] = samples[x * stride + sample];
        }
    }

    const std::array<int, rgbaSamples>& channelOfSample;
    bool separate;
    int planes;
    int wantedInPlane;
    int stride;
};

template <class View>
void readStrips(TIFF* tiff, const View& view, const SampleLayout& layout)
{
    std::vector<typename gil::channel_type<View>::type> line(view.width() * layout.stride);
    if (TIFFScanlineSize64(tiff) != line.size() * sizeof(line[0]))
        throw ImageError("The TIFF's rows have an unexpected length");

    // Plane after plane, because compressed strips can only be read in order.
    for (int plane = 0; plane < layout.planes; ++plane) {
        for (int y = 0; y < view.height(); ++y) {
            if (TIFFReadScanline(tiff, line.data(), y, std::uint16_t(plane)) != 1)
                throw ImageError("A row of the TIFF cannot be read");
            layout.copy(line.data(), view.row_begin(y), view.width(), plane);
        }
    }
}

template <class View>
void readTiles(TIFF* tiff, const View& view, const SampleLayout& layout)
{
    // A tile may be larger than a small picture, but a header should not make us allocate gigabytes.
    constexpr qint64 mostPixelsOfAnyTile = qint64(1) << 22;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    if (!TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &width) || !TIFFGetField(tiff, TIFFTAG_TILELENGTH, &height) ||
        width == 0 || height == 0 ||
        qint64(width) * height > std::max<qint64>(mostPixelsOfAnyTile, view.width() * view.height()))
        throw ImageError("The TIFF's tiles have an unexpected size");
    std::vector<typename gil::channel_type<View>::type> tile(std::size_t(width) * height * layout.stride);
    if (TIFFTileSize64(tiff) != tile.size() * sizeof(tile[0]))
        throw ImageError("The TIFF's tiles have an unexpected length");

    for (int plane = 0; plane < layout.planes; ++plane) {
        for (std::uint32_t top = 0; top < std::uint32_t(view.height()); top += height) {
            for (std::uint32_t left = 0; left < std::uint32_t(view.width()); left += width) {
                if (TIFFReadTile(tiff, tile.data(), left, top, 0, std::uint16_t(plane)) < 0)
                    throw ImageError("A tile of the TIFF cannot be read");
                const std::ptrdiff_t columns = std::min<std::ptrdiff_t>(width, view.width() - left);
                const std::uint32_t bottom = std::min<std::uint32_t>(top + height, view.height());
                for (std::uint32_t y = top; y < bottom; ++y)
                    layout.copy(tile.data() + std::size_t(y - top) * width * layout.stride,
                                view.row_begin(y) + left, columns, plane);
            }
        }
    }
}

/// Fills the first `wanted` of red, green, blue and alpha.
template <class View>
void readSamples(TIFF* tiff, const View& view, int wanted)
{
    const SampleLayout layout(tiff, wanted);
    if (TIFFIsTiled(tiff))
        readTiles(tiff, view, layout);
    else
        readStrips(tiff, view, layout);
}

template <class Pixel>
void makeOpaque(Pixel& pixel)
{
    gil::get_color(pixel, gil::alpha_t()) =
        std::numeric_limits<typename gil::channel_type<Pixel>::type>::max();
}

/// Our pictures hold straight alpha. Colours brighter than their alpha allows are clipped.
template <class Pixel>
void unpremultiply(Pixel& pixel)
{
    using Sample = typename gil::channel_type<Pixel>::type;
    constexpr std::uint32_t fullScale = std::numeric_limits<Sample>::max();
    const std::uint32_t alpha = gil::get_color(pixel, gil::alpha_t());
    if (alpha == 0 || alpha == fullScale)
        return;
    for (int channel = 0; channel < colourSamples; ++channel) {
        const std::uint32_t straight = (std::uint32_t(pixel[channel]) * fullScale + alpha / 2) / alpha;
        pixel[channel] = Sample(std::min(straight, fullScale));
    }
}

template <class Pixel>
void spreadGrey(Pixel& pixel)
{
    const auto grey = gil::get_color(pixel, gil::red_t());
    gil::get_color(pixel, gil::green_t()) = grey;
    gil::get_color(pixel, gil::blue_t()) = grey;
}

/// Reads the picture, which `requireReadable` has found of the view's depth, with straight alpha.
template <class View>
void readPixels(TIFF* tiff, const View& view)
{
    using Pixel = typename View::value_type;
    const bool hasAlpha = hasAlphaSample(tiff);
    readSamples(tiff, view, wantedSamples(tiff));
    if (isGrey(tiff))
        gil::for_each_pixel(view, spreadGrey<Pixel>);
    if (!hasAlpha)
        gil::for_each_pixel(view, makeOpaque<Pixel>);
    else if (kindOfAlphaSample(tiff) == EXTRASAMPLE_ASSOCALPHA)
        gil::for_each_pixel(view, unpremultiply<Pixel>);
}

bool writeFields(TIFF* tiff, QSize size, int bits, StoredOrientation orientation)
{
    const std::uint16_t straightAlpha = EXTRASAMPLE_UNASSALPHA;
    return TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, size.width()) &&
           TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, size.height()) &&
           TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, bits) &&
           TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB) &&
           TIFFSetField(tiff, TIFFTAG_ORIENTATION, orientation.tag()) &&
           TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, rgbaSamples) &&
           TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
           TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_NONE) &&
           TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, &straightAlpha) &&
           TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tiff, 0));
}

/// Fills `line` with the stored row `y` of the upright `view`. Assigning between pixel layouts pairs the
/// channels by colour.
template <class View, class Line>
void storedRow(const View& view, int y, StoredOrientation orientation, Line& line)
{
    if (orientation.isUpright()) {
        std::copy(view.row_begin(y), view.row_end(y), line.begin());
        return;
    }
    const QSize upright = sizeOf(view);
    for (int x = 0; x < int(line.size()); ++x) {
        const QPoint shown = orientation.uprightOf({x, y}, upright);
        line[x] = view(shown.x(), shown.y());
    }
}

template <class View>
void writeView(QIODevice& device, const View& view, StoredOrientation orientation,
               const WriteProgress& progress)
{
    const TiffHandle tiff = open(device, "w");
    const QSize stored = orientation.otherSize(sizeOf(view));
    if (view.empty() || !writeFields(tiff.get(), stored, bitsPerChannel<View>, orientation))
        throw ImageError("The TIFF cannot be set up");

    std::vector<gil::pixel<typename gil::channel_type<View>::type, gil::rgba_layout_t>> line(stored.width());
    const RowProgress rows(progress, stored.height());
    for (int y = 0; y < stored.height(); ++y) {
        storedRow(view, y, orientation, line);
        if (TIFFWriteScanline(tiff.get(), line.data(), y, 0) != 1)
            throw ImageError("A row of the TIFF cannot be written");
        rows.rowDone(y);
    }
    if (!TIFFFlush(tiff.get()))
        throw ImageError("The TIFF cannot be completed");
}

} // namespace

TiffReader::TiffReader(QIODevice& device)
    : complaints_(std::make_unique<Complaints>()), tiff_(open(device, "r", complaints_.get()))
{
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    if (!TIFFGetField(tiff_.get(), TIFFTAG_IMAGEWIDTH, &width) ||
        !TIFFGetField(tiff_.get(), TIFFTAG_IMAGELENGTH, &height) || !isReadableSize(width, height))
        throw ImageError("The TIFF is empty or too large");
    size_ = QSize(int(width), int(height));
}

TiffReader::~TiffReader() = default;

int TiffReader::bitsPerSample() const
{
    return shortField(tiff_.get(), TIFFTAG_BITSPERSAMPLE);
}

bool TiffReader::hasAlpha() const
{
    return hasAlphaSample(tiff_.get());
}

int TiffReader::orientation() const
{
    return StoredOrientation(shortField(tiff_.get(), TIFFTAG_ORIENTATION)).tag();
}

std::string TiffReader::unusualLayout() const
{
    return unusualLayoutOf(tiff_.get());
}

void TiffReader::requireReadable(int bits) const
{
    ::requireReadable(tiff_.get(), bits, size_);
}

void TiffReader::requireStoredData() const
{
    requireStoredStrips(tiff_.get(), std::numeric_limits<int>::max());
}

void TiffReader::requireUnsignedSamples() const
{
    if (hasSignedAmounts(tiff_.get()))
        throw ImageError(unusualLayoutOf(tiff_.get()));
}

gil::bgra16_image_t TiffReader::read16()
{
    requireReadable(16);
    gil::bgra16_image_t pixels(size_.width(), size_.height());
    readPixelsTellingLackOfMemory(gil::view(pixels));
    return pixels;
}

void TiffReader::read8(const gil::bgra8_view_t& view)
{
    if (sizeOf(view) != size_)
        throw ImageError("The TIFF has another size");
    requireReadable(8);
    readPixelsTellingLackOfMemory(view);
}

template <class View>
void TiffReader::readPixelsTellingLackOfMemory(const View& view)
{
    *complaints_ = {};
    try {
        readPixels(tiff_.get(), view);
    } catch (const ImageError&) {
        if (complaints_->memoryRanOut())
            throw std::bad_alloc();
        throw;
    }
}

void writeTiff(QIODevice& device, const gil::bgra8_view_t& view, int orientation,
               const WriteProgress& progress)
{
    writeView(device, view, StoredOrientation(orientation), progress);
}

void writeTiff(QIODevice& device, const gil::bgra16_view_t& view, int orientation,
               const WriteProgress& progress)
{
    writeView(device, view, StoredOrientation(orientation), progress);
}
