#pragma once

#include <QByteArray>
#include <QList>

namespace jpegmeta {

constexpr int lastOrientation = 8;

/// What the headers of a JPEG file say about the picture. Zero or empty stands for "not recorded",
/// except where 0 has a meaning of its own. Offsets count from the TIFF header of the EXIF block.
struct JpegImageInfo {
    static constexpr int notRecorded = -1;

    int orientation = 0; ///< 1 to `lastOrientation`.
    int width = 0;
    int height = 0;
    int process = 0; ///< The marker of the frame header.
    bool isColour = false;

    QByteArray cameraMake;
    QByteArray cameraModel;
    QByteArray dateTime;
    QList<qint64> dateFieldOffsets;
    QByteArray comment;

    double exposureTime = 0;
    double fNumber = 0;
    double exposureBias = 0;
    double subjectDistance = 0;
    double focalLength = 0;
    int focalLength35mm = 0;
    double ccdWidth = 0;
    double digitalZoomRatio = 0;
    int isoEquivalent = 0;
    int flash = notRecorded;
    int meteringMode = notRecorded;
    int whiteBalance = notRecorded;
    int lightSource = 0;
    int exposureProgram = 0;
    int exposureMode = 0;

    qint64 thumbnailOffset = 0;
    qint64 thumbnailSize = 0;
    bool thumbnailAtEnd = false;
    qint64 largestOffset = 0;

    bool hasGps = false;
    QByteArray gpsLatitude;
    QByteArray gpsLongitude;
    QByteArray gpsAltitude;
};

} // namespace jpegmeta
