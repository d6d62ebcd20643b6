/*
 * Reads the GPS directory and Canon's maker notes, which number their tags in their own way. Both
 * walks go through `ExifBlock::entry` and skip an entry it rejects. The GPS walk gathers texts
 * first and joins them after the loop, since entries may come in any order. The maker note walk
 * writes straight into the record, over what earlier tags left there.
 */
#include "image/jpeg/ExifSideDirectories.h"

#include <array>

namespace jpegmeta {
namespace {

enum GpsTag { LatitudeReference = 1, Latitude, LongitudeReference, Longitude, AltitudeReference, Altitude };
enum CanonTag { CameraSettings = 1, ShotInformation = 4 };

/// Degrees, minutes and seconds, as in "51d 30m 7.5s".
QByteArray coordinateText(const ExifBlock& block, const ExifEntry& entry)
{
    if (entry.format != Rational)
        complain("Inappropriate format (%d) for GPS coordinates!", entry.format);
    // A missing part counts as 0, so two components give a text such as "51d 30.5m 0s".
    const auto part = [&](int index) {
        return QByteArray::number(index < entry.components ? block.valueAsDouble(entry, index) : 0);
    };
    return part(0) + "d " + part(1) + "m " + part(2) + "s";
}

void readCanonIso(const ExifBlock& block, const ExifEntry& settings, JpegImageInfo& info)
{
    // Codes from 16 on stand for ISO 50 and its doublings.
    constexpr int isoIndex = 16;
    constexpr int firstCode = 16;
    constexpr int lastCode = 24;
    constexpr int slowestIso = 50;
    const int code = settings.components > isoIndex ? block.valueAsInt(settings, isoIndex) : 0;
    // Code 16 gives 50, 18 gives 50 << 2 = 200 and 24 gives 12800. Any other code, or a list too
    // short to hold one, keeps the speed already in the record.
    if (code >= firstCode && code <= lastCode)
        info.isoEquivalent = slowestIso << (code - firstCode);
}

void readCanonLightSource(const ExifBlock& block, const ExifEntry& shot, JpegImageInfo& info)
{
    // The EXIF light sources for the white balances 1 to 5: sun, cloud, tungsten, fluorescent, flash.
    constexpr std::array lightSources{1, 10, 3, 2, 4};
    constexpr int whiteBalanceIndex = 7;
    const int balance = shot.components > whiteBalanceIndex ? block.valueAsInt(shot, whiteBalanceIndex) : 0;
    // Balance 2 picks the second item, 10. A balance outside 1 to 5 leaves the light source alone.
    if (balance >= 1 && balance <= std::ssize(lightSources))
        info.lightSource = lightSources[balance - 1];
}

void walkVendorMakerNote(const ExifBlock& block, qint64 note, JpegImageInfo& info)
{
    const int count = block.read16(note);
    // All entries have to fit before one is read: 10 entries at 500 end at 500 + 2 + 120 = 622. No
    // link is expected after them.
    if (ExifBlock::entryOffset(note, count) > block.size()) {
        complain("Illegally sized directory");
        return;
    }
    for (int index = 0; index < count; ++index) {
        const std::optional<ExifEntry> entry = block.entry(ExifBlock::entryOffset(note, index));
        if (entry && entry->tag == CameraSettings)
            readCanonIso(block, *entry, info);
        else if (entry && entry->tag == ShotInformation)
            readCanonLightSource(block, *entry, info);
    }
}

} // namespace

void walkGpsDirectory(const ExifBlock& block, qint64 directory, JpegImageInfo& info)
{
    // Indexed by tag, so the order has to match `GpsTag`; slot 0 is unused. The preset texts stay
    // for missing tags, and an empty altitude means that none was found.
    std::array<QByteArray, Altitude + 1> texts{"", "?", "?", "?", "?", " ", ""};
    const int count = block.read16(directory);
    for (int index = 0; index < count; ++index) {
        const qint64 offset = ExifBlock::entryOffset(directory, index);
        // Offsets only grow, so the later entries would lie outside too.
        if (!block.holds(offset, ExifBlock::entryBytes))
            break;
        const std::optional<ExifEntry> entry = block.entry(offset);
        if (!entry)
            continue;
        if (entry->format == NoFormat)
            complain("Illegal number format %d for tag %04x", entry->format, entry->tag);
        else if (entry->tag == LatitudeReference || entry->tag == LongitudeReference)
            texts[entry->tag] = block.valueBytes(*entry).left(1);
        else if (entry->tag == Latitude || entry->tag == Longitude)
            texts[entry->tag] = coordinateText(block, *entry);
        else if (entry->tag == AltitudeReference)
            texts[entry->tag] = block.valueBytes(*entry).startsWith('\0') ? " " : "-";
        else if (entry->tag == Altitude)
            texts[entry->tag] = QByteArray::number(block.read32(entry->valueAt)) + "m";
    }

    // Set even when no entry was usable; latitude and longitude then read "? ?".
    info.hasGps = true;
    info.gpsLatitude = texts[LatitudeReference] + " " + texts[Latitude];
    info.gpsLongitude = texts[LongitudeReference] + " " + texts[Longitude];
    info.gpsAltitude = texts[Altitude].isEmpty() ? QByteArray() : texts[AltitudeReference] + texts[Altitude];
}

void walkMakerNote(const ExifBlock& block, qint64 note, JpegImageInfo& info)
{
    if (info.cameraMake.contains("Canon"))
        walkVendorMakerNote(block, note, info);
}

} // namespace jpegmeta
