/*
 * Reads a JPEG file section by section up to the compressed picture and keeps the last result for
 * `lastRead`. `readSections` loops over `readSection`, while `takeIn` updates the record and
 * decides which sections stay in the list. Success means reaching the scan header; what was
 * gathered before a fault is dropped. `readFile` clears the shared `lastHeaders` first and fills
 * it only from a successful read.
 */
#include "image/jpeg/JpegHeaders.h"

#include "image/jpeg/ExifReader.h"
#include "support/SafeRead.h"

#include <QFile>
#include <QtEndian>

#include <cstdio>
#include <utility>

namespace jpegmeta {
namespace {

enum Marker {
    FirstFrameHeader = 0xC0,
    HuffmanTables = 0xC4,
    Reserved = 0xC8,
    ArithmeticConditioning = 0xCC,
    LastFrameHeader = 0xCF,
    EndOfImage = 0xD9,
    StartOfScan = 0xDA,
    Jfif = 0xE0,
    Exif = 0xE1,
    Comment = 0xFE,
    Padding = 0xFF,
};

constexpr int lengthBytes = 2;
constexpr int maxPadding = 6;
constexpr int maxCommentSection = 2000;

JpegHeaders lastHeaders;

std::nullopt_t fail(const char* reason)
{
    std::fprintf(stderr, "Error : %s\n", reason);
    return std::nullopt;
}

std::optional<JpegSection> readSection(QIODevice& file)
{
    char marker = 0;
    // The 0xFF that opens a marker counts as padding too: six in a row pass, the seventh fails. At
    // the end of the file the loop stops, and the missing length is then reported as an invalid
    // marker.
    for (int padding = 1; file.getChar(&marker) && uchar(marker) == Padding; ++padding) {
        if (padding > maxPadding) {
            std::fputs("too many padding bytes\n", stderr);
            return std::nullopt;
        }
    }

    QByteArray data = file.read(lengthBytes);
    const int length = data.size() == lengthBytes ? qFromBigEndian<quint16>(data.constData()) : 0;
    // The length counts its own two bytes, so 16 means 14 more to read and 2 is an empty section.
    if (length < lengthBytes)
        return fail("invalid marker");
    data += file.read(length - lengthBytes);
    if (data.size() != length)
        return fail("Premature end of file?");
    return JpegSection{uchar(marker), data};
}

bool isFrameHeader(int marker)
{
    return marker >= FirstFrameHeader && marker <= LastFrameHeader && marker != HuffmanTables &&
           marker != Reserved && marker != ArithmeticConditioning;
}

void readFrameHeader(const JpegSection& section, JpegImageInfo& info)
{
    // After the length come one byte of sample precision, the height, the width and the component
    // count, which puts the last three at 3, 5 and 7.
    constexpr int heightAt = lengthBytes + 1;
    constexpr int widthAt = lengthBytes + 3;
    constexpr int componentsAt = lengthBytes + 5;
    if (section.data.size() <= componentsAt)
        return;
    info.height = qFromBigEndian<quint16>(section.data.constData() + heightAt);
    info.width = qFromBigEndian<quint16>(section.data.constData() + widthAt);
    info.isColour = section.data[componentsAt] == 3;
    info.process = section.type;
}

QByteArray commentText(const QByteArray& section)
{
    // The cut includes the length bytes, so at most 1998 bytes of comment remain.
    QByteArray text = section.left(maxCommentSection).mid(lengthBytes).replace("\r\n", "\n");
    for (char& byte : text) {
        // Without the cast, bytes from 0x80 on could be negative and would be replaced like
        // control characters.
        if (uchar(byte) < ' ' && byte != '\n' && byte != '\t')
            byte = '?';
    }
    return text;
}

/// Notes what the section says, and answers whether it is worth keeping.
bool takeIn(const JpegSection& section, bool wantMetadata, bool& haveComment, JpegImageInfo& info)
{
    switch (section.type) {
    case Jfif:
        return false;
    case Comment:
        // `exchange` marks a comment as seen, so the first one is kept and later ones are dropped.
        if (!wantMetadata || std::exchange(haveComment, true))
            return false;
        info.comment = commentText(section.data);
        return true;
    case Exif: {
        if (!wantMetadata || !QByteArrayView(section.data).sliced(lengthBytes).startsWith("Exif"))
            return false;
        // The first block that tells the orientation speaks for the picture; a later one, such as an editor
        // may leave, would turn it a second time.
        const int orientation = info.orientation;
        readExifBlock(section.data, info);
        if (orientation != 0)
            info.orientation = orientation;
        return true;
    }
    default:
        if (isFrameHeader(section.type))
            readFrameHeader(section, info);
        return true;
    }
}

} // namespace

std::optional<JpegHeaders> readSections(QIODevice& file, int mode)
{
    if (file.read(2) != "\xFF\xD8")
        return std::nullopt;

    JpegHeaders headers;
    bool haveComment = false;
    while (const std::optional<JpegSection> section = readSection(file)) {
        if (section->type == EndOfImage) {
            std::fputs("No image in jpeg!\n", stderr);
            break;
        }
        if (takeIn(*section, mode & ReadMetadata, haveComment, headers.info))
            headers.sections.append(*section);
        // The scan header is the last section read by its length. From there to the end of the
        // file, the bytes are taken as the picture.
        if (section->type == StartOfScan) {
            headers.haveAll = mode & ReadImage;
            if (headers.haveAll)
                headers.sections.append({JpegSection::imageData, file.readAll()});
            return headers;
        }
    }
    return std::nullopt;
}

bool readFile(const char* path, int mode)
{
    reset();
    CheckedFile file(QFile::decodeName(path));
    if (!openRegularFile(file).isEmpty()) {
        std::fprintf(stderr, "can't open '%s'\n", path);
        return false;
    }
    std::optional<JpegHeaders> headers = readSections(file, mode);
    if (!headers) {
        std::fprintf(stderr, "Not JPEG: %s\n", path);
        discard();
        return false;
    }
    lastHeaders = std::move(*headers);
    return true;
}

const JpegHeaders& lastRead()
{
    // Callers share this one object: the next `readFile`, `reset` or `discard` changes what the
    // reference shows.
    return lastHeaders;
}

void reset()
{
    lastHeaders = {};
}

void discard()
{
    reset();
    // `reset` leaves these three at `notRecorded`, which is -1.
    lastHeaders.info.flash = lastHeaders.info.meteringMode = lastHeaders.info.whiteBalance = 0;
}

} // namespace jpegmeta
