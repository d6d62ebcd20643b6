#include "image/FileKinds.h"

#include "image/FileEnds.h"
#include "image/JpegFrame.h"

#include <QCoreApplication>
#include <QImageReader>
#include <QScopeGuard>
#include <QtEndian>

#include <algorithm>
#include <array>
#include <initializer_list>
#include <optional>
#include <vector>

namespace {

/// The bytes at the start that the kinds known by their marks are looked for in.
constexpr qint64 sampleBytes = 4096;

/// The file at a device, from where it starts.
class Bytes {
public:
    Bytes(QIODevice& device, qint64 start) : device_(device), start_(start) {}

    QByteArray at(qint64 offset, qint64 count) const
    {
        return offset >= 0 && count > 0 && device_.seek(start_ + offset) ? device_.read(count) : QByteArray();
    }
    qint64 size() const { return device_.size() - start_; }
    QIODevice& device() const { return device_; }
    qint64 start() const { return start_; }

private:
    QIODevice& device_;
    qint64 start_;
};

/// Whether a reader here decodes a format of any of these names, whose files are then its to refuse.
bool isDecoded(const QByteArrayList& formats)
{
    const QList<QByteArray> known = QImageReader::supportedImageFormats();
    return std::ranges::any_of(formats, [&](const QByteArray& format) { return known.contains(format); });
}

QString cannotBeRead(const char* kind)
{
    return QCoreApplication::translate("FileKinds", "It is %1, which this program cannot read")
        .arg(QCoreApplication::translate("FileKinds", kind));
}

QString rawFile()
{
    return QCoreApplication::translate("FileKinds",
                                       "It is a camera's raw file, which this program cannot develop");
}

/// The values of a TIFF's directories, in the byte order of its header.
class TiffValues {
public:
    explicit TiffValues(const Bytes& file) : file_(file), little_(file.at(0, 2) == "II") {}

    std::optional<quint32> u32(qint64 offset) const
    {
        const QByteArray bytes = file_.at(offset, 4);
        if (bytes.size() < 4)
            return std::nullopt;
        return little_ ? qFromLittleEndian<quint32>(bytes.constData())
                       : qFromBigEndian<quint32>(bytes.constData());
    }
    std::optional<quint16> u16(qint64 offset) const
    {
        const QByteArray bytes = file_.at(offset, 2);
        if (bytes.size() < 2)
            return std::nullopt;
        return little_ ? qFromLittleEndian<quint16>(bytes.constData())
                       : qFromBigEndian<quint16>(bytes.constData());
    }

private:
    const Bytes& file_;
    bool little_;
};

/// Whether a classic TIFF holds what a camera's sensor recorded, before it was made a picture, in its first
/// directory: by the tag of the version of a digital negative, or by the sensor's own kinds of colour. One
/// maker marks its raw files after the header.
bool holdsSensorData(const Bytes& file, const QByteArray& head)
{
    if (!head.startsWith(QByteArray("II*\0", 4)) && !head.startsWith(QByteArray("MM\0*", 4)))
        return false;
    if (head.mid(8, 3) == "CR\x02")
        return true;
    constexpr quint16 photometricTag = 262;
    constexpr quint16 negativeVersionTag = 50706;
    constexpr std::array<quint16, 2> sensorColours{32803, 34892}; // a colour filter's mosaic, linear raw
    constexpr qint64 entryBytes = 12;
    const TiffValues values(file);
    const std::optional<quint32> directory = values.u32(4);
    const std::optional<quint16> entries = directory ? values.u16(*directory) : std::nullopt;
    if (!entries)
        return false;
    for (qint64 entry = *directory + 2; entry < *directory + 2 + *entries * entryBytes; entry += entryBytes) {
        const std::optional<quint16> tag = values.u16(entry);
        if (!tag)
            return false;
        if (*tag == negativeVersionTag)
            return true;
        if (*tag == photometricTag &&
            std::ranges::find(sensorColours, values.u16(entry + 8).value_or(0)) != sensorColours.end())
            return true;
    }
    return false;
}

/// Raw files that are no TIFF, by the marks that begin them.
bool startsAsRawFile(const QByteArray& head)
{
    const std::array<QByteArray, 7> marks{
        "FUJIFILMCCD-RAW", "IIRO", "IIRS", "MMOR", QByteArray("IIU\0", 4), QByteArray("\0MRM", 4), "FOVb"};
    return std::ranges::any_of(marks, [&](const QByteArray& mark) { return head.startsWith(mark); }) ||
           (head.startsWith("II") && head.mid(6, 8) == "HEAPCCDR");
}

/// The brands of a file of boxes, the major one first; none where it does not begin with the box of its type.
std::vector<QByteArray> brandsOf(const QByteArray& head)
{
    constexpr qsizetype brandBytes = 4;
    if (head.size() < 16 || head.mid(4, 4) != "ftyp")
        return {};
    const qsizetype end = std::min<qsizetype>(head.size(), qFromBigEndian<quint32>(head.constData()));
    std::vector<QByteArray> brands{head.mid(8, brandBytes)};
    for (qsizetype at = 16; at + brandBytes <= end; at += brandBytes)
        brands.push_back(head.mid(at, brandBytes));
    return brands;
}

QString boxedKind(const QByteArray& head)
{
    const std::vector<QByteArray> brands = brandsOf(head);
    const auto hasBrand = [&](std::initializer_list<const char*> names) {
        return std::ranges::any_of(names, [&](const char* name) {
            return std::ranges::find(brands, QByteArray(name)) != brands.end();
        });
    };
    if (hasBrand({"crx "}))
        return isDecoded({"cr3", "raw"}) ? QString() : rawFile();
    if (hasBrand({"avif", "avis"}))
        return isDecoded({"avif"}) ? QString()
                                   : cannotBeRead(QT_TRANSLATE_NOOP("FileKinds", "an AVIF picture"));
    if (hasBrand({"heic", "heix", "heim", "heis", "hevc", "hevx", "hevm", "hevs"}))
        return isDecoded({"heic", "heif"}) ? QString()
                                           : cannotBeRead(QT_TRANSLATE_NOOP("FileKinds", "a HEIC picture"));
    if (hasBrand({"mif1", "msf1"}))
        return isDecoded({"heic", "heif"}) ? QString()
                                           : cannotBeRead(QT_TRANSLATE_NOOP("FileKinds", "a HEIF picture"));
    return {};
}

/// Kinds that their first bytes mark.
QString markedKind(const QByteArray& head)
{
    struct Marked {
        QByteArray mark;
        QByteArrayList formats;
        const char* kind;
    };
    const Marked kinds[] = {
        {QByteArray("\0\0\0\x0CjP  \r\n\x87\n", 12),
         {"jp2"},
         QT_TRANSLATE_NOOP("FileKinds", "a JPEG 2000 picture")},
        {"\xFF\x4F\xFF\x51", {"jp2", "j2k"}, QT_TRANSLATE_NOOP("FileKinds", "a JPEG 2000 picture")},
        {QByteArray("\0\0\0\x0CJXL \r\n\x87\n", 12),
         {"jxl"},
         QT_TRANSLATE_NOOP("FileKinds", "a JPEG XL picture")},
        {"\xFF\x0A", {"jxl"}, QT_TRANSLATE_NOOP("FileKinds", "a JPEG XL picture")},
        {QByteArray("8BPS\0\x01", 6), {"psd"}, QT_TRANSLATE_NOOP("FileKinds", "a PSD document")},
        {QByteArray("8BPS\0\x02", 6), {"psd", "psb"}, QT_TRANSLATE_NOOP("FileKinds", "a PSB document")},
        {"%PDF-", {"pdf"}, QT_TRANSLATE_NOOP("FileKinds", "a PDF document")},
        {"\xC5\xD0\xD3\xC6", {"eps"}, QT_TRANSLATE_NOOP("FileKinds", "an EPS document")},
        {"\x76\x2F\x31\x01", {"exr"}, QT_TRANSLATE_NOOP("FileKinds", "an OpenEXR picture")},
        {"#?RADIANCE", {"hdr"}, QT_TRANSLATE_NOOP("FileKinds", "a Radiance HDR picture")},
        {"#?RGBE", {"hdr"}, QT_TRANSLATE_NOOP("FileKinds", "a Radiance HDR picture")},
    };
    for (const Marked& marked : kinds) {
        if (head.startsWith(marked.mark))
            return isDecoded(marked.formats) ? QString() : cannotBeRead(marked.kind);
    }
    // Encapsulated PostScript says so in its first line.
    if (head.startsWith("%!")) {
        qsizetype lineEnd = head.size();
        for (const char end : {'\n', '\r'}) {
            if (const qsizetype at = head.indexOf(end); at >= 0)
                lineEnd = std::min(lineEnd, at);
        }
        const QByteArray firstLine = head.first(lineEnd);
        if (isDecoded({"eps", "ps"}))
            return {};
        return cannotBeRead(firstLine.contains("EPSF")
                                ? QT_TRANSLATE_NOOP("FileKinds", "an EPS document")
                                : QT_TRANSLATE_NOOP("FileKinds", "a PostScript document"));
    }
    return {};
}

/// Whether the TGA's pixels, run-length coded from `at`, are all there: each packet's first byte counts its
/// pixels, which follow it one by one or, for a run, once.
bool runLengthsFill(const Bytes& file, qint64 at, qint64 pixels, int pixelBytes)
{
    constexpr qint64 chunkBytes = 1 << 16;
    QByteArray chunk;
    qint64 chunkAt = at;
    const auto byteAt = [&](qint64 offset) -> std::optional<uchar> {
        if (offset < chunkAt || offset >= chunkAt + chunk.size()) {
            chunkAt = offset;
            chunk = file.at(offset, chunkBytes);
            if (chunk.isEmpty())
                return std::nullopt;
        }
        return uchar(chunk[offset - chunkAt]);
    };
    while (pixels > 0) {
        const std::optional<uchar> packet = byteAt(at);
        if (!packet)
            return false;
        const qint64 count = (*packet & 0x7F) + 1;
        at += 1 + ((*packet & 0x80) ? 1 : count) * pixelBytes;
        pixels -= count;
    }
    // The last packet's last byte.
    return at <= file.size();
}

/// A TGA has no mark at its start, so its header must be one, and all its pixels must be there.
QString tgaKind(const Bytes& file, const QByteArray& head)
{
    constexpr int headerBytes = 18;
    if (head.size() < headerBytes)
        return {};
    const auto byte = [&](int at) { return uchar(head[at]); };
    const auto u16 = [&](int at) { return qFromLittleEndian<quint16>(head.constData() + at); };
    const int mapType = byte(1);
    const int type = byte(2);
    const int mapLength = u16(5);
    const int mapBits = byte(7);
    const qint64 width = u16(12);
    const qint64 height = u16(14);
    const int bits = byte(16);
    const int descriptor = byte(17);
    constexpr int mapped = 1;
    constexpr int colours = 2;
    constexpr int grey = 3;
    constexpr int runLengths = 8;
    const int layout = type & ~runLengths;
    const auto among = [](int value, std::initializer_list<int> values) {
        return std::ranges::find(values, value) != values.end();
    };
    const bool mapSound = mapType == 1 ? mapLength > 0 && among(mapBits, {15, 16, 24, 32})
                                       : mapType == 0 && head.mid(3, 5) == QByteArray(5, '\0');
    const bool pixelsSound = layout == colours  ? among(bits, {15, 16, 24, 32})
                             : layout == mapped ? mapType == 1 && among(bits, {8, 16})
                                                : among(bits, {8, 16});
    // The old interleaving of rows is not looked for.
    if (!among(type, {1, 2, 3, 9, 10, 11}) || !mapSound || !pixelsSound || width == 0 || height == 0 ||
        (descriptor & 0xC0) != 0)
        return {};
    const qint64 pixelsAt = headerBytes + byte(0) + (mapType == 1 ? mapLength * ((mapBits + 7) / 8) : 0);
    const int pixelBytes = (bits + 7) / 8;
    const bool whole = (type & runLengths) ? runLengthsFill(file, pixelsAt, width * height, pixelBytes)
                                           : file.size() - pixelsAt >= width * height * pixelBytes;
    if (!whole)
        return {};

    const auto notRead = [](const char* what) {
        return QCoreApplication::translate("FileKinds", "It is a TGA %1, which this program cannot read")
            .arg(QCoreApplication::translate("FileKinds", what));
    };
    if (layout == mapped)
        return notRead(QT_TRANSLATE_NOOP("FileKinds", "of colours from a palette"));
    if (layout == grey)
        return notRead(QT_TRANSLATE_NOOP("FileKinds", "in grey"));
    if (type & runLengths)
        return notRead(QT_TRANSLATE_NOOP("FileKinds", "whose pixels are run-length coded"));
    if (!among(bits, {16, 24, 32}))
        return QCoreApplication::translate("FileKinds",
                                           "It is a TGA of %1 bits a pixel, which this program cannot read")
            .arg(bits);
    const QByteArray signature("TRUEVISION-XFILE.", 18);
    // One cut within its signature is no older kind: its ending says that it was cut.
    if (file.at(file.size() - signature.size(), signature.size()) != signature &&
        !endsWithinTgaSignature(file.device(), file.start(), pixelsAt + width * height * pixelBytes))
        return QCoreApplication::translate(
            "FileKinds",
            "It is a TGA of an older kind, without the signature at its end that this program needs");
    return {};
}

QString bmpKind(const QByteArray& head)
{
    constexpr int infoAt = 14;
    if (!head.startsWith("BM") || head.size() < infoAt + 4)
        return {};
    const quint32 infoBytes = qFromLittleEndian<quint32>(head.constData() + infoAt);
    // The second and third versions of the header, between the first and the fourth.
    if (infoBytes == 52 || infoBytes == 56)
        return QCoreApplication::translate(
                   "FileKinds", "It is a BMP whose header has %1 bytes, a kind that this program cannot read")
            .arg(infoBytes);
    constexpr int infoHeaderBytes = 40;
    if (infoBytes < infoHeaderBytes || head.size() < infoAt + infoHeaderBytes)
        return {};
    const int bits = qFromLittleEndian<quint16>(head.constData() + 28);
    const quint32 compression = qFromLittleEndian<quint32>(head.constData() + 30);
    constexpr quint32 jpeg = 4;
    constexpr quint32 png = 5;
    // A header of 64 bytes gives the same numbers to codes of its own.
    constexpr quint32 otherHeaderBytes = 64;
    if (infoBytes != otherHeaderBytes && compression == jpeg)
        return QCoreApplication::translate("FileKinds",
                                           "It is a BMP that holds a JPEG, which this program cannot read");
    if (infoBytes != otherHeaderBytes && compression == png)
        return QCoreApplication::translate("FileKinds",
                                           "It is a BMP that holds a PNG, which this program cannot read");
    if (infoBytes == otherHeaderBytes && (compression == 3 || compression == 4))
        return QCoreApplication::translate(
            "FileKinds", "It is a BMP whose pixels are coded in a way that this program cannot read");
    if (bits == 64)
        return QCoreApplication::translate("FileKinds",
                                           "It is a BMP of 64 bits a pixel, which this program cannot read");
    return {};
}

QString jpegKind(const Bytes& file)
{
    if (!file.device().seek(file.start()))
        return {};
    const std::optional<JpegFrame> frame = readJpegFrame(file.device());
    constexpr int precisionAt = 2;
    if (!frame || frame->data.size() <= precisionAt)
        return {};
    constexpr std::array lossless{0xC3, 0xC7, 0xCB, 0xCF};
    if (std::ranges::find(lossless, frame->marker) != lossless.end())
        return QCoreApplication::translate("FileKinds",
                                           "It is a lossless JPEG, which this program cannot read");
    if (const int precision = uchar(frame->data[precisionAt]); precision != 8)
        return QCoreApplication::translate("FileKinds",
                                           "It is a JPEG of %1 bits a sample, which this program cannot read")
            .arg(precision);
    return {};
}

/// Whether the bytes are UTF-8 text, of which ASCII is part, without controls but those of layout. The last
/// character may be cut off where `cut`.
bool isText(const QByteArray& bytes, bool cut)
{
    const auto* data = reinterpret_cast<const uchar*>(bytes.constData());
    const qsizetype size = bytes.size();
    for (qsizetype at = 0; at < size;) {
        const uchar lead = data[at];
        if (lead < 0x80) {
            if (lead == 0x7F || (lead < 0x20 && lead != '\t' && lead != '\n' && lead != '\r' && lead != '\f'))
                return false;
            ++at;
            continue;
        }
        const int followers = lead >= 0xF0 && lead < 0xF5 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC2 ? 1 : -1;
        if (followers < 0 || lead >= 0xF5)
            return false;
        for (int follower = 1; follower <= followers; ++follower) {
            if (at + follower >= size)
                return cut;
            if ((data[at + follower] & 0xC0) != 0x80)
                return false;
        }
        at += 1 + followers;
    }
    return size > 0;
}

QString textKind(const Bytes& file, const QByteArray& head)
{
    if (!isText(head, file.size() > head.size()))
        return {};
    const QByteArray text = head.startsWith("\xEF\xBB\xBF") ? head.sliced(3).trimmed() : head.trimmed();
    // An SVG may begin with a declaration, comments and a type before its root.
    if (text.startsWith('<') && text.contains("<svg"))
        return isDecoded({"svg", "svgz"}) ? QString()
                                          : cannotBeRead(QT_TRANSLATE_NOOP("FileKinds", "an SVG drawing"));
    // Pictures written as text, which their readers have refused, and pictures cut within a header that is
    // letters, an XPM's as soon as its comment names it; an XBM may begin with lines that its reader passes
    // over.
    if (file.device().seek(file.start()) && readXbmHeader(file.device()))
        return {};
    for (const char* start :
         {"#define", "/* XPM", "! XPM2", "P1", "P2", "P3", "P4", "P5", "P6", "GIF8", "RIFF", "icns"}) {
        if (text.startsWith(start))
            return {};
    }
    return QCoreApplication::translate("FileKinds", "It holds text, not a picture");
}

} // namespace

QString unreadKind(QIODevice& device)
{
    if (device.isSequential())
        return {};
    const qint64 start = device.pos();
    const auto resume = qScopeGuard([&] { device.seek(start); });
    const Bytes file(device, start);
    const QByteArray head = file.at(0, sampleBytes);
    if (head.isEmpty())
        return {};
    if (holdsSensorData(file, head) || startsAsRawFile(head))
        return isDecoded({"raw", "dng"}) ? QString() : rawFile();
    if (QString kind = boxedKind(head); !kind.isEmpty())
        return kind;
    if (QString kind = markedKind(head); !kind.isEmpty())
        return kind;
    if (head.startsWith("\xFF\xD8"))
        return jpegKind(file);
    if (head.startsWith("BM"))
        return bmpKind(head);
    if (QString kind = tgaKind(file, head); !kind.isEmpty())
        return kind;
    return textKind(file, head);
}
