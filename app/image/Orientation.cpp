/*
 * Reads a JPEG's orientation number, by path or from a device, and looks up the turn and mirroring
 * that undo it. Unreadable headers and numbers outside 1 to 8 give the identity, so the picture
 * stays as it is.
 */
#include "image/Orientation.h"

#include "image/jpeg/JpegHeaders.h"

#include <QDebug>
#include <QFile>
#include <QImage>

#include <array>

namespace {

/// The mirroring comes first, then the turn.
struct Correction {
    int clockwiseDegrees;
    bool mirrored;
};

/// For the orientations 1 to 8.
constexpr std::array<Correction, jpegmeta::lastOrientation> corrections{
    {{0, false}, {0, true}, {180, false}, {180, true}, {-90, true}, {90, false}, {90, true}, {-90, false}}};

QTransform correctionOf(int orientation)
{
    qDebug() << "Image orientation is " << orientation;
    if (orientation < 1 || orientation > jpegmeta::lastOrientation) {
        qDebug() << "Unrecognised orientation flag!";
        return {};
    }
    const Correction correction = corrections[orientation - 1];
    // `QTransform` applies the operation added last to a point first, so `scale` mirrors before
    // `rotate` turns. Orientation 5 gives -90 and mirrored: (1, 0) becomes (-1, 0), then (0, 1).
    return QTransform().rotate(correction.clockwiseDegrees).scale(correction.mirrored ? -1 : 1, 1);
}

} // namespace

QTransform orientationMatrix(const QString& path)
{
    jpegmeta::reset();
    if (!jpegmeta::readFile(QFile::encodeName(path).constData(), jpegmeta::ReadMetadata))
        return {};
    return correctionOf(jpegmeta::lastRead().info.orientation);
}

QTransform orientationMatrix(QIODevice& device)
{
    const std::optional<jpegmeta::JpegHeaders> headers =
        jpegmeta::readSections(device, jpegmeta::ReadMetadata);
    return headers ? correctionOf(headers->info.orientation) : QTransform();
}

void applyOrientation(QIODevice& device, QImage& image)
{
    image = image.transformed(orientationMatrix(device), Qt::FastTransformation);
}
