#include "image/TiffCodec.h"

#include "image/FileEnds.h"
#include "image/ImageBounds.h"
#include "image/ImageError.h"
#include "image/LookAhead.h"
#include "image/OrderedBands.h"
#include "image/StoredOrientation.h"

#include <QIODevice>
#include <tiffio.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

using TiffHandle = std::unique_ptr<TIFF, void (*)(TIFF*)>;

static_assert(TiffPacking::none == COMPRESSION_NONE && TiffPacking::none == PREDICTOR_NONE);

constexpr int colourSamples = 3;
constexpr int rgbaSamples = 4;
/// Bounds the row buffer. Files with yet more channels are left to the toolkit.
constexpr int maxSamplesPerPixel = 16;
/// The most samples that we take from a pixel: CMYK and alpha.
constexpr int mostWantedSamples = 5;
/// Where the file's samples go in one of our pixels: red, green, blue and alpha, or grey and alpha. Grey goes
/// to red, and is spread over the other two when the file has been read. CMYK's cyan, magenta and yellow
/// leave red, green and blue, and its black darkens all three.
constexpr int blackInk = -1;
constexpr std::array<int, mostWantedSamples> channelOfRgbSample{2, 1, 0, 3};
constexpr std::array<int, mostWantedSamples> channelOfGreySample{2, 3};
constexpr std::array<int, mostWantedSamples> channelOfCmykSample{2, 1, 0, blackInk, 3};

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

/// What libtiff has said on this thread since the latest `LibraryCall` began. The library and its codecs take
/// their memory from the system, out of our sight: their words are all that tells that it ran out.
struct Complaints {
    bool lackOfMemory = false;
    /// A refusal of what the file claims, which the library may go on to call lack of memory too: one beyond
    /// the limit that we set on single allocations, or of no size.
    bool claimOfTheFile = false;
};

thread_local Complaints complaints;

/// Whether the library says that it failed to allocate elements that take no bytes, or more than it can
/// count: it says so of what a file claims, without asking for memory.
bool isNoSize(std::string_view said)
{
    const std::size_t counted = said.find(" elements of ");
    const std::size_t start = said.rfind('(', counted);
    long long elements = 0;
    long long bytes = 0;
    if (counted == std::string_view::npos || start == std::string_view::npos ||
        std::sscanf(said.data() + start, "(%lld elements of %lld bytes each)", &elements, &bytes) != 2)
        return false;
    return elements <= 0 || bytes <= 0 || elements > std::numeric_limits<long long>::max() / bytes;
}

/// Hears libtiff's errors for the words by which the library and its codecs tell that an allocation failed.
int hearComplaint(TIFF*, void*, const char*, const char* format, va_list arguments)
{
    std::array<char, 512> text{};
    std::vsnprintf(text.data(), text.size(), format, arguments);
    std::ranges::transform(text, text.begin(),
                           [](char c) { return char(std::tolower(static_cast<unsigned char>(c))); });
    const std::string_view said(text.data());
    constexpr std::array lackOfMemory{"no space for",        "out of memory",   "not enough memory",
                                      "insufficient memory", "cannot allocate", "failed to allocate",
                                      "unable to allocate",  "malloc("};
    complaints.lackOfMemory =
        complaints.lackOfMemory || std::ranges::any_of(lackOfMemory, [&](const char* words) {
            return said.find(words) != std::string_view::npos;
        });
    complaints.claimOfTheFile =
        complaints.claimOfTheFile || said.find("beyond the") != std::string_view::npos || isNoSize(said);
    return 1;
}

/// A call of libtiff, or a few, whose failure is told as lack of memory where the library said that memory
/// ran out within them, and as `ImageError` otherwise.
class LibraryCall {
public:
    enum Failure { toldOfMemory, damagedIfAny };

    explicit LibraryCall(Failure failure = toldOfMemory) : failure_(failure) { complaints = {}; }

    [[noreturn]] void fail(const std::string& what) const
    {
        if (failure_ == toldOfMemory && complaints.lackOfMemory && !complaints.claimOfTheFile)
            throw std::bad_alloc();
        throw ImageError(what);
    }

private:
    Failure failure_;
};

/// How libtiff reaches the bytes of a file.
struct ClientFile {
    thandle_t handle;
    TIFFReadWriteProc read;
    TIFFReadWriteProc write;
    TIFFSeekProc seek;
    TIFFSizeProc size;
};

TiffHandle open(const ClientFile& file, const char* mode)
{
    const std::unique_ptr<TIFFOpenOptions, void (*)(TIFFOpenOptions*)> options(TIFFOpenOptionsAlloc(),
                                                                               TIFFOpenOptionsFree);
    if (!options)
        throw std::bad_alloc();
    const auto keepQuiet = [](TIFF*, void*, const char*, const char*, va_list) { return 1; };
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), hearComplaint, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), keepQuiet, nullptr);
    TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), maxImagePixels * sizeof(gil::bgra16_pixel_t));

    const auto leaveOpen = [](thandle_t) { return 0; };
    // A damaged directory makes the library say that it failed to allocate what the directory claims, such
    // as no entries at all: only a file that we write is opened knowing that the words mean what they say.
    const LibraryCall call(*mode == 'w' ? LibraryCall::toldOfMemory : LibraryCall::damagedIfAny);
    TiffHandle tiff(TIFFClientOpenExt("picture", mode, file.handle, file.read, file.write, file.seek,
                                      leaveOpen, file.size, nullptr, nullptr, options.get()),
                    TIFFClose);
    if (!tiff)
        call.fail("The TIFF cannot be opened");
    return tiff;
}

TiffHandle open(QIODevice& device, const char* mode)
{
    const auto size = [](thandle_t handle) { return toff_t(deviceOf(handle).size()); };
    return open({&device, readBytes, writeBytes, seek, size}, mode);
}

std::uint16_t shortField(TIFF* tiff, std::uint32_t tag)
{
    std::uint16_t value = 0;
    TIFFGetFieldDefaulted(tiff, tag, &value);
    return value;
}

/// Of either kind: black at nought, or white.
bool isGrey(TIFF* tiff)
{
    const std::uint16_t photometric = shortField(tiff, TIFFTAG_PHOTOMETRIC);
    return photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE;
}

bool isPalette(TIFF* tiff)
{
    return shortField(tiff, TIFFTAG_PHOTOMETRIC) == PHOTOMETRIC_PALETTE;
}

/// Cyan, magenta, yellow and black.
bool isCmyk(TIFF* tiff)
{
    return shortField(tiff, TIFFTAG_PHOTOMETRIC) == PHOTOMETRIC_SEPARATED &&
           shortField(tiff, TIFFTAG_INKSET) == INKSET_CMYK;
}

/// Grey and a palette's index are one sample each, and CMYK's inks four.
int colourSamplesOf(TIFF* tiff)
{
    constexpr int inks = 4;
    return isGrey(tiff) || isPalette(tiff) ? 1 : isCmyk(tiff) ? inks : colourSamples;
}

/// Samples of 1, 2 or 4 bits, packed several to a byte: read here at 8 bits, as the toolkit shows those
/// that it reads.
bool isPacked(TIFF* tiff)
{
    const int bits = shortField(tiff, TIFFTAG_BITSPERSAMPLE);
    return bits == 1 || bits == 2 || bits == 4;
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

/// 16-bit grey, which is read at 8 bits as the toolkit shows 16-bit grey without alpha: with alpha, which the
/// toolkit would read without it, and in the layouts that it does not read, such as tiles of grey that runs
/// from white.
bool isReducedGrey(TIFF* tiff)
{
    return isGrey(tiff) && shortField(tiff, TIFFTAG_BITSPERSAMPLE) == 16 &&
           shortField(tiff, TIFFTAG_SAMPLEFORMAT) == SAMPLEFORMAT_UINT;
}

/// A palette of 16-bit indices, which is read at 8 bits with its colours as a palette of 8-bit ones shows
/// them: the toolkit does not read it at all.
bool isDeepPalette(TIFF* tiff)
{
    return isPalette(tiff) && shortField(tiff, TIFFTAG_BITSPERSAMPLE) == 16 &&
           shortField(tiff, TIFFTAG_SAMPLEFORMAT) == SAMPLEFORMAT_UINT;
}

/// The pixels across and down that share their Cb and Cr, in a file of YCbCr.
std::pair<std::uint16_t, std::uint16_t> subsamplingOf(TIFF* tiff)
{
    std::uint16_t across = 1;
    std::uint16_t down = 1;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_YCBCRSUBSAMPLING, &across, &down);
    return {across, down};
}

/// YCbCr that the library turns into RGB, as the toolkit shows it in strips: 8-bit samples without alpha, in
/// one plane whatever pixels of those that the library takes share their Cb and Cr, or in planes where each
/// pixel has its own. JPEG's codec gives its YCbCr as RGB, which the toolkit reads in tiles too.
bool isYcbcrOfTheLibrary(TIFF* tiff)
{
    using Subsampling = std::pair<std::uint16_t, std::uint16_t>;
    constexpr std::array<Subsampling, 7> turned{{{1, 1}, {1, 2}, {2, 1}, {2, 2}, {4, 1}, {4, 2}, {4, 4}}};
    const std::uint16_t compression = shortField(tiff, TIFFTAG_COMPRESSION);
    const bool separate = shortField(tiff, TIFFTAG_PLANARCONFIG) == PLANARCONFIG_SEPARATE;
    const Subsampling subsampling = subsamplingOf(tiff);
    return shortField(tiff, TIFFTAG_PHOTOMETRIC) == PHOTOMETRIC_YCBCR &&
           shortField(tiff, TIFFTAG_BITSPERSAMPLE) == 8 && shortField(tiff, TIFFTAG_SAMPLESPERPIXEL) == 3 &&
           shortField(tiff, TIFFTAG_SAMPLEFORMAT) == SAMPLEFORMAT_UINT && compression != COMPRESSION_JPEG &&
           compression != COMPRESSION_OJPEG && std::ranges::find(turned, subsampling) != turned.end() &&
           (!separate || subsampling == Subsampling(1, 1));
}

/// What the samples stand for, in words for the user.
std::string coloursOf(TIFF* tiff)
{
    switch (shortField(tiff, TIFFTAG_PHOTOMETRIC)) {
    case PHOTOMETRIC_MINISWHITE:
    case PHOTOMETRIC_MINISBLACK:
        return "grey";
    case PHOTOMETRIC_RGB:
        return "RGB";
    case PHOTOMETRIC_PALETTE:
        return "palette";
    case PHOTOMETRIC_SEPARATED:
        return shortField(tiff, TIFFTAG_INKSET) == INKSET_CMYK ? "CMYK" : "inks";
    case PHOTOMETRIC_YCBCR:
        return "YCbCr";
    case PHOTOMETRIC_CIELAB:
    case PHOTOMETRIC_ICCLAB:
    case PHOTOMETRIC_ITULAB:
        return "CIE L*a*b*";
    case PHOTOMETRIC_LOGL:
        return "CIE Log2(L)";
    case PHOTOMETRIC_LOGLUV:
        return "CIE Log2(L)(u',v')";
    default:
        return "colour";
    }
}

/// Signed samples mean something only where they stand for an amount: not in a palette's index, nor in one
/// bit. A codec that decodes to samples of its own, as the JPEG and SGILog codecs do, makes the format tag
/// moot, and CIE L*a*b* holds signed a* and b* whatever the tag says; the toolkit reads all of these right.
bool hasSignedAmounts(TIFF* tiff)
{
    const std::uint16_t compression = shortField(tiff, TIFFTAG_COMPRESSION);
    const bool decodedByCodec = compression == COMPRESSION_JPEG || compression == COMPRESSION_OJPEG ||
                                compression == COMPRESSION_SGILOG || compression == COMPRESSION_SGILOG24;
    const std::uint16_t photometric = shortField(tiff, TIFFTAG_PHOTOMETRIC);
    return shortField(tiff, TIFFTAG_SAMPLEFORMAT) == SAMPLEFORMAT_INT &&
           shortField(tiff, TIFFTAG_BITSPERSAMPLE) > 1 && photometric != PHOTOMETRIC_PALETTE &&
           photometric != PHOTOMETRIC_CIELAB && !decodedByCodec;
}

/// What the file holds that the readers take in few layouts or none, naming the whole layout where the same
/// samples open in another: the toolkit reads floating point RGB at 16 and 32 bits, but not grey.
std::string unusualLayoutOf(TIFF* tiff)
{
    const int bits = shortField(tiff, TIFFTAG_BITSPERSAMPLE);
    const std::string depth = std::to_string(bits);
    if (hasSignedAmounts(tiff))
        return "The TIFF's samples are " + depth + "-bit signed integer " + coloursOf(tiff);
    if (shortField(tiff, TIFFTAG_SAMPLEFORMAT) == SAMPLEFORMAT_IEEEFP)
        return "The TIFF's samples are " + depth + "-bit floating point " + coloursOf(tiff);
    if (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16)
        return "The TIFF's samples have " + depth + " bits";
    if (shortField(tiff, TIFFTAG_PHOTOMETRIC) == PHOTOMETRIC_SEPARATED && bits == 16)
        return "The TIFF holds " + coloursOf(tiff) + " at " + depth + " bits a sample";
    return {};
}

/// Grey is read at 8 bits only, and so are tiles unless `deepTiles`. A 16-bit file of either kind is left to
/// the toolkit, which reduces it to 8 bits, and the external editor's hand-off refuses it for that; tiles
/// that the toolkit cannot read, such as those of several planes, are then read here at their depth. 16-bit
/// grey is read here at 8 bits, reduced as the toolkit reduces it without alpha, where it has alpha or the
/// toolkit cannot read it.
void requireLayout(TIFF* tiff, int bits, bool deepTiles)
{
    if (const std::string unusual = unusualLayoutOf(tiff); !unusual.empty())
        throw ImageError(unusual);
    // libtiff takes a palette whose colours it cannot read for grey, or for RGB.
    const bool paletteLost = [&] {
        const LookAhead lookAhead;
        QIODevice& device = deviceOf(TIFFClientdata(tiff));
        const qint64 at = device.pos();
        const bool lost = device.seek(0) && tiffPaletteLiesPastItsEnd(device);
        device.seek(at);
        return lost;
    }();
    if (paletteLost)
        throw ImageError("The TIFF's palette lies past its end");
    const int photometric = shortField(tiff, TIFFTAG_PHOTOMETRIC);
    // A palette is read with alpha, which the toolkit reads without it, where its indices are packed, and
    // where they have 16 bits.
    const bool packed = bits == 8 && isPacked(tiff);
    const bool reduced = bits == 8 && (isReducedGrey(tiff) || isDeepPalette(tiff));
    const bool known = photometric == PHOTOMETRIC_RGB || (isGrey(tiff) && bits == 8) ||
                       (isPalette(tiff) && bits == 8 && (hasAlphaSample(tiff) || packed || reduced)) ||
                       (isCmyk(tiff) && bits == 8) || (bits == 8 && isYcbcrOfTheLibrary(tiff));
    const int samples = shortField(tiff, TIFFTAG_SAMPLESPERPIXEL);
    if ((shortField(tiff, TIFFTAG_BITSPERSAMPLE) != bits && !reduced && !packed) ||
        shortField(tiff, TIFFTAG_SAMPLEFORMAT) != SAMPLEFORMAT_UINT || !known ||
        samples < colourSamplesOf(tiff) || samples > maxSamplesPerPixel ||
        (TIFFIsTiled(tiff) && bits != 8 && !deepTiles))
        throw ImageError("The TIFF is not " + std::to_string(bits) +
                         (bits == 8   ? "-bit RGB, grey, palette or CMYK"
                          : deepTiles ? "-bit RGB"
                                      : "-bit RGB in strips"));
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

/// The most bytes that one stored byte of the strips or tiles of `tiff` becomes.
qint64 mostExpansionOf(TIFF* tiff)
{
    const std::uint16_t compression = shortField(tiff, TIFFTAG_COMPRESSION);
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
    case COMPRESSION_CCITTFAX4: {
        // A row that repeats the one above takes a single bit, so that a blank page wider than the bound of
        // other methods takes fewer bytes still.
        const std::uint64_t rowBytes = TIFFIsTiled(tiff) ? TIFFTileRowSize64(tiff) : TIFFScanlineSize64(tiff);
        constexpr std::uint64_t mostRowBytes = std::uint64_t(std::numeric_limits<qint64>::max() / 8);
        return std::max(mostUnknownExpansion, qint64(std::min(rowBytes, mostRowBytes)) * 8);
    }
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
    const qint64 expansion = mostExpansionOf(tiff);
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
void requireReadable(TIFF* tiff, int bits, QSize size, bool deepTiles)
{
    requireLayout(tiff, bits, deepTiles);
    const int bytesPerPixel = rgbaSamples * bits / 8;
    requireScratchWithin(tiff, qint64(size.width()) * size.height() * bytesPerPixel);
    requireStoredStrips(tiff, wantedSamples(tiff));
}

/// The colour of each of a palette's indices, red, green and blue, as the toolkit shows a palette: each of
/// 16 bits reduced to its high byte.
using PaletteColours = std::vector<std::array<std::uint8_t, colourSamples>>;

PaletteColours paletteColoursOf(TIFF* tiff)
{
    const std::size_t entries = std::size_t(1) << shortField(tiff, TIFFTAG_BITSPERSAMPLE);
    std::uint16_t* red = nullptr;
    std::uint16_t* green = nullptr;
    std::uint16_t* blue = nullptr;
    if (!TIFFGetField(tiff, TIFFTAG_COLORMAP, &red, &green, &blue))
        throw ImageError("The TIFF's palette cannot be read");
    // Room for every value of a byte, whatever the palette holds: its indices are read into one.
    constexpr std::size_t leastEntries = 256;
    PaletteColours colours(std::max(entries, leastEntries));
    for (std::size_t index = 0; index < entries; ++index)
        colours[index] = {std::uint8_t(red[index] >> 8), std::uint8_t(green[index] >> 8),
                          std::uint8_t(blue[index] >> 8)};
    return colours;
}

/// Where the wanted samples lie in the file's rows: each in a plane of its own, or all in one.
struct SampleLayout {
    explicit SampleLayout(TIFF* tiff, int wanted)
        : channelOfSample(isCmyk(tiff)                 ? channelOfCmykSample
                          : colourSamplesOf(tiff) == 1 ? channelOfGreySample
                                                       : channelOfRgbSample),
          separate(shortField(tiff, TIFFTAG_PLANARCONFIG) == PLANARCONFIG_SEPARATE),
          planes(separate ? wanted : 1), wantedInPlane(separate ? 1 : wanted),
          stride(separate ? 1 : shortField(tiff, TIFFTAG_SAMPLESPERPIXEL)),
          packedBits(isPacked(tiff) ? shortField(tiff, TIFFTAG_BITSPERSAMPLE) : 0), inks(isCmyk(tiff)),
          indices(isPalette(tiff)),
          deepColours(isDeepPalette(tiff) ? paletteColoursOf(tiff) : PaletteColours())
    {}

    /// The bytes that `count` pixels of a plane take in a row of the file.
    template <class Sample>
    std::uint64_t rowBytes(std::uint64_t count) const
    {
        const std::uint64_t samples = count * std::uint64_t(stride);
        return packedBits > 0 ? (samples * std::uint64_t(packedBits) + 7) / 8 : samples * sizeof(Sample);
    }

    /// Copies the samples of `plane` from the start of a row of the file to `count` pixels, reduced to their
    /// depth where they have more bits, and spread over it where they have fewer. A palette's indices stay
    /// as they are where they fit in a channel, and are their colours where they do not. Ink is the colour
    /// that it leaves.
    template <class Sample, class Pixel>
    void copy(const Sample* samples, Pixel* pixels, std::ptrdiff_t count, int plane) const
    {
        using Channel = typename gil::channel_type<Pixel>::type;
        constexpr std::uint32_t full = std::numeric_limits<Channel>::max();
        for (int sample = 0; sample < wantedInPlane; ++sample) {
            const int channel = channelOfSample[std::size_t(plane + sample)];
            const auto valueAt = [&](std::ptrdiff_t x) -> std::uint32_t {
                const std::ptrdiff_t at = x * stride + sample;
                if constexpr (sizeof(Sample) > sizeof(Channel))
                    return (std::uint32_t(samples[at]) + 128) / 257;
                else
                    return samples[at];
            };
            if constexpr (sizeof(Sample) > sizeof(Channel)) {
                if (indices && channel != alphaChannel) {
                    for (std::ptrdiff_t x = 0; x < count; ++x) {
                        const auto& colour = deepColours[samples[x * stride + sample]];
                        gil::get_color(pixels[x], gil::red_t()) = colour[0];
                        gil::get_color(pixels[x], gil::green_t()) = colour[1];
                        gil::get_color(pixels[x], gil::blue_t()) = colour[2];
                    }
                    continue;
                }
            }
            if constexpr (sizeof(Sample) == 1) {
                if (packedBits > 0) {
                    const std::uint32_t mostPacked = (1u << packedBits) - 1;
                    const bool index = indices && channel != alphaChannel;
                    put(pixels, count, channel, [&](std::ptrdiff_t x) {
                        const auto bit = std::uint64_t(x * stride + sample) * std::uint64_t(packedBits);
                        const std::uint32_t value =
                            (samples[bit / 8] >> (8 - packedBits - bit % 8)) & mostPacked;
                        return index ? value : value * full / mostPacked;
                    });
                    continue;
                }
            }
            put(pixels, count, channel, valueAt);
        }
    }

    /// Puts the samples that `valueAt` gives, at the pixels' depth, in `channel` of each.
    template <class Pixel, class ValueAt>
    void put(Pixel* pixels, std::ptrdiff_t count, int channel, const ValueAt& valueAt) const
    {
        using Channel = typename gil::channel_type<Pixel>::type;
        constexpr std::uint32_t full = std::numeric_limits<Channel>::max();
        if (channel == blackInk) {
            for (std::ptrdiff_t x = 0; x < count; ++x) {
                const std::uint32_t left = full - valueAt(x);
                for (int colour = 0; colour < colourSamples; ++colour)
                    pixels[x][colour] = Channel(left * pixels[x][colour] / full);
            }
        } else if (inks && channel != alphaChannel) {
            for (std::ptrdiff_t x = 0; x < count; ++x)
                pixels[x][channel] = Channel(full - valueAt(x));
        } else {
            for (std::ptrdiff_t x = 0; x < count; ++x)
                pixels[x][channel] = Channel(valueAt(x));
        }
    }

    static constexpr int alphaChannel = 3;
    const std::array<int, mostWantedSamples>& channelOfSample;
    bool separate;
    int planes;
    int wantedInPlane;
    int stride;
    /// The bits of a packed sample; 0 for samples of whole bytes.
    int packedBits;
    bool inks;
    bool indices;
    /// Of a palette whose indices do not fit in a channel, the colour of every index.
    PaletteColours deepColours;
};

template <class Sample, class View>
void readStrips(TIFF* tiff, const View& view, const SampleLayout& layout)
{
    const std::uint64_t bytes = layout.rowBytes<Sample>(std::uint64_t(view.width()));
    std::vector<Sample> line((bytes + sizeof(Sample) - 1) / sizeof(Sample));
    if (TIFFScanlineSize64(tiff) != bytes || bytes % sizeof(Sample) != 0)
        throw ImageError("The TIFF's rows have an unexpected length");

    // Plane after plane, because compressed strips can only be read in order.
    for (int plane = 0; plane < layout.planes; ++plane) {
        for (int y = 0; y < view.height(); ++y) {
            const LibraryCall call;
            if (TIFFReadScanline(tiff, line.data(), y, std::uint16_t(plane)) != 1)
                call.fail("A row of the TIFF cannot be read");
            layout.copy(line.data(), view.row_begin(y), view.width(), plane);
        }
    }
}

template <class Sample, class View>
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
    const std::uint64_t tileRowBytes = layout.rowBytes<Sample>(width);
    std::vector<Sample> tile(std::size_t(tileRowBytes * height / sizeof(Sample)));
    if (TIFFTileSize64(tiff) != tileRowBytes * height || tileRowBytes % sizeof(Sample) != 0)
        throw ImageError("The TIFF's tiles have an unexpected length");

    for (int plane = 0; plane < layout.planes; ++plane) {
        for (std::uint32_t top = 0; top < std::uint32_t(view.height()); top += height) {
            for (std::uint32_t left = 0; left < std::uint32_t(view.width()); left += width) {
                const LibraryCall call;
                if (TIFFReadTile(tiff, tile.data(), left, top, 0, std::uint16_t(plane)) < 0)
                    call.fail("A tile of the TIFF cannot be read");
                const std::ptrdiff_t columns = std::min<std::ptrdiff_t>(width, view.width() - left);
                const std::uint32_t bottom = std::min<std::uint32_t>(top + height, view.height());
                for (std::uint32_t y = top; y < bottom; ++y)
                    layout.copy(tile.data() + std::size_t(y - top) * tileRowBytes / sizeof(Sample),
                                view.row_begin(y) + left, columns, plane);
            }
        }
    }
}

/// Fills the first `wanted` of red, green, blue and alpha from samples of the file's depth.
template <class Sample, class View>
void readSamples(TIFF* tiff, const View& view, int wanted)
{
    const SampleLayout layout(tiff, wanted);
    if (TIFFIsTiled(tiff))
        readTiles<Sample>(tiff, view, layout);
    else
        readStrips<Sample>(tiff, view, layout);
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
void turnWhiteToBlack(Pixel& pixel)
{
    auto& grey = gil::get_color(pixel, gil::red_t());
    grey = std::numeric_limits<std::remove_reference_t<decltype(grey)>>::max() - grey;
}

/// The colours of the palette's indices of 8 bits or fewer, which the samples of grey hold.
void mapPalette(TIFF* tiff, const gil::bgra8_view_t& view)
{
    const PaletteColours colours = paletteColoursOf(tiff);
    gil::for_each_pixel(view, [&](gil::bgra8_pixel_t& pixel) {
        const auto& colour = colours[gil::get_color(pixel, gil::red_t())];
        gil::get_color(pixel, gil::red_t()) = colour[0];
        gil::get_color(pixel, gil::green_t()) = colour[1];
        gil::get_color(pixel, gil::blue_t()) = colour[2];
    });
}

template <class Pixel>
void spreadGrey(Pixel& pixel)
{
    const auto grey = gil::get_color(pixel, gil::red_t());
    gil::get_color(pixel, gil::green_t()) = grey;
    gil::get_color(pixel, gil::blue_t()) = grey;
}

/// The library's turning of YCbCr into RGB, by the file's coefficients and its reference black and white.
class YcbcrToRgb {
public:
    explicit YcbcrToRgb(TIFF* tiff)
    {
        float* luma = nullptr;
        float* reference = nullptr;
        // The green coefficient divides, and the references are turned into integers.
        constexpr float mostReference = 2147483647.0F - 128.0F;
        const auto usable = [&](float value) {
            return std::isfinite(value) && std::abs(value) < mostReference;
        };
        if (!TIFFGetFieldDefaulted(tiff, TIFFTAG_YCBCRCOEFFICIENTS, &luma) ||
            !TIFFGetFieldDefaulted(tiff, TIFFTAG_REFERENCEBLACKWHITE, &reference) ||
            !std::all_of(luma, luma + colourSamples, usable) || luma[1] == 0.0F ||
            !std::all_of(reference, reference + 2 * colourSamples, usable))
            throw ImageError("The TIFF's YCbCr has coefficients that cannot be used");
        // The tables follow the header, as the library lays them out: five of terms, with an entry for each
        // value of a byte, and one of clamped values four times as long.
        constexpr std::size_t entries = 256;
        constexpr std::size_t header =
            (sizeof(TIFFYCbCrToRGB) + sizeof(long) - 1) / sizeof(long) * sizeof(long);
        constexpr std::size_t bytes = header + 4 * entries * sizeof(TIFFRGBValue) +
                                      2 * entries * sizeof(int) + 3 * entries * sizeof(std::int32_t);
        storage_.resize((bytes + sizeof(std::max_align_t) - 1) / sizeof(std::max_align_t));
        if (TIFFYCbCrToRGBInit(tables(), luma, reference) < 0)
            throw ImageError("The TIFF's YCbCr has coefficients that cannot be used");
    }

    /// Turns the Y, Cb and Cr that a pixel holds in its red, green and blue into its colours.
    void turn(gil::bgra8_pixel_t& pixel)
    {
        std::uint32_t red = 0;
        std::uint32_t green = 0;
        std::uint32_t blue = 0;
        TIFFYCbCrtoRGB(tables(), gil::get_color(pixel, gil::red_t()),
                       std::int32_t(gil::get_color(pixel, gil::green_t())),
                       std::int32_t(gil::get_color(pixel, gil::blue_t())), &red, &green, &blue);
        gil::get_color(pixel, gil::red_t()) = std::uint8_t(red);
        gil::get_color(pixel, gil::green_t()) = std::uint8_t(green);
        gil::get_color(pixel, gil::blue_t()) = std::uint8_t(blue);
    }

private:
    TIFFYCbCrToRGB* tables() { return reinterpret_cast<TIFFYCbCrToRGB*>(storage_.data()); }

    std::vector<std::max_align_t> storage_;
};

/// Reads YCbCr whose Cb and Cr several pixels share into the red, green and blue of the view: each strip or
/// tile holds blocks of `across` x `down` pixels from its corner, each the Y of every pixel of the block,
/// row by row, and then the Cb and Cr of all of them.
void readBlocks(TIFF* tiff, const gil::bgra8_view_t& view)
{
    const auto [across, down] = subsamplingOf(tiff);
    const bool tiled = TIFFIsTiled(tiff);
    std::uint32_t width = std::uint32_t(view.width());
    std::uint32_t height = 0;
    if (tiled) {
        if (!TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &width) ||
            !TIFFGetField(tiff, TIFFTAG_TILELENGTH, &height) || width == 0 || height == 0)
            throw ImageError("The TIFF's tiles have an unexpected size");
    } else {
        TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &height);
        height = std::max<std::uint32_t>(1, std::min<std::uint32_t>(height, std::uint32_t(view.height())));
    }
    const std::uint64_t blockBytes = std::uint64_t(across) * down + 2;
    const std::uint64_t blocksAcross = (std::uint64_t(width) + across - 1) / across;
    std::vector<std::uint8_t> strile(std::size_t(tiled ? TIFFTileSize64(tiff) : TIFFStripSize64(tiff)));
    const std::uint32_t striles = tiled ? TIFFNumberOfTiles(tiff) : TIFFNumberOfStrips(tiff);
    const std::uint32_t tilesAcross = (std::uint32_t(view.width()) + width - 1) / width;
    for (std::uint32_t index = 0; index < striles; ++index) {
        const std::uint32_t left = tiled ? index % tilesAcross * width : 0;
        const std::uint64_t top = std::uint64_t(tiled ? index / tilesAcross : index) * height;
        if (top >= std::uint64_t(view.height()))
            break;
        const std::uint64_t rows = std::min<std::uint64_t>(height, std::uint64_t(view.height()) - top);
        const std::uint64_t needed = blocksAcross * ((rows + down - 1) / down) * blockBytes;
        const LibraryCall call;
        const tmsize_t read = tiled
                                  ? TIFFReadEncodedTile(tiff, index, strile.data(), tmsize_t(strile.size()))
                                  : TIFFReadEncodedStrip(tiff, index, strile.data(), tmsize_t(strile.size()));
        if (read < 0 || std::uint64_t(read) < needed)
            call.fail(tiled ? "A tile of the TIFF cannot be read" : "A strip of the TIFF cannot be read");
        const std::uint8_t* block = strile.data();
        for (std::uint64_t blockTop = 0; blockTop < rows; blockTop += down) {
            for (std::uint64_t blockLeft = 0; blockLeft < width; blockLeft += across, block += blockBytes) {
                for (std::uint32_t y = 0; y < down; ++y) {
                    for (std::uint32_t x = 0; x < across; ++x) {
                        const std::uint64_t column = left + blockLeft + x;
                        const std::uint64_t row = top + blockTop + y;
                        if (column >= std::uint64_t(view.width()) || blockLeft + x >= width ||
                            blockTop + y >= rows)
                            continue;
                        gil::bgra8_pixel_t& pixel = view(std::ptrdiff_t(column), std::ptrdiff_t(row));
                        gil::get_color(pixel, gil::red_t()) = block[y * across + x];
                        gil::get_color(pixel, gil::green_t()) = block[blockBytes - 2];
                        gil::get_color(pixel, gil::blue_t()) = block[blockBytes - 1];
                    }
                }
            }
        }
    }
}

/// Reads YCbCr, which `isYcbcrOfTheLibrary` takes, and turns it into RGB as the library turns it.
void readYcbcr(TIFF* tiff, const gil::bgra8_view_t& view)
{
    YcbcrToRgb turning(tiff);
    if (const auto [across, down] = subsamplingOf(tiff); std::uint32_t(across) * down > 1)
        readBlocks(tiff, view);
    else
        readSamples<std::uint8_t>(tiff, view, colourSamples);
    gil::for_each_pixel(view, [&](gil::bgra8_pixel_t& pixel) { turning.turn(pixel); });
}

/// Reads the picture, which `requireReadable` has found of the view's depth, with straight alpha.
template <class View>
void readPixels(TIFF* tiff, const View& view)
{
    if constexpr (std::is_same_v<View, gil::bgra8_view_t>) {
        if (isYcbcrOfTheLibrary(tiff)) {
            readYcbcr(tiff, view);
            gil::for_each_pixel(view, makeOpaque<gil::bgra8_pixel_t>);
            return;
        }
    }
    using Pixel = typename View::value_type;
    const bool hasAlpha = hasAlphaSample(tiff);
    using Channel = typename gil::channel_type<View>::type;
    if (shortField(tiff, TIFFTAG_BITSPERSAMPLE) == 16)
        readSamples<std::uint16_t>(tiff, view, wantedSamples(tiff));
    else
        readSamples<Channel>(tiff, view, wantedSamples(tiff));
    if (shortField(tiff, TIFFTAG_PHOTOMETRIC) == PHOTOMETRIC_MINISWHITE)
        gil::for_each_pixel(view, turnWhiteToBlack<Pixel>);
    if (isGrey(tiff))
        gil::for_each_pixel(view, spreadGrey<Pixel>);
    if constexpr (std::is_same_v<View, gil::bgra8_view_t>) {
        if (isPalette(tiff) && !isDeepPalette(tiff))
            mapPalette(tiff, view);
    }
    if (!hasAlpha)
        gil::for_each_pixel(view, makeOpaque<Pixel>);
    else if (kindOfAlphaSample(tiff) == EXTRASAMPLE_ASSOCALPHA)
        gil::for_each_pixel(view, unpremultiply<Pixel>);
}

bool takesPredictor(int compression)
{
    return compression == COMPRESSION_LZW || compression == COMPRESSION_ADOBE_DEFLATE ||
           compression == COMPRESSION_DEFLATE || compression == COMPRESSION_LZMA ||
           compression == COMPRESSION_ZSTD;
}

/// Whether libtiff can write the compression here, and it gives back every sample of any depth as it was.
bool isWritableWithoutLoss(int compression)
{
    const bool lossless =
        compression == COMPRESSION_NONE || compression == COMPRESSION_PACKBITS || takesPredictor(compression);
    return lossless && TIFFIsCODECConfigured(std::uint16_t(compression));
}

bool writeFields(TIFF* tiff, QSize size, int bits, StoredOrientation orientation, TiffPacking packing,
                 std::uint32_t rowsPerStrip = 0)
{
    const std::uint16_t straightAlpha = EXTRASAMPLE_UNASSALPHA;
    // The compression first: the codec that it chooses knows the predictor.
    return TIFFSetField(tiff, TIFFTAG_COMPRESSION, packing.compression) &&
           (packing.predictor == PREDICTOR_NONE ||
            TIFFSetField(tiff, TIFFTAG_PREDICTOR, packing.predictor)) &&
           TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, size.width()) &&
           TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, size.height()) &&
           TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, bits) &&
           TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB) &&
           TIFFSetField(tiff, TIFFTAG_ORIENTATION, orientation.tag()) &&
           TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, rgbaSamples) &&
           TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
           TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_NONE) &&
           TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, &straightAlpha) &&
           TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP,
                        rowsPerStrip > 0 ? rowsPerStrip : TIFFDefaultStripSize(tiff, 0));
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
using StoredPixel = gil::pixel<typename gil::channel_type<View>::type, gil::rgba_layout_t>;

/// The rows one after the other through the library, which packs each strip as it fills.
template <class View>
void writeRows(TIFF* tiff, const View& view, QSize stored, StoredOrientation orientation,
               const WriteProgress& progress)
{
    std::vector<StoredPixel<View>> line(stored.width());
    const RowProgress rows(progress, stored.height());
    for (int y = 0; y < stored.height(); ++y) {
        storedRow(view, y, orientation, line);
        const LibraryCall call;
        if (TIFFWriteScanline(tiff, line.data(), y, 0) != 1)
            call.fail("A row of the TIFF cannot be written");
        rows.rowDone(y);
    }
}

/// A file in memory, which the library writes a band's strips into on a helper thread: no device of the
/// toolkit is made or used there.
struct MemoryFile {
    static tmsize_t write(thandle_t handle, void* bytes, tmsize_t count)
    {
        auto& file = *static_cast<MemoryFile*>(handle);
        try {
            if (file.bytes.size() < file.at + std::size_t(count))
                file.bytes.resize(std::max(file.at + std::size_t(count), 2 * file.bytes.size()));
        } catch (const std::bad_alloc&) {
            file.ranOutOfMemory = true;
            return 0;
        }
        std::copy_n(static_cast<const unsigned char*>(bytes), count, file.bytes.data() + file.at);
        file.at += std::size_t(count);
        file.end = std::max(file.end, file.at);
        return count;
    }

    static tmsize_t read(thandle_t, void*, tmsize_t) { return 0; }

    static toff_t seek(thandle_t handle, toff_t offset, int whence)
    {
        auto& file = *static_cast<MemoryFile*>(handle);
        const toff_t origin = whence == SEEK_CUR ? file.at : whence == SEEK_END ? file.end : 0;
        file.at = std::size_t(origin + offset);
        return toff_t(file.at);
    }

    static toff_t size(thandle_t handle) { return static_cast<MemoryFile*>(handle)->end; }

    ClientFile client() { return {this, read, write, seek, size}; }

    std::vector<unsigned char> bytes;
    std::size_t at = 0;
    std::size_t end = 0;
    bool ranOutOfMemory = false;
};

/// How the strips of a file are cut into bands that are packed side by side.
struct StripPlan {
    StripPlan(TIFF* tiff, QSize stored, TiffBands bands)
        : stored(stored), rowsPerStrip(rowsPerStripOf(tiff)), strips(int(TIFFNumberOfStrips(tiff))),
          stripsPerBand(bands.strips > 0
                            ? bands.strips
                            : int(std::clamp<qint64>(bandBytes / std::max<qint64>(1, TIFFStripSize64(tiff)),
                                                     1, std::max(strips, 1)))),
          count((strips + stripsPerBand - 1) / stripsPerBand),
          helpers(std::min(bands.helpers >= 0 ? bands.helpers : processorCount(),
                           mostHelpersFor(shortField(tiff, TIFFTAG_COMPRESSION))))
    {}

    /// The LZMA encoder takes about 90 MiB, where the others take a few: a few of those at once, lest a
    /// write that fitted in memory on one thread runs out of it on many.
    static int mostHelpersFor(int compression)
    {
        constexpr int heavyEncoders = 2;
        return compression == COMPRESSION_LZMA ? heavyEncoders : std::numeric_limits<int>::max();
    }

    static std::uint32_t rowsPerStripOf(TIFF* tiff)
    {
        std::uint32_t rows = 0;
        TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &rows);
        return rows;
    }

    int firstStrip(int band) const { return band * stripsPerBand; }
    int endStrip(int band) const { return std::min(strips, firstStrip(band) + stripsPerBand); }
    int firstRow(int strip) const
    {
        return int(std::min<qint64>(stored.height(), qint64(strip) * rowsPerStrip));
    }

    /// About as many bytes of rows as a helper packs between two looks for more work, as for PNG's bands.
    static constexpr qint64 bandBytes = qint64(1) << 20;

    QSize stored;
    std::uint32_t rowsPerStrip;
    int strips;
    int stripsPerBand;
    int count;
    int helpers;
};

/// A band's strips as the codec packed them, one after the other in `file`.
struct PackedStrips {
    MemoryFile file;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> strips; ///< Where each begins, and its bytes.
};

/// Packs a band's strips by themselves, as the library packs each strip of the whole file: in a file of
/// their own with the same fields, whose strips are those of the band.
template <class View>
void packStrips(const View& view, const StripPlan& plan, StoredOrientation orientation, TiffPacking packing,
                int band, PackedStrips& packed)
{
    packed.file = {};
    packed.strips.clear();
    const int first = plan.firstStrip(band);
    const int end = plan.endStrip(band);
    const int top = plan.firstRow(first);
    const int bottom = plan.firstRow(end);
    // The library tells a write that failed for lack of room as any other.
    const auto failed = [&](const std::string& what) {
        if (packed.file.ranOutOfMemory)
            throw std::bad_alloc();
        throw ImageError(what);
    };
    TiffHandle tiff(nullptr, TIFFClose);
    try {
        tiff = open(packed.file.client(), "w");
    } catch (const ImageError& error) {
        failed(error.what());
    }
    const LibraryCall setUp;
    if (!writeFields(tiff.get(), {plan.stored.width(), bottom - top}, bitsPerChannel<View>, orientation,
                     packing, plan.rowsPerStrip))
        setUp.fail("The TIFF cannot be set up");

    const auto width = std::size_t(plan.stored.width());
    std::vector<StoredPixel<View>> rows(width * plan.rowsPerStrip);
    for (int strip = first; strip < end; ++strip) {
        const int stripTop = plan.firstRow(strip);
        const int stripBottom = plan.firstRow(strip + 1);
        for (int y = stripTop; y < stripBottom; ++y) {
            std::span<StoredPixel<View>> line(rows.data() + std::size_t(y - stripTop) * width, width);
            storedRow(view, y, orientation, line);
        }
        const LibraryCall call;
        const tmsize_t bytes = tmsize_t(std::size_t(stripBottom - stripTop) * width * sizeof(rows[0]));
        if (TIFFWriteEncodedStrip(tiff.get(), std::uint32_t(strip - first), rows.data(), bytes) < 0) {
            if (packed.file.ranOutOfMemory)
                throw std::bad_alloc();
            call.fail("A strip of the TIFF cannot be written");
        }
    }
    for (int strip = 0; strip < end - first; ++strip) {
        const std::uint64_t at = TIFFGetStrileOffset(tiff.get(), std::uint32_t(strip));
        const std::uint64_t bytes = TIFFGetStrileByteCount(tiff.get(), std::uint32_t(strip));
        if (at > packed.file.end || bytes > packed.file.end - at)
            throw ImageError("A strip of the TIFF cannot be written");
        packed.strips.emplace_back(at, bytes);
    }
}

/// Tells `progress` as the bands go out, at most once for each hundredth of the rows.
void tellBandDone(const WriteProgress& progress, qint64 top, qint64 bottom, qint64 height)
{
    constexpr qint64 steps = 100;
    if (progress && (bottom * steps / height != top * steps / height || bottom == height))
        progress(double(bottom) / double(height));
}

/// Each band of strips packed on a helper, and written in order by the library, which takes a strip that
/// is packed already as it is.
template <class View>
void writeStrips(TIFF* tiff, const View& view, QSize stored, StoredOrientation orientation,
                 TiffPacking packing, const WriteProgress& progress, TiffBands bands)
{
    const StripPlan plan(tiff, stored, bands);
    // Room for every helper's band and one more waiting for each. A helper that finds no room for its band
    // leaves it to the others; each band is packed anew.
    const int inFlight = std::clamp(2 * plan.helpers, 1, std::max(plan.count, 1));
    std::vector<PackedStrips> packedBands(static_cast<std::size_t>(inFlight));
    runInOrder(
        {plan.count, inFlight,
         [&](int band) {
             packStrips(view, plan, orientation, packing, band, packedBands[std::size_t(band % inFlight)]);
         },
         [&](int band) {
             PackedStrips& packed = packedBands[std::size_t(band % inFlight)];
             for (std::size_t index = 0; index < packed.strips.size(); ++index) {
                 const auto [at, bytes] = packed.strips[index];
                 const LibraryCall call;
                 if (TIFFWriteRawStrip(tiff, std::uint32_t(plan.firstStrip(band) + int(index)),
                                       packed.file.bytes.data() + at, tmsize_t(bytes)) != tmsize_t(bytes))
                     call.fail("A strip of the TIFF cannot be written");
             }
             packed = {};
             tellBandDone(progress, plan.firstRow(plan.firstStrip(band)), plan.firstRow(plan.endStrip(band)),
                          stored.height());
         },
         true},
        plan.helpers);
}

template <class View>
void writeView(QIODevice& device, const View& view, StoredOrientation orientation, TiffPacking packing,
               const WriteProgress& progress, TiffBands bands)
{
    const TiffHandle tiff = open(device, "w");
    const QSize stored = orientation.otherSize(sizeOf(view));
    const TiffPacking written = writablePacking(packing);
    const LibraryCall setUp;
    if (view.empty() || !writeFields(tiff.get(), stored, bitsPerChannel<View>, orientation, written))
        setUp.fail("The TIFF cannot be set up");

    if (written.compression == COMPRESSION_NONE)
        writeRows(tiff.get(), view, stored, orientation, progress);
    else
        writeStrips(tiff.get(), view, stored, orientation, written, progress, bands);
    const LibraryCall completion;
    if (!TIFFFlush(tiff.get()))
        completion.fail("The TIFF cannot be completed");
}

} // namespace

namespace {

/// The directory may lie anywhere in the file, and often lies at its end, after the pixels.
TiffHandle openToRead(QIODevice& device)
{
    const LookAhead directory;
    try {
        return open(device, "r");
    } catch (const ImageError&) {
        if (const std::string layout = TiffReader::layoutThatDoesNotOpen(device); !layout.empty())
            throw ImageError(layout);
        throw;
    }
}

} // namespace

TiffReader::TiffReader(QIODevice& device) : tiff_(openToRead(device))
{
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    if (!TIFFGetField(tiff_.get(), TIFFTAG_IMAGEWIDTH, &width) ||
        !TIFFGetField(tiff_.get(), TIFFTAG_IMAGELENGTH, &height) || !isReadableSize(width, height))
        throw ImageError("The TIFF is empty or too large");
    size_ = QSize(int(width), int(height));
}

int TiffReader::bitsPerSample() const
{
    return shortField(tiff_.get(), TIFFTAG_BITSPERSAMPLE);
}

bool TiffReader::isTiled() const
{
    return TIFFIsTiled(tiff_.get());
}

std::string TiffReader::colours() const
{
    return coloursOf(tiff_.get());
}

bool TiffReader::hasAlpha() const
{
    return hasAlphaSample(tiff_.get());
}

bool TiffReader::readsAtEightBits() const
{
    return bitsPerSample() == 8 || isReducedGrey(tiff_.get()) || isDeepPalette(tiff_.get()) ||
           isPacked(tiff_.get());
}

int TiffReader::orientation() const
{
    return StoredOrientation(shortField(tiff_.get(), TIFFTAG_ORIENTATION)).tag();
}

TiffPacking TiffReader::packing() const
{
    // A compression that takes no predictor knows no such tag.
    const std::uint16_t predictor = shortField(tiff_.get(), TIFFTAG_PREDICTOR);
    return {shortField(tiff_.get(), TIFFTAG_COMPRESSION), predictor == 0 ? PREDICTOR_NONE : predictor};
}

std::string TiffReader::unusualLayout() const
{
    return unusualLayoutOf(tiff_.get());
}

std::string TiffReader::layoutNotRead() const
{
    TIFF* tiff = tiff_.get();
    for (const int bits : {8, 16}) {
        try {
            requireLayout(tiff, bits, true);
            return {};
        } catch (const ImageError&) {
        }
    }
    std::string words = "The TIFF holds " + std::to_string(bitsPerSample()) + "-bit " + coloursOf(tiff);
    if (hasAlphaSample(tiff))
        words +=
            kindOfAlphaSample(tiff) == EXTRASAMPLE_ASSOCALPHA ? " with premultiplied alpha" : " with alpha";
    if (const auto [across, down] = subsamplingOf(tiff);
        shortField(tiff, TIFFTAG_PHOTOMETRIC) == PHOTOMETRIC_YCBCR && std::uint32_t(across) * down > 1)
        words += " subsampled " + std::to_string(across) + " x " + std::to_string(down);
    if (shortField(tiff, TIFFTAG_PLANARCONFIG) == PLANARCONFIG_SEPARATE)
        words += " in planes";
    if (TIFFIsTiled(tiff))
        words += " in tiles";
    return words;
}

std::string TiffReader::layoutThatDoesNotOpen(QIODevice& device)
{
    const qint64 at = device.pos();
    if (!device.seek(0))
        return {};
    const std::optional<TiffSampleFields> fields = readTiffSampleFields(device);
    device.seek(at);
    // The library sizes the strips and tiles of YCbCr in one plane by its blocks of three samples, and finds
    // none for more.
    const bool alpha = fields && (fields->extraSample == EXTRASAMPLE_ASSOCALPHA ||
                                  fields->extraSample == EXTRASAMPLE_UNASSALPHA);
    if (!alpha || fields->photometric != PHOTOMETRIC_YCBCR ||
        fields->planarConfiguration != PLANARCONFIG_CONTIG || fields->samplesPerPixel <= colourSamples)
        return {};
    return "The TIFF holds " + std::to_string(fields->bitsPerSample) + "-bit YCbCr" +
           (fields->extraSample == EXTRASAMPLE_ASSOCALPHA ? " with premultiplied alpha" : " with alpha") +
           (fields->tiled ? " in tiles" : "");
}

void TiffReader::requireReadable(int bits, DeepTiles tiles) const
{
    ::requireReadable(tiff_.get(), bits, size_, tiles == DeepTiles::Taken);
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

gil::bgra16_image_t TiffReader::read16(DeepTiles tiles)
{
    requireReadable(16, tiles);
    gil::bgra16_image_t pixels(size_.width(), size_.height());
    readPixels(tiff_.get(), gil::view(pixels));
    return pixels;
}

void TiffReader::read8(const gil::bgra8_view_t& view)
{
    if (sizeOf(view) != size_)
        throw ImageError("The TIFF has another size");
    requireReadable(8);
    readPixels(tiff_.get(), view);
}

TiffPacking writablePacking(TiffPacking wanted)
{
    if (!isWritableWithoutLoss(wanted.compression))
        return {COMPRESSION_LZW, PREDICTOR_HORIZONTAL};
    const bool predicted = takesPredictor(wanted.compression) && wanted.predictor != PREDICTOR_NONE;
    return {wanted.compression, predicted ? PREDICTOR_HORIZONTAL : PREDICTOR_NONE};
}

void writeTiff(QIODevice& device, const gil::bgra8_view_t& view, int orientation, TiffPacking packing,
               const WriteProgress& progress, TiffBands bands)
{
    writeView(device, view, StoredOrientation(orientation), packing, progress, bands);
}

void writeTiff(QIODevice& device, const gil::bgra16_view_t& view, int orientation, TiffPacking packing,
               const WriteProgress& progress, TiffBands bands)
{
    writeView(device, view, StoredOrientation(orientation), packing, progress, bands);
}

void writeTiff(QIODevice& device, const gil::bgra8_view_t& view, int orientation,
               const WriteProgress& progress)
{
    writeView(device, view, StoredOrientation(orientation), {}, progress, {});
}

void writeTiff(QIODevice& device, const gil::bgra16_view_t& view, int orientation,
               const WriteProgress& progress)
{
    writeView(device, view, StoredOrientation(orientation), {}, progress, {});
}
