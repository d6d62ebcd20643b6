#include "image/ImageLimits.h"

#include "image/BmpLayout.h"
#include "image/FileEnds.h"
#include "image/FileKinds.h"
#include "image/ImageError.h"
#include "image/JpegFrame.h"
#include "image/LookAhead.h"
#include "image/PngCodec.h"
#include "image/TiffCodec.h"
#include "image/XpmRecoding.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFileInfo>
#include <QImageReader>
#include <QScopeGuard>
#include <QtEndian>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

namespace {

/// Marks of the frame header whose scans are coded arithmetically. Such a coder spends next to nothing on a
/// likely decision and drops the zeros that end its data, so that a picture of any size, if plain enough,
/// takes a few bytes: their number bounds nothing.
bool hasArithmeticCoding(int frameMarker)
{
    constexpr int firstArithmetic = 0xC9;
    return frameMarker >= firstArithmetic;
}

/// Marks of the frame header whose scans are coded without loss, and so have no useful bound on the samples
/// that a byte stands for.
bool hasLosslessCoding(int frameMarker)
{
    constexpr std::array lossless{0xC3, 0xC7};
    return std::ranges::find(lossless, frameMarker) != lossless.end();
}

} // namespace

std::optional<JpegFrame> readJpegFrame(QIODevice& device)
{
    constexpr uchar markerStart = 0xFF;
    constexpr uchar startOfScan = 0xDA;
    constexpr uchar endOfImage = 0xD9;
    constexpr uchar firstRestart = 0xD0;
    constexpr uchar lastRestart = 0xD7;
    constexpr uchar temporary = 0x01;
    constexpr uchar firstFrame = 0xC0;
    constexpr uchar lastFrame = 0xCF;
    constexpr std::array<uchar, 3> notFrames{0xC4, 0xC8, 0xCC}; // tables and an extension
    if (device.read(2) != "\xFF\xD8")
        return std::nullopt;
    std::optional<JpegFrame> frame;
    for (;;) {
        char byte = 0;
        do {
            if (!device.getChar(&byte))
                return std::nullopt;
        } while (uchar(byte) != markerStart);
        do {
            if (!device.getChar(&byte))
                return std::nullopt;
        } while (uchar(byte) == markerStart);
        const uchar marker = uchar(byte);
        if (marker == endOfImage)
            return std::nullopt;
        // A zero follows a marker's byte within data; the others stand alone.
        if (marker == 0 || marker == temporary || (marker >= firstRestart && marker <= lastRestart))
            continue;
        const QByteArray length = device.read(2);
        if (length.size() < 2 || qFromBigEndian<quint16>(length.constData()) < 2)
            return std::nullopt;
        const qint64 rest = qFromBigEndian<quint16>(length.constData()) - 2;
        if (marker >= firstFrame && marker <= lastFrame &&
            std::ranges::find(notFrames, marker) == notFrames.end()) {
            if (frame)
                return std::nullopt;
            frame = JpegFrame{marker, length + device.read(rest)};
            if (frame->data.size() < 2 + rest)
                return std::nullopt;
        } else if (marker == startOfScan) {
            const QByteArray scan = device.read(rest);
            if (scan.size() < rest)
                return std::nullopt;
            if (frame && !scan.isEmpty())
                frame->firstScanComponents = uchar(scan[0]);
            return frame;
        } else if (device.skip(rest) < rest) {
            return std::nullopt;
        }
    }
}

namespace {

/// A Huffman-coded scan spends a bit or more on every block of 8 x 8 samples of each component.
void requireJpegData(QIODevice& device)
{
    constexpr qint64 blockSide = 8;
    constexpr qint64 samplesOfAByte = blockSide * blockSide * 8;
    const std::optional<JpegFrame> frame = readJpegFrame(device);
    // Two length bytes, the precision, the height, the width, the number of components and three bytes each.
    constexpr int componentsAt = 7;
    constexpr int componentBytes = 3;
    if (!frame || frame->data.size() <= componentsAt || hasArithmeticCoding(frame->marker))
        return;
    const QByteArray& data = frame->data;
    const int components = uchar(data[componentsAt]);
    if (data.size() < componentsAt + 1 + components * componentBytes)
        return;

    const auto samplingOf = [&](int component) {
        return uchar(data[componentsAt + 2 + component * componentBytes]);
    };
    int widest = 1;
    int tallest = 1;
    for (int component = 0; component < components; ++component) {
        widest = std::max(widest, samplingOf(component) >> 4);
        tallest = std::max(tallest, samplingOf(component) & 0xF);
    }
    const qint64 height = qFromBigEndian<quint16>(data.constData() + 3);
    const qint64 width = qFromBigEndian<quint16>(data.constData() + 5);
    const auto blocksAcross = [](qint64 side, int sampling, int most) {
        return ((side * sampling + most - 1) / most + blockSide - 1) / blockSide;
    };
    qint64 samples = 0;
    for (int component = 0; component < components; ++component) {
        samples += blocksAcross(width, samplingOf(component) >> 4, widest) *
                   blocksAcross(height, samplingOf(component) & 0xF, tallest) * blockSide * blockSide;
    }
    const qint64 expansion = hasLosslessCoding(frame->marker) ? mostUnknownExpansion : samplesOfAByte;
    if (!canHold(device.size() - device.pos(), expansion, samples))
        throw ImageError("The JPEG's data is too short for its size");
}

/// Marks of the frame header whose scans refine the whole picture in turn.
bool hasProgressiveCoding(int frameMarker)
{
    constexpr std::array progressive{0xC2, 0xCA};
    return std::ranges::find(progressive, frameMarker) != progressive.end();
}

/// The room that the toolkit's decoder takes for the JPEG at the device's position besides the picture that
/// it makes, a block for each component. Where the scans come one after another, as a progressive JPEG's do
/// and as a sequential JPEG's do when its first scan leaves out a component, the decoder keeps the
/// coefficients of every block of every component, two bytes each, until the last scan; it lays a
/// component's blocks out in whole units of its sampling. Nothing for a JPEG that is decoded as it is read,
/// and for a frame that is not decoded. Leaves the device where it was.
std::vector<qint64> jpegDecoderRoom(QIODevice& device)
{
    const qint64 start = device.pos();
    const auto resume = qScopeGuard([&] { device.seek(start); });
    const std::optional<JpegFrame> frame = readJpegFrame(device);
    constexpr int componentsAt = 7;
    constexpr int componentBytes = 3;
    if (!frame || frame->data.size() <= componentsAt)
        return {};
    const QByteArray& data = frame->data;
    const int components = uchar(data[componentsAt]);
    if (data.size() < componentsAt + 1 + components * componentBytes)
        return {};
    const bool scansInTurn = hasProgressiveCoding(frame->marker) ||
                             (frame->firstScanComponents > 0 && frame->firstScanComponents < components);
    if (!scansInTurn || hasLosslessCoding(frame->marker))
        return {};

    constexpr int mostSampling = 4;
    const auto sampling = [&](int component, bool across) {
        const int factors = uchar(data[componentsAt + 2 + component * componentBytes]);
        return across ? factors >> 4 : factors & 0xF;
    };
    int widest = 1;
    int tallest = 1;
    for (int component = 0; component < components; ++component) {
        if (sampling(component, true) < 1 || sampling(component, true) > mostSampling ||
            sampling(component, false) < 1 || sampling(component, false) > mostSampling)
            return {};
        widest = std::max(widest, sampling(component, true));
        tallest = std::max(tallest, sampling(component, false));
    }
    const qint64 height = qFromBigEndian<quint16>(data.constData() + 3);
    const qint64 width = qFromBigEndian<quint16>(data.constData() + 5);
    constexpr qint64 blockSide = 8;
    constexpr qint64 coefficientBytes = 2;
    const auto blocksAlong = [](qint64 side, int factor, int most) {
        const qint64 blocks = (side * factor + most * blockSide - 1) / (most * blockSide);
        return (blocks + factor - 1) / factor * factor;
    };
    std::vector<qint64> bytes;
    for (int component = 0; component < components; ++component) {
        bytes.push_back(blocksAlong(width, sampling(component, true), widest) *
                        blocksAlong(height, sampling(component, false), tallest) * blockSide * blockSide *
                        coefficientBytes);
    }
    return bytes;
}

/// Rows stored as they are must all be there, but for the padding after the last. Run-length codes that end
/// their picture may stand for any size; cut short, they get the loose bound, as does a file that holds
/// another format within it and is beyond our knowledge.
void requireBmpData(QIODevice& device)
{
    const qint64 start = device.pos();
    const std::optional<BmpLayout> layout = readBmpLayout(device);
    if (!layout)
        return;
    const qint64 present = std::max<qint64>(0, device.size() - start - layout->pixelsAt);
    if (layout->isStored()) {
        if (!canHold(present, 1, layout->storedBytes()))
            throw ImageError("The BMP's data is too short for its size");
        return;
    }
    if (layout->isRunLengths() && device.seek(start + layout->pixelsAt) &&
        runLengthsEnd(device.read(present), *layout))
        return;
    if (!canHold(present, mostUnknownExpansion, layout->rowBytes() * layout->height))
        throw ImageError("The BMP's data is too short for its size");
}

/// A TGA of colours stored as they are, the only kind that the toolkit reads, must hold all its pixels; the
/// toolkit makes up those that are missing. It takes the file from the device's start.
void requireTgaData(QIODevice& device)
{
    constexpr char truecolour = 2;
    if (!device.seek(0))
        return;
    const QByteArray header = device.read(tgaHeaderBytes);
    if (header.size() < tgaHeaderBytes || header[2] != truecolour)
        return;
    const qint64 dataBytes = tgaHeaderBytes + uchar(header[0]);
    if (!canHold(device.size() - dataBytes, 1, tgaBytesNeeded(header) - dataBytes))
        throw ImageError("The TGA's data is too short for its size");
}

/// A PBM, PGM or PPM must hold all its samples, as bytes or as numbers; the toolkit reads no part of one that
/// does not.
void requirePnmData(QIODevice& device)
{
    const std::variant<PnmHeader, PnmHeaderFault> read = readPnmHeader(device);
    const auto* header = std::get_if<PnmHeader>(&read);
    if (header && !canHold(device.size() - device.pos(), 1, header->leastDataBytes()))
        throw ImageError("The " + header->name().toStdString() + "'s data is too short for its size");
}

/// The toolkit takes each "0x" and the two hex digits after it, from the end of an XBM's header on, as the
/// next byte of eight pixels of its row; one that lacks some makes up the rest. An X10 XBM's values are of
/// 16 pixels each. No file holds more than one value for every four of its bytes.
void requireXbmData(QIODevice& device)
{
    constexpr qint64 valueBytes = 4;
    const std::optional<XbmHeader> header = readXbmHeader(device);
    if (!header)
        return;
    if (!isReadableSize(header->width, header->height))
        return;
    const qint64 values = xbmValuesOf(*header, hasX10Values(device, *header));
    if (!canHold(device.size() - device.pos() - header->end, 1, values * valueBytes))
        throw ImageError("The XBM's data is too short for its size");
}

/// Whether the toolkit would decode the values of an XBM, from the end of its header at the device's
/// position, of a picture of `values` bytes: it reads a line in pieces of at most 299 bytes, looks in each
/// for "0x" only up to a zero byte, and passes over one in the last three bytes of its piece. The first piece
/// that holds one begins the values; each that it takes must have two hex digits after it, and the values may
/// stop early. Moves the device on.
bool decodesXbmValues(QIODevice& device, qint64 values)
{
    constexpr qint64 pieceBytes = 300;
    std::array<char, pieceBytes + 1> piece{};
    qint64 length = 0;
    const char* value = nullptr;
    const auto readPiece = [&] {
        length = device.readLine(piece.data(), pieceBytes);
        if (length <= 0)
            return false;
        piece[std::size_t(length)] = '\0';
        value = std::strstr(piece.data(), "0x");
        return true;
    };
    do {
        if (!readPiece())
            return false;
    } while (!value);
    const auto isHex = [](char digit) { return std::isxdigit(uchar(digit)) != 0; };
    for (qint64 found = 0; found < values;) {
        if (value && value < piece.data() + length - 3) {
            if (!isHex(value[2]) || !isHex(value[3]))
                return false;
            ++found;
            value = std::strstr(value + 2, "0x");
        } else if (!readPiece()) {
            return true;
        }
    }
    return true;
}

/// Whether a reader of the toolkit's other than the XBM's takes the file at the device's position: the
/// toolkit may then know it by that reader's format, before it would decode it as an XBM. Leaves the device
/// where it was.
bool anotherReaderTakes(QIODevice& device)
{
    const qint64 start = device.pos();
    const auto resume = qScopeGuard([&] { device.seek(start); });
    for (const QByteArray& format : QImageReader::supportedImageFormats()) {
        if (format == "xbm" || !device.seek(start))
            continue;
        QImageReader reader(&device, format);
        reader.setAutoDetectImageFormat(false);
        if (reader.canRead())
            return true;
    }
    return false;
}

/// Whether the file at the device's position is an XBM whose data cannot hold the picture that its header
/// claims, as `requireXbmData` weighs it, and that the toolkit would decode: by the header that its own
/// reader reads, and the values after it, where no other reader takes it. Reads such a file once through at
/// most, and any other no further than `readXbmHeader` does. Leaves the device where it was.
bool isXbmBeyondItsData(QIODevice& device)
{
    if (device.isSequential())
        return false;
    const LookAhead lookAhead;
    const qint64 start = device.pos();
    const auto resume = qScopeGuard([&] { device.seek(start); });
    try {
        requireXbmData(device);
        return false;
    } catch (const ImageError&) {
    }
    const std::optional<XbmHeader> header = readXbmHeader(device);
    return header && device.seek(start + header->end) &&
           decodesXbmValues(device, (header->width + 7) / 8 * header->height) && device.seek(start) &&
           !anotherReaderTakes(device);
}

/// The codes of a GIF's first picture, the one that is read, grow no wider than 12 bits, and each stands for
/// no more pixels than the 4096 entries of the table: at most 2731 pixels a byte. The toolkit makes up the
/// pixels of a picture whose codes stop early.
///
/// A screen of no width or no height is no GIF's. The toolkit makes such a side as long as the first picture
/// reaches, its offset included, and the other side the screen's, whatever the file holds: a few bytes may
/// claim a gigabyte. Only a screen of no size at all whose first picture lies at its corner makes the
/// picture that the file holds, which is what such a file means; any other is refused.
void requireGifData(QIODevice& device)
{
    constexpr qint64 mostPixelsOfAByte = (4096 * 8 + 11) / 12;
    constexpr qint64 screenEnd = 13;
    constexpr qint64 descriptionBytes = 9;
    constexpr uchar extension = 0x21;
    constexpr uchar picture = 0x2C;
    const qint64 start = device.pos();
    const QByteArray header = device.read(screenEnd);
    if (header.size() < screenEnd || !(header.startsWith("GIF87a") || header.startsWith("GIF89a")))
        return;
    // The flag of a table of colours and its size, which is 2 to the power of the three lowest bits plus one.
    const auto coloursBytes = [](char packed) {
        return uchar(packed) & 0x80 ? qint64(3) << ((uchar(packed) & 7) + 1) : 0;
    };
    if (!device.seek(start + screenEnd + coloursBytes(header[10])))
        return;
    for (;;) {
        char block = 0;
        if (!device.getChar(&block))
            return;
        if (uchar(block) == picture)
            break;
        char label = 0;
        if (uchar(block) != extension || !device.getChar(&label))
            return;
        for (char length = 1; length != 0;) {
            if (!device.getChar(&length) || device.skip(uchar(length)) < uchar(length))
                return;
        }
    }
    const QByteArray description = device.read(descriptionBytes);
    if (description.size() < descriptionBytes || !device.seek(device.pos() + coloursBytes(description[8])))
        return;
    const qint64 screenWidth = qFromLittleEndian<quint16>(header.constData() + 6);
    const qint64 screenHeight = qFromLittleEndian<quint16>(header.constData() + 8);
    const qint64 left = qFromLittleEndian<quint16>(description.constData());
    const qint64 top = qFromLittleEndian<quint16>(description.constData() + 2);
    if (screenWidth == 0 && screenHeight == 0 && (left != 0 || top != 0))
        throw ImageError("The GIF's screen has no size, and its first picture lies away from its corner");
    if (screenWidth == 0 && screenHeight != 0)
        throw ImageError("The GIF's screen is 0 pixels wide");
    if (screenHeight == 0 && screenWidth != 0)
        throw ImageError("The GIF's screen is 0 pixels high");
    const qint64 width = qFromLittleEndian<quint16>(description.constData() + 4);
    const qint64 height = qFromLittleEndian<quint16>(description.constData() + 6);
    if (!canHold(device.size() - device.pos(), mostPixelsOfAByte, width * height))
        throw ImageError("The GIF's data is too short for its size");
}

/// The pictures within an MNG are PNGs, each of which must hold its rows in the deflated data that follows
/// its header, as a PNG must; libmng makes up what is missing. Interlacing only adds to the rows. None may
/// be beyond the limit.
void requireMngData(QIODevice& device)
{
    constexpr qint64 signatureBytes = 8;
    constexpr qint64 headerBytes = 8; // the length and the type
    constexpr qint64 checksumBytes = 4;
    constexpr qint64 imageHeaderBytes = 13;
    if (device.read(signatureBytes) != "\x8AMNG\r\n\x1A\n")
        return;
    qint64 needed = -1; // of the picture whose header came last, until its end
    qint64 stored = 0;
    for (;;) {
        const QByteArray chunk = device.read(headerBytes);
        if (chunk.size() < headerBytes)
            break;
        const qint64 length = qFromBigEndian<quint32>(chunk.constData());
        const QByteArrayView type = QByteArrayView(chunk).sliced(4);
        if (type == "IHDR") {
            const QByteArray content = device.read(std::min(length, imageHeaderBytes));
            if (content.size() < imageHeaderBytes)
                break;
            const qint64 width = qFromBigEndian<quint32>(content.constData());
            const qint64 height = qFromBigEndian<quint32>(content.constData() + 4);
            const int depth = uchar(content[8]);
            const int colourType = uchar(content[9]);
            constexpr std::array channelsOf{1, 0, 3, 1, 2, 0, 4};
            const int channels =
                colourType < int(channelsOf.size()) ? channelsOf[std::size_t(colourType)] : 0;
            // libmng takes the room for the whole picture at its header, whatever frame shows it.
            if (width > 0 && height > 0 && !isReadableSize(width, height))
                throw ImageError("The MNG holds a picture larger than can be opened");
            needed = isReadableSize(width, height) ? height * (1 + (width * channels * depth + 7) / 8) : -1;
            stored = 0;
            if (!device.skip(length - content.size() + checksumBytes))
                break;
            continue;
        }
        if (type == "IDAT")
            stored += length;
        if (type == "IEND" && needed >= 0 && !canHold(stored, mostDeflateExpansion, needed))
            throw ImageError("The MNG's data is too short for its size");
        if (type == "IEND" || type == "MEND")
            needed = -1;
        if (type == "MEND" || device.skip(length + checksumBytes) < length + checksumBytes)
            break;
    }
    if (needed >= 0 && !canHold(stored, mostDeflateExpansion, needed))
        throw ImageError("The MNG's data is too short for its size");
}

/// An ICNS element as the toolkit takes it on its way to the first icon.
struct IcnsElement {
    enum Kind {
        passedOver, ///< no icon: the table of contents, its version, a palette, a container, a mask alone, or
                    ///< an element whose type or length fits no icon
        png,        ///< an icon of any type whose data is a PNG, of the PNG's sides
        stored,     ///< an icon whose bytes are its pixels, as they are
        coded,      ///< an icon of 24-bit colours, run-length coded
    };
    Kind kind = passedOver;
    qint64 width = 0;
    qint64 height = 0;
    /// Of a stored icon, the bytes of its pixels, which the toolkit reads whatever the element holds.
    qint64 pixelBytes = 0;
};

/// How the toolkit takes an ICNS element of the `type`, whose data of `length` bytes begins with `first`.
/// Its type names, after up to four letters, a group by a letter, a depth of up to two digits and whether it
/// is a mask ('#', 'm' or 'k'), and is refused otherwise. The data of any such element may be a PNG. Else
/// the sides are those of a square whose pixels, or twice them with a mask after the pixels, fill the data at
/// the depth, 1, 4, 8 or 32 bits, where a square of whole blocks of 16 pixels does; one that fills the data
/// once and has a mask's type is a mask alone. An element of no data is no icon. Else an icon of the small
/// group ('m') is of 16 x 12 pixels, whatever its data; one of 32 bits and of another known group is
/// run-length coded, at the group's side.
IcnsElement icnsElementOf(QByteArrayView type, qint64 length, QByteArrayView first)
{
    constexpr std::array passedOver{"TOC ", "icnV", "clut", "tile", "over", "open", "drop", "odrp"};
    if (std::ranges::any_of(passedOver, [&](const char* name) { return type == name; }))
        return {};
    const auto isLetter = [](char c) { return std::isalpha(uchar(c)) != 0; };
    const auto isDigit = [](char c) { return std::isdigit(uchar(c)) != 0; };
    const auto isMaskMark = [](char c) { return c == '#' || c == 'm' || c == 'k'; };
    // As the toolkit's pattern matches it: the most letters before the group that leave a match.
    qsizetype leading = 0;
    while (leading < type.size() && leading < 4 && isLetter(type[leading]))
        ++leading;
    std::optional<char> group;
    QByteArrayView digits;
    QByteArrayView marks;
    for (qsizetype junk = leading; junk >= 0 && !group; --junk) {
        if (junk >= type.size() || !isLetter(type[junk]))
            continue;
        qsizetype at = junk + 1;
        const qsizetype digitsAt = at;
        while (at < type.size() && at - digitsAt < 2 && isDigit(type[at]))
            ++at;
        const qsizetype marksAt = at;
        while (at < type.size() && at - marksAt < 2 && isMaskMark(type[at]))
            ++at;
        if (at != type.size())
            continue;
        group = type[junk];
        digits = type.sliced(digitsAt, marksAt - digitsAt);
        marks = type.sliced(marksAt);
    }
    if (!group)
        return {};
    if (length <= 0)
        return {};
    constexpr qint64 pngSidesEnd = 24; // the signature, the header chunk's length and type, the sides
    if (first.startsWith(QByteArrayView("\x89PNG\r\n\x1a\n"))) {
        if (first.size() < pngSidesEnd)
            return {IcnsElement::png};
        return {IcnsElement::png, qFromBigEndian<quint32>(first.data() + 16),
                qFromBigEndian<quint32>(first.data() + 20)};
    }
    const int depth = digits.isEmpty() ? 1 : digits.toByteArray().toInt();
    if (depth != 1 && depth != 4 && depth != 8 && depth != 32)
        return {};
    // Of the sides that icons have, all of whole blocks of 16 pixels.
    constexpr qint64 sideUnit = 16;
    const auto sideOf = [](qint64 pixels) {
        const auto side = qint64(std::llround(std::sqrt(double(pixels))));
        return side > 0 && side % sideUnit == 0 && side * side == pixels ? side : 0;
    };
    const bool once = length * 8 % depth == 0;
    const qint64 pixels = length * 8 / depth;
    if (const qint64 side = once ? sideOf(pixels) : 0; side > 0) {
        if (!marks.isEmpty())
            return {};
        return {IcnsElement::stored, side, side, length};
    }
    if (const qint64 side = once && pixels % 2 == 0 ? sideOf(pixels / 2) : 0; side > 0)
        return {IcnsElement::stored, side, side, length / 2};
    if (*group == 'm')
        return {IcnsElement::stored, 16, 12, 16 * 12 * depth / 8};
    constexpr std::array<std::pair<char, int>, 4> codedSides{{{'s', 16}, {'l', 32}, {'h', 48}, {'t', 128}}};
    const auto coded = std::ranges::find(codedSides, *group, &std::pair<char, int>::first);
    if (depth != 32 || coded == codedSides.end())
        return {};
    return {IcnsElement::coded, coded->second, coded->second};
}

/// Of an ICNS, the element of its first icon.
struct FirstIcnsIcon {
    IcnsElement icon;
    qint64 dataAt = 0; ///< on the device
    qint64 length = 0; ///< of the data, as the element's header gives it
};

/// The first icon that the toolkit reads of the ICNS at the device's position, which its masks, its table of
/// contents and elements that fit no icon may come before; nothing where the elements cannot be followed to
/// one. Moves the device on.
std::optional<FirstIcnsIcon> firstIcnsIcon(QIODevice& device)
{
    constexpr qint64 headerBytes = 8; // a type and a length that counts the header too
    constexpr qint64 firstBytes = 24;
    const QByteArray file = device.read(headerBytes);
    if (file.size() < headerBytes || !file.startsWith("icns"))
        return std::nullopt;
    for (;;) {
        const QByteArray header = device.read(headerBytes);
        if (header.size() < headerBytes)
            return std::nullopt;
        const QByteArrayView type = QByteArrayView(header).first(4);
        const qint64 length = qint64(qFromBigEndian<quint32>(header.constData() + 4)) - headerBytes;
        if (length < 0)
            return std::nullopt;
        const qint64 dataAt = device.pos();
        const IcnsElement element = icnsElementOf(type, length, device.peek(std::min(length, firstBytes)));
        if (element.kind != IcnsElement::passedOver)
            return FirstIcnsIcon{element, dataAt, length};
        if (device.skip(length) < length)
            return std::nullopt;
    }
}

/// Whether the run-length codes of an icon of `pixels` pixels, in `data`, fill it: red, green and blue one
/// after another, each in runs of the next 1 to 128 bytes as they are, or of the one byte after a count of
/// 3 to 130, where a run that would reach into the next colour ends with this one. Four bytes of nought may
/// come first.
bool codesFillIcon(QByteArrayView data, qint64 pixels)
{
    constexpr int colours = 3;
    constexpr uchar repeats = 0x80;
    constexpr int leastRepeat = 125; // taken from the count of a run of one byte repeated
    qsizetype at = data.size() >= 4 && data.first(4) == QByteArrayView("\0\0\0\0", 4) ? 4 : 0;
    for (int colour = 0; colour < colours; ++colour) {
        for (qint64 filled = 0; filled < pixels;) {
            if (at >= data.size())
                return false;
            const uchar count = uchar(data[at++]);
            const bool repeated = (count & repeats) != 0;
            const qint64 run = std::min<qint64>(repeated ? count - leastRepeat : count + 1, pixels - filled);
            const qint64 bytes = repeated ? 1 : run;
            if (data.size() - at < bytes)
                return false;
            at += bytes;
            filled += run;
        }
    }
    return true;
}

/// The toolkit reads an ICNS's first icon, as `firstIcnsIcon` finds it. A stored icon takes the bytes of its
/// pixels from the element after where its own are too few, and from nowhere past the file's end; a coded
/// icon leaves the pixels that its codes do not reach as memory held them, and takes the codes on from the
/// next element: an icon's element must hold its pixels or its codes.
void requireIcnsData(QIODevice& device)
{
    const std::optional<FirstIcnsIcon> first = firstIcnsIcon(device);
    if (!first)
        return;
    const auto& [icon, dataAt, length] = *first;
    if (icon.kind == IcnsElement::stored && std::min(length, device.size() - dataAt) < icon.pixelBytes)
        throw ImageError("The ICNS's icon data is too short for its size");
    if (icon.kind != IcnsElement::coded || !device.seek(dataAt))
        return;
    const qint64 pixels = icon.width * icon.height;
    // A run of a byte as it is takes two bytes, with its count, at most; and four bytes may come first.
    constexpr qint64 mostBytesOfAPixel = 2;
    const QByteArray codes = device.read(std::min(length, 4 + 3 * pixels * mostBytesOfAPixel));
    if (!codesFillIcon(codes, pixels))
        throw ImageError("The ICNS's icon data is too short for its size");
}

/// The missing padding after the last row of a BMP whose rows are stored as they are; none where all is
/// there or more than padding is missing. Leaves the device where it was.
qint64 missingBmpPadding(QIODevice& device)
{
    const qint64 start = device.pos();
    const auto resume = qScopeGuard([&] { device.seek(start); });
    const std::optional<BmpLayout> layout = readBmpLayout(device);
    if (!layout || !layout->isStored())
        return 0;
    const qint64 present = std::max<qint64>(0, device.size() - start - layout->pixelsAt);
    const qint64 missing = layout->rowBytes() * layout->height - present;
    return present >= layout->storedBytes() && missing > 0 ? missing : 0;
}

/// The size of the picture that the toolkit makes of the file of `format` at `start`: of a GIF, its screen,
/// and of an MNG, the frame that its header gives, which their pictures may fill only in part; of an ICNS,
/// its first icon, as `firstIcnsIcon` finds it, since the toolkit tells no size of one; of any other,
/// the size that the toolkit's reading of the header claims. A GIF's screen of no size leaves its first
/// picture. Leaves the device where it was.
QSize madeSize(QIODevice& device, qint64 start, const QByteArray& format, QSize claimed)
{
    if ((format != "gif" && format != "mng" && format != "icns") || device.isSequential())
        return claimed;
    const LookAhead lookAhead;
    const qint64 resume = device.pos();
    const auto back = qScopeGuard([&] { device.seek(resume); });
    if (!device.seek(start))
        return claimed;
    if (format == "icns") {
        const std::optional<FirstIcnsIcon> first = firstIcnsIcon(device);
        constexpr qint64 widest = std::numeric_limits<int>::max();
        if (!first || first->icon.width <= 0 || first->icon.height <= 0)
            return claimed;
        return QSize(int(std::min(first->icon.width, widest)), int(std::min(first->icon.height, widest)));
    }
    if (format == "gif") {
        constexpr qint64 screenEnd = 10; // the signature, the width and the height
        const QByteArray header = device.read(screenEnd);
        if (header.size() < screenEnd || !(header.startsWith("GIF87a") || header.startsWith("GIF89a")))
            return claimed;
        const int width = qFromLittleEndian<quint16>(header.constData() + 6);
        const int height = qFromLittleEndian<quint16>(header.constData() + 8);
        return width > 0 && height > 0 ? QSize(width, height) : claimed;
    }
    constexpr qint64 frameEnd = 24; // the signature, the header chunk's length and type, the width and height
    const QByteArray header = device.read(frameEnd);
    if (header.size() < frameEnd || !header.startsWith("\x8AMNG\r\n\x1A\n") || header.mid(12, 4) != "MHDR")
        return claimed;
    constexpr qint64 widest = std::numeric_limits<int>::max();
    const auto side = [&](int at) {
        return int(std::min<qint64>(qFromBigEndian<quint32>(header.constData() + at), widest));
    };
    return QSize(side(16), side(20));
}

/// The first string of the XPM at the device's position: its width, its height, the number of its colours and
/// the characters of a pixel, as the toolkit reads them. Nothing where that string does not begin the text
/// within the first block. Moves the device on.
std::optional<QSize> xpmSize(QIODevice& device)
{
    constexpr qint64 block = 64 * 1024;
    const QByteArray text = device.read(block);
    if (!text.startsWith("/* XPM"))
        return std::nullopt;
    const qsizetype open = text.indexOf('"');
    const qsizetype close = open < 0 ? -1 : text.indexOf('"', open + 1);
    if (close < 0)
        return std::nullopt;
    const QList<QByteArray> values = text.mid(open + 1, close - open - 1).simplified().split(' ');
    bool wide = false;
    bool high = false;
    const qint64 width = values.value(0).toLongLong(&wide);
    const qint64 height = values.value(1).toLongLong(&high);
    if (!wide || !high || width <= 0 || height <= 0)
        return std::nullopt;
    constexpr qint64 widest = std::numeric_limits<int>::max();
    return QSize(int(std::min(width, widest)), int(std::min(height, widest)));
}

/// The sides that the XBM at the device's position claims, as the toolkit's reader takes them: the number
/// that ends the first line that begins with "#define", and that of the next, within the first lines. Unlike
/// `readXbmHeader`, also where the toolkit then finds them beyond its bound and no header at all. Moves the
/// device on.
std::optional<QSize> xbmSize(QIODevice& device)
{
    constexpr int mostLines = 16;
    constexpr qint64 longestLine = 1024;
    std::array<qint64, 2> sides{};
    std::size_t found = 0;
    for (int line = 0; line < mostLines && found < sides.size(); ++line) {
        const QByteArray text = device.readLine(longestLine).trimmed();
        if (text.isEmpty() && device.atEnd())
            break;
        if (!text.startsWith("#define"))
            continue;
        bool ok = false;
        sides[found++] = text.mid(text.lastIndexOf(' ') + 1).toLongLong(&ok);
        if (!ok || sides[found - 1] <= 0)
            return std::nullopt;
    }
    if (found < sides.size())
        return std::nullopt;
    constexpr qint64 widest = std::numeric_limits<int>::max();
    return QSize(int(std::min(sides[0], widest)), int(std::min(sides[1], widest)));
}

/// The size that the header of the file of `format` at `start` claims, for the formats whose toolkit
/// readers bound their pictures short of our own limit and refuse one beyond it, as one that they could not
/// read, without a size; with that bound. `made` is the size of the picture that the toolkit makes of a GIF.
/// Nothing where the header is within the bound, or is not read here. Leaves the device where it was.
std::optional<std::pair<QSize, ReaderBound>> beyondReaderBound(QIODevice& device, qint64 start,
                                                               const QByteArray& format, QSize made)
{
    // As the readers refuse them: the GIF's screen of 2 to the power of 28 pixels, a PNG's side beyond a
    // million, a JPEG's beyond 65500, a TGA of more pixels than 8192 x 8192, and a side of a PBM, a PGM, a
    // PPM, an XBM or an XPM beyond 32767.
    constexpr qint64 mostPixelsOfAGif = maxImagePixels - 1;
    constexpr qint64 mostSideOfAPng = 1'000'000;
    constexpr qint64 mostSideOfAJpeg = 65'500;
    constexpr qint64 mostPixelsOfATga = qint64(8192) * 8192;
    constexpr qint64 mostSideOfText = 32'767;
    if (device.isSequential())
        return std::nullopt;
    const LookAhead lookAhead;
    const qint64 resume = device.pos();
    const auto back = qScopeGuard([&] { device.seek(resume); });
    // A TGA is taken from the device's start.
    if (!device.seek(format == "tga" ? 0 : start))
        return std::nullopt;
    std::optional<QSize> size;
    ReaderBound bound;
    constexpr qint64 widest = std::numeric_limits<int>::max();
    const auto sizeOf = [&](qint64 width, qint64 height) {
        return QSize(int(std::min(width, widest)), int(std::min(height, widest)));
    };
    if (format == "gif") {
        size = made;
        bound = {"GIF", 0, mostPixelsOfAGif};
    } else if (format == "png") {
        constexpr qint64 headerEnd = 24; // the signature, the header chunk's length and type, the sides
        const QByteArray header = device.read(headerEnd);
        if (header.size() == headerEnd && header.startsWith("\x89PNG\r\n\x1a\n") &&
            header.mid(12, 4) == "IHDR")
            size = sizeOf(qFromBigEndian<quint32>(header.constData() + 16),
                          qFromBigEndian<quint32>(header.constData() + 20));
        bound = {"PNG", mostSideOfAPng, 0};
    } else if (format == "jpeg") {
        constexpr int sidesEnd = 7; // the length, the precision, the height and the width
        const std::optional<JpegFrame> frame = readJpegFrame(device);
        if (frame && frame->data.size() >= sidesEnd)
            size = sizeOf(qFromBigEndian<quint16>(frame->data.constData() + 5),
                          qFromBigEndian<quint16>(frame->data.constData() + 3));
        bound = {"JPEG", mostSideOfAJpeg, 0};
    } else if (format == "tga") {
        constexpr char truecolour = 2; // the only kind that the toolkit reads
        const QByteArray header = device.read(tgaHeaderBytes);
        if (header.size() == tgaHeaderBytes && header[2] == truecolour)
            size = sizeOf(qFromLittleEndian<quint16>(header.constData() + 12),
                          qFromLittleEndian<quint16>(header.constData() + 14));
        bound = {"TGA", 0, mostPixelsOfATga};
    } else if (format == "pbm" || format == "pgm" || format == "ppm") {
        const std::variant<PnmHeader, PnmHeaderFault> read = readPnmHeader(device);
        if (const auto* header = std::get_if<PnmHeader>(&read)) {
            size = sizeOf(header->width, header->height);
            bound = {header->name(), mostSideOfText, 0};
        }
    } else if (format == "xbm") {
        size = xbmSize(device);
        bound = {"XBM", mostSideOfText, 0};
    } else if (format == "xpm") {
        size = xpmSize(device);
        bound = {"XPM", mostSideOfText, 0};
    }
    if (!size || size->isEmpty())
        return std::nullopt;
    const bool beyond = (bound.mostSide > 0 && std::max(size->width(), size->height()) > bound.mostSide) ||
                        (bound.mostPixels > 0 && qint64(size->width()) * size->height() > bound.mostPixels);
    if (!beyond)
        return std::nullopt;
    return std::pair(*size, bound);
}

/// Whether the file at the device's position is an XBM whose header claims a picture beyond the bound of the
/// toolkit's reader, which then knows it by no format at all, and that no other reader takes. Leaves the
/// device where it was.
bool isXbmBeyondItsReader(QIODevice& device)
{
    if (device.isSequential())
        return false;
    const LookAhead lookAhead;
    const qint64 start = device.pos();
    const auto resume = qScopeGuard([&] { device.seek(start); });
    return beyondReaderBound(device, start, "xbm", {}) && !anotherReaderTakes(device);
}

/// The toolkit tells a picture that finds no room as one that it could not read, so the room that it will
/// take is sought first, where it comes from, and given back at once: that of the picture, and the
/// `decoders` own, in the blocks that it holds beside the picture.
void requireRoomFor(QSize size, QImage::Format format, const std::vector<qint64>& decoders = {})
{
    if (!size.isValid() || format == QImage::Format_Invalid)
        return;
    const std::size_t bytes = std::size_t(size.width()) * std::size_t(size.height()) *
                              QImage::toPixelFormat(format).bitsPerPixel() / 8;
    std::vector<void*> held;
    held.reserve(decoders.size() + 1);
    const auto giveBack = qScopeGuard([&] {
        for (void* block : held)
            ::operator delete(block);
    });
    const auto hold = [&](std::size_t blockBytes) {
        held.push_back(::operator new(blockBytes, std::nothrow));
        if (!held.back())
            throw std::bad_alloc();
    };
    hold(bytes);
    for (const qint64 blockBytes : decoders)
        hold(std::size_t(blockBytes));
}

/// Whether the file ends with the signature by which the toolkit knows a TGA, after a header at least. Leaves
/// the device where it was.
bool endsAsTga(QIODevice& device)
{
    const QByteArray signature("TRUEVISION-XFILE.", 18);
    const qint64 size = device.size();
    const qint64 resume = device.pos();
    const auto back = qScopeGuard([&] { device.seek(resume); });
    return size >= tgaHeaderBytes + signature.size() && device.seek(size - signature.size()) &&
           device.read(signature.size()) == signature;
}

/// Whether the file's last byte is a digit. Leaves the device where it was.
bool endsInDigit(QIODevice& device)
{
    const qint64 resume = device.pos();
    const auto back = qScopeGuard([&] { device.seek(resume); });
    char last = 0;
    return device.size() > 0 && device.seek(device.size() - 1) && device.getChar(&last) &&
           std::isdigit(uchar(last));
}

/// The rest of the signature by which the toolkit knows a TGA, where the file ends within it, after the first
/// four of its characters, and a header of colours stored as they are and all the pixels that it gives come
/// before; empty otherwise. Leaves the device where it was.
QByteArray missingTgaSignature(QIODevice& device)
{
    constexpr char truecolour = 2;
    constexpr qsizetype leastKept = 4;
    constexpr qint64 offsetsBytes = 8; // of the extension and the developer's areas, before the signature
    const QByteArray signature("TRUEVISION-XFILE.", 18);
    const LookAhead lookAhead;
    const qint64 size = device.size();
    const qint64 resume = device.pos();
    const auto back = qScopeGuard([&] { device.seek(resume); });
    if (size < tgaHeaderBytes + signature.size() || !device.seek(size - signature.size()))
        return {};
    const QByteArray end = device.read(signature.size());
    for (qsizetype kept = signature.size() - 1; kept >= leastKept; --kept) {
        if (!end.endsWith(signature.first(kept)))
            continue;
        const QByteArray header = device.seek(0) ? device.read(tgaHeaderBytes) : QByteArray();
        const bool holdsPixels = header.size() == tgaHeaderBytes && header[2] == truecolour &&
                                 size >= tgaBytesNeeded(header) + offsetsBytes + kept;
        return holdsPixels ? signature.sliced(kept) : QByteArray();
    }
    return {};
}

/// Another device's bytes and then `end`, which it lacks.
class WithEnd : public QIODevice {
public:
    WithEnd(QIODevice& file, const QByteArray& end) : file_(file), end_(end) { open(ReadOnly); }

    bool isSequential() const override { return false; }
    qint64 size() const override { return file_.size() + end_.size(); }

protected:
    qint64 readData(char* data, qint64 most) override
    {
        const qint64 at = pos();
        if (at < file_.size())
            return file_.seek(at) ? file_.read(data, std::min(most, file_.size() - at)) : -1;
        const qint64 count = std::min(most, size() - at);
        std::memcpy(data, end_.constData() + (at - file_.size()), std::size_t(count));
        return count;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QIODevice& file_;
    QByteArray end_;
};

/// A TGA on another device, as if the words that identify it were not there: the toolkit reads them as
/// pixels. Like the toolkit, it takes the file from the device's start.
class TgaWithoutIdentity : public QIODevice {
public:
    /// Of the TGA whose header is `header`.
    TgaWithoutIdentity(QIODevice& file, const QByteArray& header)
        : file_(file), header_(header), skipped_(uchar(header[0]))
    {
        header_[0] = 0;
        open(ReadOnly);
    }

    bool isSequential() const override { return false; }
    qint64 size() const override { return file_.size() - skipped_; }

protected:
    qint64 readData(char* data, qint64 most) override
    {
        const qint64 at = pos();
        if (at < tgaHeaderBytes) {
            const qint64 count = std::min(most, tgaHeaderBytes - at);
            std::memcpy(data, header_.constData() + at, std::size_t(count));
            return count;
        }
        return file_.seek(skipped_ + at) ? file_.read(data, most) : -1;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QIODevice& file_;
    QByteArray header_;
    qint64 skipped_;
};

/// The toolkit's reading of a TIFF leaves the pixels that its strips do not hold as the memory had been, as
/// where a JPEG strip is smaller than the strip that it stands for: the same file then read differently each
/// time, with what an earlier picture had left there. It is read into a picture made black first, of the
/// size and format that the toolkit would make, which it then fills.
QImage readTiff(QImageReader& reader, QSize size)
{
    QImage image(size, reader.imageFormat());
    if (image.isNull())
        return reader.read();
    image.fill(0);
    return reader.read(&image) ? image : QImage();
}

/// Makes the pixels of the picture outside `kept` transparent.
void clearAround(QImage& image, QRect kept)
{
    kept &= image.rect();
    if (kept == image.rect() || image.depth() % 8 != 0)
        return;
    const auto pixelBytes = std::size_t(image.depth() / 8);
    const auto width = std::size_t(image.width());
    for (int y = 0; y < image.height(); ++y) {
        uchar* row = image.scanLine(y);
        if (!row)
            throw std::bad_alloc();
        if (!kept.isValid() || y < kept.top() || y > kept.bottom()) {
            std::memset(row, 0, width * pixelBytes);
            continue;
        }
        const auto left = std::size_t(kept.left());
        const auto right = std::size_t(kept.right()) + 1;
        std::memset(row, 0, left * pixelBytes);
        std::memset(row + right * pixelBytes, 0, (width - right) * pixelBytes);
    }
}

/// The toolkit composes the first frame of an animated WebP on a canvas that it clears only where the file
/// says that a frame has alpha: elsewhere, the pixels around a first frame smaller than the canvas are what
/// memory held. They are made transparent, as they are on the canvas that the toolkit clears. The picture
/// that the toolkit gives is a copy of its canvas, its own.
QImage readWebp(QImageReader& reader)
{
    QImage image = reader.read();
    const QRect frame = reader.currentImageRect();
    if (!image.isNull() && frame.isValid())
        clearAround(image, frame);
    return image;
}

/// An X10 XBM, whose values are of 16 pixels each, the first in the lowest bit, and whose rows are whole
/// values, read as the toolkit reads an XBM of the same pixels: one bit a pixel, in white where a bit is
/// clear and in black where it is set, with the values that the file lacks clear. A value without a hex
/// digit after its "0x", but at the file's end, is refused, as the toolkit refuses one. The values are read
/// from `header`'s end on the device, from its position, a block at a time.
QImage readX10Xbm(QIODevice& device, const XbmHeader& header)
{
    constexpr qint64 block = 64 * 1024;
    constexpr qsizetype mostDigits = 4;
    QImage image(int(header.width), int(header.height), QImage::Format_MonoLSB);
    if (image.isNull())
        throw std::bad_alloc();
    image.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    image.fill(0);
    if (!device.seek(device.pos() + header.end))
        return {};
    const qint64 valuesInRow = (header.width + 15) / 16;
    const qint64 rowBytes = (header.width + 7) / 8;
    const qint64 needed = xbmValuesOf(header, true);
    const auto put = [&](qint64 index, quint32 value) {
        uchar* row = image.scanLine(int(index / valuesInRow));
        const qint64 at = index % valuesInRow * 2;
        row[at] = uchar(value & 0xFF);
        if (at + 1 < rowBytes)
            row[at + 1] = uchar(value >> 8);
    };
    const auto digitOf = [](char digit) {
        return std::isdigit(uchar(digit)) ? digit - '0' : std::tolower(uchar(digit)) - 'a' + 10;
    };
    qint64 found = 0;
    QByteArray pending;
    for (bool ended = false; found < needed && !ended;) {
        const QByteArray read = device.read(block);
        ended = read.isEmpty();
        pending += read;
        qsizetype at = pending.indexOf("0x");
        // A value may end in the next block, unless there is none.
        for (; at >= 0 && found < needed && (ended || at + 2 + mostDigits < pending.size());
             at = pending.indexOf("0x", at + 2)) {
            quint32 value = 0;
            qsizetype digits = 0;
            for (; digits < mostDigits && at + 2 + digits < pending.size() &&
                   std::isxdigit(uchar(pending[at + 2 + digits]));
                 ++digits)
                value = value << 4 | quint32(digitOf(pending[at + 2 + digits]));
            // The file may have been cut just after a value's "0x".
            if (digits == 0 && at + 2 == pending.size())
                break;
            if (digits == 0)
                return {};
            put(found++, value);
        }
        pending = at < 0 ? pending.right(1) : pending.sliced(at);
    }
    return image;
}

/// The toolkit reads two digits of each of an X10 XBM's values, and makes up the rows that it then lacks:
/// such a file is read here, where the device can seek. `start`, where the file starts, is negative on a
/// device that cannot seek.
QImage readXbm(QImageReader& reader, qint64 start)
{
    QIODevice& device = *reader.device();
    const qint64 resume = device.pos();
    const std::optional<XbmHeader> header =
        start >= 0 && device.seek(start) ? readXbmHeader(device) : std::nullopt;
    if (!header || !isReadableSize(header->width, header->height) || !hasX10Values(device, *header)) {
        if (start >= 0)
            device.seek(resume);
        return reader.read();
    }
    return readX10Xbm(device, *header);
}

/// The toolkit takes two colours of an XPM whose pixels' last four characters are alike for the later of
/// them: such a file is read with its pixels' characters told apart by fewer, where the device can seek.
/// Throws `ImageError` where they are too many for that. `start`, where the file starts, is negative on a
/// device that cannot seek.
QImage readXpm(QImageReader& reader, qint64 start)
{
    QIODevice& device = *reader.device();
    const qint64 resume = device.pos();
    std::optional<XpmRecoding> recoding =
        start >= 0 && device.seek(start) ? XpmRecoding::of(device) : std::nullopt;
    if (!recoding) {
        if (start >= 0)
            device.seek(resume);
        return reader.read();
    }
    RecodedXpm recoded(device, std::move(*recoding));
    QImageReader recodedReader(&recoded, "xpm");
    recodedReader.setAutoDetectImageFormat(false);
    return recodedReader.read();
}

/// The toolkit reads the words that identify a TGA, which come before its pixels, as pixels. Such a file is
/// read without them, where the device can seek.
QImage readTga(QImageReader& reader)
{
    QIODevice& device = *reader.device();
    if (device.isSequential())
        return reader.read();
    const qint64 resume = device.pos();
    const QByteArray header = device.seek(0) ? device.read(tgaHeaderBytes) : QByteArray();
    device.seek(resume);
    if (header.size() < tgaHeaderBytes || header[0] == 0)
        return reader.read();
    TgaWithoutIdentity file(device, header);
    QImageReader without(&file, "tga");
    without.setAutoDetectImageFormat(false);
    return without.read();
}

/// The toolkit leaves alone the pixels that a BMP's data does not reach, such as the rest of a picture whose
/// run-length codes end it early, and stops at a row whose padding is missing. Here the first are the first
/// colour, and the last row is read with its padding made up. `start`, where the file starts, is negative on
/// a device that cannot seek.
QImage readBmp(QImageReader& reader, QSize claimed, qint64 start)
{
    QIODevice& device = *reader.device();
    const qint64 resume = device.pos();
    const qint64 missing = start >= 0 && device.seek(start) ? missingBmpPadding(device) : 0;
    QByteArray padded;
    QBuffer paddedFile(&padded);
    QImageReader paddedReader(&paddedFile, "bmp");
    if (missing > 0) {
        padded = device.readAll() + QByteArray(missing, '\0');
        paddedFile.open(QIODevice::ReadOnly);
    } else if (start >= 0) {
        device.seek(resume);
    }
    QImageReader& chosen = missing > 0 ? paddedReader : reader;
    QImage image;
    if (claimed.isValid() && chosen.imageFormat() != QImage::Format_Invalid) {
        image = QImage(claimed, chosen.imageFormat());
        image.fill(0);
    }
    return chosen.read(&image) ? image : QImage();
}

/// The toolkit refuses a PNG that lacks its end chunk, even when every row is there. Such a file is read
/// again here, with the end that it lacks. `start`, where the file starts, is negative on a device that
/// cannot seek.
QImage readPng(QImageReader& reader, qint64 start)
{
    QImage image = reader.read();
    QIODevice& device = *reader.device();
    const std::optional<qint64> endAt =
        image.isNull() && start >= 0 ? missingEndChunkAt(device, start) : std::nullopt;
    if (!endAt || !device.seek(start))
        return image;
    QByteArray completed = device.read(*endAt - start) + pngEndChunk;
    QBuffer file(&completed);
    file.open(QIODevice::ReadOnly);
    QImageReader completedReader(&file, "png");
    completedReader.setAutoTransform(reader.autoTransform());
    return completedReader.read();
}

} // namespace

QByteArray formatByContents(QIODevice& device)
{
    if (isXbmBeyondItsData(device) || isXbmBeyondItsReader(device))
        return "xbm";
    // A plug-in may leave the device where it stopped reading.
    const qint64 start = device.pos();
    QByteArray format = QImageReader::imageFormat(&device);
    if (!device.isSequential())
        device.seek(start);
    return format;
}

QByteArray formatToRead(QIODevice& device, const QByteArray& named)
{
    if (named.isEmpty() && (isXbmBeyondItsData(device) || isXbmBeyondItsReader(device)))
        return "xbm";
    return named;
}

QByteArray toolkitFormat(QImageReader& reader)
{
    const QByteArray format = reader.format().toLower();
    if (format == "jpg")
        return "jpeg";
    if (format == "tif")
        return "tiff";
    return format;
}

void requireStoredData(QIODevice& device, const QByteArray& format)
{
    const qint64 start = device.pos();
    if (device.isSequential())
        return;
    const LookAhead lookAhead;
    const auto resume = qScopeGuard([&] { device.seek(start); });
    if (format == "jpeg")
        return requireJpegData(device);
    if (format == "bmp")
        return requireBmpData(device);
    if (format == "tga")
        return requireTgaData(device);
    if (format == "pbm" || format == "pgm" || format == "ppm")
        return requirePnmData(device);
    if (format == "xbm")
        return requireXbmData(device);
    if (format == "gif")
        return requireGifData(device);
    if (format == "mng")
        return requireMngData(device);
    if (format == "icns")
        return requireIcnsData(device);
    // The toolkit would show the picture of a palette that the file has lost in grey.
    if (format == "tiff" && tiffPaletteLiesPastItsEnd(device))
        throw ImageError("The TIFF's palette lies past its end");

    std::unique_ptr<PngReader> png;
    std::unique_ptr<TiffReader> tiff;
    try {
        // Our TIFF reader takes a file from the device's start.
        if (format == "png")
            png = std::make_unique<PngReader>(device);
        else if (format == "tiff" && start == 0)
            tiff = std::make_unique<TiffReader>(device);
    } catch (const ImageError&) {
        return;
    }
    if (png)
        png->requireStoredData();
    if (tiff) {
        tiff->requireUnsignedSamples();
        tiff->requireStoredData();
    }
}

namespace {

/// In words for the user, what the TIFF at the device's position, its start, holds that the readers take in
/// few layouts or none, and otherwise the layout that neither the toolkit nor our readers read; empty for any
/// other file. Leaves the device where it was.
QString unusualTiffLayout(QIODevice& device)
{
    const qint64 start = device.pos();
    if (start != 0 || device.isSequential())
        return {};
    const auto resume = qScopeGuard([&] { device.seek(start); });
    try {
        const TiffReader reader(device);
        const std::string unusual = reader.unusualLayout();
        return QString::fromStdString(unusual.empty() ? reader.layoutNotRead() : unusual);
    } catch (const ImageError&) {
        return QString::fromStdString(TiffReader::layoutThatDoesNotOpen(device));
    }
}

} // namespace

QImage readWithinLimit(QImageReader& reader, ReadingFaults* faults)
{
    // The toolkit counts mebibytes, and reads some files at eight bytes a pixel.
    QImageReader::setAllocationLimit(int(maxImagePixels * sizeof(QRgba64) >> 20));
    reader.setAutoTransform(false);
    ReadingFaults found;
    const auto tell = qScopeGuard([&] {
        if (faults)
            *faults = found;
    });

    // The format that the reader has chosen, by the name it was given where the contents agree, and by the
    // contents otherwise; the checks below must read the file as it will. Knowing it only peeks; the
    // toolkit's reading of the header moves the device on.
    const QByteArray format = toolkitFormat(reader);
    QIODevice* device = reader.device();
    const qint64 start = device ? device->pos() : 0;
    // The toolkit reads the header, which may lie anywhere: a TIFF's directory often lies at the end.
    const QSize claimed = [&] {
        const LookAhead header;
        return reader.size();
    }();
    // The picture that the toolkit makes may be larger than the first that the file holds.
    const QSize made = device ? madeSize(*device, start, format, claimed) : claimed;
    if (made.isValid() && !isReadableSize(made.width(), made.height())) {
        if (!made.isEmpty())
            found.tooLarge = made;
        return {};
    }
    const bool seekable = device && !device->isSequential() && !format.isEmpty();
    // Only for a caller who asks, since it reads the file once more. A file that the toolkit knows by its end
    // alone is taken for no picture once it has lost it.
    // Tells whether the file is cut short, or damaged where it ends as a whole one does, or may be cut.
    const auto endsEarly = [&](bool refused) {
        if (!faults || !device || device->isSequential())
            return false;
        const qint64 resume = device->pos();
        device->seek(start);
        FileEnd end = fileEndOf(*device, format);
        // A TGA that has lost its end is known by no contents, and what named the format, which was then
        // refused, may have named another: it is weighed as a TGA too.
        if (refused && end == FileEnd::whole && !format.isEmpty() && device->seek(start) &&
            formatByContents(*device).isEmpty() && device->seek(start))
            end = fileEndOf(*device, "");
        // Nothing but the size of its rows tells a WBMP, and a cut takes that away: one that its name calls
        // so is weighed as one, and so is one whose whole header is a WBMP's, whatever its name.
        if (refused && end == FileEnd::whole && format.isEmpty() && device->seek(start) &&
            (QFileInfo(reader.fileName()).suffix().compare("wbmp", Qt::CaseInsensitive) == 0 ||
             beginsAsWbmp(*device)) &&
            device->seek(start))
            end = fileEndOf(*device, "wbmp");
        device->seek(resume);
        found.damaged = end == FileEnd::damaged;
        found.mayEndEarly = !refused && end == FileEnd::mayBeCut;
        return end == FileEnd::cut;
    };
    if (seekable) {
        // The checks look ahead, and the device goes back to where the toolkit's reading of the header left
        // it, which may be past the pixels.
        const LookAhead lookAhead;
        const qint64 resume = device->pos();
        try {
            device->seek(start);
            requireStoredData(*device, format);
        } catch (const ImageError& error) {
            found.reason = QString::fromUtf8(error.what());
            found.endsEarly = endsEarly(true);
            return {};
        }
        // A file whose data holds its picture, and which the reader of its format would refuse for its size.
        if (const auto beyond = beyondReaderBound(*device, start, format, made)) {
            found.tooLarge = beyond->first;
            found.bound = beyond->second;
            return {};
        }
        device->seek(resume);
    }

    // The toolkit names no format for a GIF's, an MNG's or a WebP's picture, which it makes in colours of
    // four bytes a pixel, with alpha or without.
    std::vector<qint64> decoders;
    if (seekable && format == "jpeg") {
        const LookAhead lookAhead;
        const qint64 resume = device->pos();
        device->seek(start);
        decoders = jpegDecoderRoom(*device);
        device->seek(resume);
    }
    requireRoomFor(made,
                   format == "gif" || format == "mng" || format == "webp" || format == "icns"
                       ? QImage::Format_ARGB32
                       : reader.imageFormat(),
                   decoders);
    QImage image;
    if (format == "bmp")
        image = readBmp(reader, claimed, seekable ? start : -1);
    else if (format == "png")
        image = readPng(reader, seekable ? start : -1);
    else if (format == "tga")
        image = readTga(reader);
    else if (format == "tiff")
        image = readTiff(reader, made);
    else if (format == "webp")
        image = readWebp(reader);
    else if (format == "xbm")
        image = readXbm(reader, seekable ? start : -1);
    else if (format == "xpm") {
        try {
            image = readXpm(reader, seekable ? start : -1);
        } catch (const ImageError& error) {
            found.reason = QString::fromUtf8(error.what());
            return {};
        }
    } else
        image = reader.read();
    // The toolkit knows a TGA by its end, but guesses by the start first, where a TGA resembles an icon or a
    // WBMP, or no picture: one that no name or type calls a TGA is refused as such. It is read again as a
    // TGA, which the toolkit takes from the device's start.
    const bool resemblesTga = format.isEmpty() || format == "ico" || format == "wbmp";
    if (image.isNull() && resemblesTga && device && !device->isSequential() && endsAsTga(*device) &&
        device->seek(0)) {
        QImageReader asTga(device, "tga");
        asTga.setAutoDetectImageFormat(false);
        return readWithinLimit(asTga, faults ? &found : nullptr);
    }
    // So is one that lacks only the end of that signature, with its end made up, as a PNG's is.
    if (image.isNull() && resemblesTga && device && !device->isSequential()) {
        if (const QByteArray missing = missingTgaSignature(*device); !missing.isEmpty()) {
            WithEnd whole(*device, missing);
            QImageReader asTga(&whole, "tga");
            asTga.setAutoDetectImageFormat(false);
            return readWithinLimit(asTga, faults ? &found : nullptr);
        }
    }
    if (image.isNull()) {
        found.endsEarly = endsEarly(true);
        if (format == "tiff" && seekable && device->seek(start))
            found.reason = unusualTiffLayout(*device);
        // Only for a caller who asks, since it reads the file's start once more.
        if (faults && device && device->seek(start)) {
            const LookAhead again;
            found.kind = unreadKind(*device);
        }
        return {};
    }
    if (!isReadableSize(image.width(), image.height()))
        return {};
    // The toolkit reads a JPEG, a BMP's run-length codes, a GIF's first picture and an XBM's values as far as
    // they go, and makes up the rest; it refuses the other formats when they are cut short.
    found.endsEarly =
        (format == "jpeg" || format == "bmp" || format == "gif" || format == "xbm") && endsEarly(false);
    // The toolkit makes up the pixels that an XPM's rows lack, or of which it finds no colour.
    if (format == "xpm" && faults && seekable) {
        const qint64 resume = device->pos();
        found.damaged = device->seek(start) && xpmLacksPixels(*device);
        device->seek(resume);
    }
    // The last sample of a PGM or a PPM of numbers ends as well at the end of the file as at white space, so
    // that a cut within it leaves a file that the toolkit reads whole. Only a file that ends in a digit is
    // read once more for it. The toolkit may name either by any of the three.
    if ((format == "pbm" || format == "pgm" || format == "ppm") && seekable && endsInDigit(*device))
        endsEarly(false);
    // The toolkit wraps a sample above the largest that the header allows, and reads a bitmap's digit by its
    // lowest bit: the picture is not the one that the file meant.
    if ((format == "pbm" || format == "pgm" || format == "ppm") && faults && seekable) {
        const qint64 resume = device->pos();
        if (device->seek(start) && pnmHasSampleAboveItsLargest(*device)) {
            found.damaged = true;
            found.mayEndEarly = false;
        }
        device->seek(resume);
    }
    return image;
}

QString tooLargeText(QSize size, const std::optional<ReaderBound>& bound)
{
    if (bound && bound->mostSide > 0) {
        return QCoreApplication::translate("ImageLimits",
                                           "The picture is too large: it has %1 x %2 pixels, "
                                           "and %3 files can be opened at most %L4 pixels on a side.")
            .arg(size.width())
            .arg(size.height())
            .arg(QString::fromUtf8(bound->name))
            .arg(bound->mostSide);
    }
    if (bound) {
        return QCoreApplication::translate("ImageLimits", "The picture is too large: it has %1 x %2 pixels, "
                                                          "and at most %L4 can be opened from %3 files.")
            .arg(size.width())
            .arg(size.height())
            .arg(QString::fromUtf8(bound->name))
            .arg(bound->mostPixels);
    }
    return QCoreApplication::translate(
               "ImageLimits", "The picture is too large: it has %1 x %2 pixels, and at most %3 million "
                              "can be opened.")
        .arg(size.width())
        .arg(size.height())
        .arg(maxImagePixels / 1'000'000);
}

QString refusalText(const ReadingFaults& faults)
{
    if (faults.tooLarge.isValid())
        return tooLargeText(faults.tooLarge, faults.bound);
    QString text =
        QCoreApplication::translate("ImageLimits", "It is not a picture that can be read, or it is damaged.");
    const QString reason = faults.kind.isEmpty() || faults.reason.isEmpty()
                               ? faults.kind + faults.reason
                               : faults.kind + "; " + faults.reason;
    if (!reason.isEmpty())
        text += " (" + reason + ")";
    if (faults.endsEarly) {
        text += "\n\n" +
                QCoreApplication::translate(
                    "ImageLimits", "The file ends early: it may not have been copied or downloaded whole.");
    }
    if (faults.damaged) {
        text += "\n\n" + QCoreApplication::translate("ImageLimits",
                                                     "The file is damaged: a part of it points past its end, "
                                                     "though it ends with the mark that ends a whole file.");
    }
    return text;
}

ReadingFaults withReadersReason(ReadingFaults faults, const QString& readersReason)
{
    if (!readersReason.isEmpty() && readersReason != faults.reason)
        faults.reason = faults.reason.isEmpty() ? readersReason : readersReason + "; " + faults.reason;
    return faults;
}
