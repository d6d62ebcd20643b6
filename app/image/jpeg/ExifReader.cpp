/*
 * Checks the header of an EXIF section and walks its tree of directories, copying the known tags
 * into the picture's record. `readExifBlock` hands the block to one `ExifWalk`, where
 * `walkDirectory` sends the entries through `readEntry` and recurses into subdirectories and
 * linked directories. The walk's members last for one block, while the record may already hold
 * values from an earlier one. What depends on several tags waits in those members for
 * `deriveFields`, which therefore has to run after the walk.
 */
#include "image/jpeg/ExifReader.h"

#include "image/jpeg/ExifBlock.h"
#include "image/jpeg/ExifSideDirectories.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <utility>

namespace jpegmeta {
namespace {

enum Tag {
    Make = 0x010F,
    Model = 0x0110,
    Orientation = 0x0112,
    DateTime = 0x0132,
    ThumbnailOffset = 0x0201,
    ThumbnailSize = 0x0202,
    ExposureTime = 0x829A,
    FNumber = 0x829D,
    ExifDirectory = 0x8769,
    ExposureProgram = 0x8822,
    GpsDirectory = 0x8825,
    Iso = 0x8827,
    DateTimeOriginal = 0x9003,
    DateTimeDigitized = 0x9004,
    ShutterSpeed = 0x9201,
    Aperture = 0x9202,
    ExposureBias = 0x9204,
    MaxAperture = 0x9205,
    SubjectDistance = 0x9206,
    MeteringMode = 0x9207,
    LightSource = 0x9208,
    Flash = 0x9209,
    FocalLength = 0x920A,
    MakerNote = 0x927C,
    UserComment = 0x9286,
    ImageWidth = 0xA002,
    ImageLength = 0xA003,
    InteroperabilityDirectory = 0xA005,
    FocalPlaneXResolution = 0xA20E,
    FocalPlaneUnit = 0xA210,
    ExposureIndex = 0xA215,
    ExposureMode = 0xA402,
    WhiteBalance = 0xA403,
    DigitalZoomRatio = 0xA404,
    FocalLength35mm = 0xA405,
};

// The tags whose value goes into the record as it stands.
constexpr std::pair<Tag, double JpegImageInfo::*> realFields[] = {
    {ExposureTime, &JpegImageInfo::exposureTime}, {FNumber, &JpegImageInfo::fNumber},
    {ExposureBias, &JpegImageInfo::exposureBias}, {SubjectDistance, &JpegImageInfo::subjectDistance},
    {FocalLength, &JpegImageInfo::focalLength},   {DigitalZoomRatio, &JpegImageInfo::digitalZoomRatio},
};
constexpr std::pair<Tag, int JpegImageInfo::*> wholeFields[] = {
    {ExposureProgram, &JpegImageInfo::exposureProgram}, {MeteringMode, &JpegImageInfo::meteringMode},
    {LightSource, &JpegImageInfo::lightSource},         {Flash, &JpegImageInfo::flash},
    {ExposureMode, &JpegImageInfo::exposureMode},       {WhiteBalance, &JpegImageInfo::whiteBalance},
    {FocalLength35mm, &JpegImageInfo::focalLength35mm},
};

// The first directory has depth 0, so at most five levels are open at once. A link to a next
// directory costs a level just as a subdirectory does.
constexpr int maxDepth = 4;
constexpr int maxDateFields = 10;
constexpr int linkBytes = 4;
/// Some programs cut the thumbnail off and leave the link to it behind.
constexpr int toleratedLinkOverrun = 20;

constexpr int makeLength = 31;
constexpr int modelLength = 39;
constexpr int dateLength = 19;
constexpr int userCommentLength = 199;

/// Up to the first zero byte.
QByteArray text(const QByteArray& bytes, int maxLength)
{
    return QByteArray(bytes.constData()).left(maxLength);
}

QByteArray userCommentText(QByteArray bytes)
{
    // Trimmed first, so that "ASCII" followed by nothing but spaces skips the loop below and gives
    // an empty comment.
    while (bytes.endsWith(' '))
        bytes.chop(1);
    if (!bytes.startsWith("ASCII"))
        return text(bytes, userCommentLength);

    // Cameras pad the name of the encoding in different ways.
    constexpr qsizetype firstStart = 5;
    constexpr qsizetype lastStart = 9;
    // Finds the first byte that is no padding: in "ASCII\0\0\0dawn" the bytes 5 to 7 are zero and
    // the text starts at 8.
    for (qsizetype start = firstStart; start <= lastStart && start < bytes.size(); ++start) {
        if (bytes.at(start) != '\0' && bytes.at(start) != ' ')
            return text(bytes.mid(start), userCommentLength);
    }
    return {};
}

/// Some cameras record the ISO speed in steps of 200.
int isoSpeed(int recorded)
{
    // A recorded 2 becomes 400 and 49 becomes 9800, while 50 stays 50. The product is a double
    // because a large negative value would overflow an `int`.
    constexpr int largestStep = 49;
    return recorded <= largestStep ? saturatedInt(recorded * 200.0) : recorded;
}

// A code outside 1 to 5 gives 0. That makes `ccdWidth` 0 in `deriveFields`, which then computes no
// 35 mm focal length.
double millimetresPerUnit(int unit)
{
    constexpr std::array millimetres{25.4, 25.4, 10.0, 1.0, 0.001};
    return unit >= 1 && unit <= std::ssize(millimetres) ? millimetres[unit - 1] : 0;
}

/// One walk through the directories of a block.
class ExifWalk {
public:
    ExifWalk(const ExifBlock& block, JpegImageInfo& info) : block_(block), info_(info) {}

    void walkDirectory(qint64 directory, int depth);
    void deriveFields();

private:
    // Belongs to one directory. Offset and size are separate entries in either order, so both are
    // gathered before `recordThumbnail` judges them.
    struct Thumbnail {
        qint64 offset = 0;
        qint64 size = 0;
    };

    // Directories, GPS directories and maker notes share one set, so a ring of links comes to an
    // end.
    bool isFirstVisit(qint64 directory) { return visited_.insert(directory).second; }
    void noteOffset(qint64 offset) { info_.largestOffset = std::max(info_.largestOffset, offset); }
    void readEntry(const ExifEntry& entry, int depth, Thumbnail& thumbnail);
    void readField(const ExifEntry& entry);
    void readPlainField(const ExifEntry& entry);
    void readOrientation(const ExifEntry& entry);
    void readDate(const ExifEntry& entry);
    void followSubdirectory(const ExifEntry& entry, int depth);
    void followLink(qint64 next, int depth);
    void recordThumbnail(Thumbnail thumbnail);

    const ExifBlock& block_;
    JpegImageInfo& info_;
    std::set<qint64> visited_;
    int orientationTags_ = 0;
    // The larger of the recorded width and length, so portrait and landscape pictures give the
    // same value.
    int imageWidth_ = 0;
    double focalPlaneResolution_ = 0;
    double focalPlaneUnit_ = 0;
};

void ExifWalk::walkDirectory(qint64 directory, int depth)
{
    // Checked ahead of the visit, so a directory refused for its depth stays unvisited and can
    // still be read when a shorter path leads to it.
    if (depth > maxDepth) {
        complain("Maximum directory nesting exceeded (corrupt exif header)");
        return;
    }
    if (!isFirstVisit(directory))
        return;

    // With 3 entries at offset 8, the entries end at 8 + 2 + 3 * 12 = 46 and the link takes the
    // bytes 46 to 49. A directory outside the block reads as count 0 and fails the size check
    // below.
    const int count = block_.read16(directory);
    const qint64 end = ExifBlock::entryOffset(directory, count);
    const bool hasLink = block_.holds(end, linkBytes);
    // The block may end without a link, straight after the entries or two bytes later. Any other
    // shortfall rejects the directory before an entry is read.
    if (!hasLink && end != block_.size() && end + 2 != block_.size()) {
        complain("Illegally sized directory");
        return;
    }

    Thumbnail thumbnail;
    for (int index = 0; index < count; ++index) {
        if (const std::optional<ExifEntry> entry = block_.entry(ExifBlock::entryOffset(directory, index)))
            readEntry(*entry, depth, thumbnail);
    }
    if (hasLink)
        followLink(block_.read32u(end), depth);
    // Comes after the link, so a usable thumbnail offset in this directory replaces one found
    // further along the chain.
    recordThumbnail(thumbnail);
}

void ExifWalk::readEntry(const ExifEntry& entry, int depth, Thumbnail& thumbnail)
{
    noteOffset(entry.valueAt);
    switch (entry.tag) {
    case ExifDirectory:
    case InteroperabilityDirectory:
    case GpsDirectory:
        return followSubdirectory(entry, depth);
    case MakerNote:
        // The note is understood only if the make is already in the record when the walk gets
        // here.
        if (isFirstVisit(entry.valueAt))
            walkMakerNote(block_, entry.valueAt, info_);
        return;
    case Orientation:
        return readOrientation(entry);
    case DateTime:
    case DateTimeOriginal:
    case DateTimeDigitized:
        return readDate(entry);
    case ThumbnailOffset:
        thumbnail.offset = block_.valueAsInt(entry);
        return;
    case ThumbnailSize:
        thumbnail.size = block_.valueAsInt(entry);
        return;
    default:
        return readField(entry);
    }
}

void ExifWalk::readField(const ExifEntry& entry)
{
    switch (entry.tag) {
    case Make:
        info_.cameraMake = text(block_.valueBytes(entry), makeLength);
        break;
    case Model:
        info_.cameraModel = text(block_.valueBytes(entry), modelLength);
        break;
    case UserComment:
        info_.comment = userCommentText(block_.valueBytes(entry));
        break;
    case Iso:
        info_.isoEquivalent = isoSpeed(block_.valueAsInt(entry));
        break;
    // Fills in for a missing speed only. `Iso` overwrites unconditionally, so a nonzero `Iso` wins
    // whichever entry comes first.
    case ExposureIndex:
        if (info_.isoEquivalent == 0)
            info_.isoEquivalent = block_.valueAsInt(entry);
        break;
    // These values are logarithmic: a shutter value of 7 means 2^-7 = 1/128 s, and an aperture
    // value of 4 means 2^(4/2) = f/4. They are used only while the record holds 0, and a later
    // `ExposureTime` or `FNumber` overwrites them.
    case ShutterSpeed:
        if (info_.exposureTime == 0)
            info_.exposureTime = std::exp2(-block_.valueAsDouble(entry));
        break;
    case Aperture:
    case MaxAperture:
        if (info_.fNumber == 0)
            info_.fNumber = std::exp2(block_.valueAsDouble(entry) / 2);
        break;
    case ImageWidth:
    case ImageLength:
        imageWidth_ = std::max(imageWidth_, block_.valueAsInt(entry));
        break;
    case FocalPlaneXResolution:
        focalPlaneResolution_ = block_.valueAsDouble(entry);
        break;
    case FocalPlaneUnit:
        focalPlaneUnit_ = millimetresPerUnit(block_.valueAsInt(entry));
        break;
    default:
        readPlainField(entry);
    }
}

void ExifWalk::readPlainField(const ExifEntry& entry)
{
    // No tag is in both tables, so at most one assignment happens. A tag in neither leaves the
    // record as it was.
    for (const auto& [tag, field] : realFields) {
        if (tag == entry.tag)
            info_.*field = block_.valueAsDouble(entry);
    }
    for (const auto& [tag, field] : wholeFields) {
        if (tag == entry.tag)
            info_.*field = block_.valueAsInt(entry);
    }
}

/// The first tag counts; a second one belongs to the thumbnail.
void ExifWalk::readOrientation(const ExifEntry& entry)
{
    if (orientationTags_ == 2) {
        complain("More than two orientation tags!");
        return;
    }
    if (orientationTags_++ > 0)
        return;
    info_.orientation = block_.valueAsInt(entry);
    // An undefined value is cleared but has used up the first place: a second tag does not replace
    // it.
    if (info_.orientation < 0 || info_.orientation > lastOrientation) {
        complain("Undefined rotation value %d", info_.orientation);
        info_.orientation = 0;
    }
}

void ExifWalk::readDate(const ExifEntry& entry)
{
    // A date counts only when it starts with a digit, so a blank one gives way to the next date
    // tag. `DateTimeOriginal` replaces even a good one.
    const bool haveDate =
        !info_.dateTime.isEmpty() && info_.dateTime.at(0) >= '0' && info_.dateTime.at(0) <= '9';
    if (entry.tag == DateTimeOriginal || !haveDate)
        info_.dateTime = text(block_.valueBytes(entry), dateLength);

    if (info_.dateFieldOffsets.size() < maxDateFields)
        info_.dateFieldOffsets.append(entry.valueAt);
    else
        complain("More than %d date fields!  This is nuts", maxDateFields);
}

void ExifWalk::followSubdirectory(const ExifEntry& entry, int depth)
{
    const qint64 target = block_.read32u(entry.valueAt);
    if (entry.tag != GpsDirectory) {
        if (target > block_.size())
            complain("Illegal exif or interop ofset directory link");
        else
            walkDirectory(target, depth + 1);
    } else if (target > block_.size()) {
        complain("Illegal GPS directory link");
    } else if (isFirstVisit(target)) {
        walkGpsDirectory(block_, target, info_);
    }
}

void ExifWalk::followLink(qint64 next, int depth)
{
    if (next == 0)
        return;
    // In a block of 1000 bytes, a link up to 1000 is walked, 1001 to 1019 is dropped silently and
    // 1020 or more is reported. All of them raise the largest offset, so a thumbnail below such a
    // link does not count as being at the end.
    if (next <= block_.size())
        walkDirectory(next, depth + 1);
    else if (next >= block_.size() + toleratedLinkOverrun)
        complain("Illegal subdirectory link");
    noteOffset(next);
}

void ExifWalk::recordThumbnail(Thumbnail thumbnail)
{
    // Past this test the remaining length cannot be negative, which `clamp` needs. A thumbnail at
    // 4000 in a block of 6000 is cut to 2000 bytes.
    if (thumbnail.offset <= 0 || thumbnail.offset > block_.size())
        return;
    info_.thumbnailOffset = thumbnail.offset;
    info_.thumbnailSize = std::clamp<qint64>(thumbnail.size, 0, block_.size() - thumbnail.offset);
}

void ExifWalk::deriveFields()
{
    constexpr double filmWidth = 36;
    info_.thumbnailAtEnd = info_.thumbnailOffset >= info_.largestOffset;
    if (focalPlaneResolution_ == 0)
        return;
    // For example, 3600 pixels at 3810 per inch are 3600 * 25.4 / 3810 = 24 mm. A focal length of
    // 50 then gives 50 / 24 * 36 + 0.5 = 75.5, stored as 75.
    info_.ccdWidth = imageWidth_ * focalPlaneUnit_ / focalPlaneResolution_;
    if (info_.focalLength35mm == 0 && info_.ccdWidth != 0)
        info_.focalLength35mm = saturatedInt(info_.focalLength / info_.ccdWidth * filmWidth + 0.5);
}

} // namespace

void readExifBlock(QByteArrayView section, JpegImageInfo& info)
{
    // The size is given because the zeros inside the signature would otherwise end it.
    constexpr QByteArrayView signature("Exif\0\0", 6);
    constexpr int tiffHeaderAt = 8;
    constexpr int tiffHeaderBytes = 8;
    constexpr int tiffMagic = 42;

    // Two length bytes and six of signature put the TIFF header at 8. Asking for 16 bytes also
    // covers the header fields read below.
    if (section.size() < tiffHeaderAt + tiffHeaderBytes || !section.sliced(2).startsWith(signature))
        return complain("Incorrect Exif header");
    const QByteArrayView bytes = section.sliced(tiffHeaderAt);
    if (!bytes.startsWith("II") && !bytes.startsWith("MM"))
        return complain("Invalid Exif alignment marker.");
    const ExifBlock block(bytes, bytes.startsWith("II") ? ExifBlock::Intel : ExifBlock::Motorola);
    if (block.read16(2) != tiffMagic)
        return complain("Invalid Exif start (1)");

    const qint64 first = block.read32u(4);
    // Only a warning: the walk goes on, and its size check turns away an offset outside the block.
    if (first < tiffHeaderBytes || first > 2 * tiffHeaderBytes)
        complain("Suspicious offset of first IFD value");
    ExifWalk walk(block, info);
    walk.walkDirectory(first, 0);
    walk.deriveFields();
}

} // namespace jpegmeta
