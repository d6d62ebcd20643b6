// Opening picture files.

#include "image/ImageLimits.h"
#include "image/NamedImage.h"
#include "image/Orientation.h"
#include "image/OvSourceImageBuffers.h"
#include "image/PngCodec.h"
#include "image/TiffCodec.h"
#include "support/ProductStrings.h"
#include "support/Warning.h"

#include <QBuffer>
#include <QDebug>
#include <QFile>
#include <QImageReader>

namespace {

OvSourceImage::InternalErrorReporter internalErrorReporter;

/// One 16-bit reader's attempt. `recognised` tells whether the header was of its kind, even when the
/// pixels then turn out not to be.
template <class Reader>
bool tryReading(QIODevice& device, bool& recognised, gil::bgra16_image_t& pixels)
try {
    if (!(device.isOpen() || device.open(QIODevice::ReadOnly)) || !device.seek(0))
        return false;
    Reader reader(device);
    recognised = true;
    qDebug() << "Image dimensions from file: " << reader.size().width() << reader.size().height();
    reader.read16().swap(pixels);
    return true;
} catch (const ImageError& error) {
    qDebug() << error.what();
    return false;
}

} // namespace

void OvSourceImage::setInternalErrorReporter(InternalErrorReporter reporter)
{
    internalErrorReporter = std::move(reporter);
}

OvSourceImage::OvSourceImage(const QString& path) : OvSourceImage()
{
    filename_ = path;
    if (path.isEmpty())
        return;
    QFile file(path);
    const Reading reading = readPicture(file);
    if (reading == Reading::Unreadable)
        reportUnreadableFile();
    else if (reading == Reading::OutOfMemory)
        reportOutOfMemory();
}

OvSourceImage::OvSourceImage(const NamedImage& received) : OvSourceImage()
{
    filename_ = received.fileName();
    Reading reading = Reading::Unreadable;
    if (!received.encoded().isEmpty()) {
        QBuffer file;
        file.setData(received.encoded());
        file.open(QIODevice::ReadOnly);
        reading = readPicture(file);
    }
    // Pixels that came as such, or in a form that only the toolkit's guess at the format could read.
    if (reading == Reading::Unreadable) {
        exportType_ = NoExportType;
        adoptImage(received);
        init();
        if (!valid_ && !received.isNull())
            reading = Reading::OutOfMemory;
    }
    if (reading == Reading::OutOfMemory)
        reportOutOfMemory();
}

/// The same readers for a file and for the bytes of one, so that a picture is the same however it came.
OvSourceImage::Reading OvSourceImage::readPicture(QIODevice& device)
try {
    if (!readDeepPicture(device) && !readTiffWithAlpha(device) && !readWithToolkit(device))
        return Reading::Unreadable;
    init();
    return valid_ ? Reading::Done : Reading::OutOfMemory;
} catch (const std::bad_alloc&) {
    qDebug() << "Out of memory while reading" << filename_;
    return Reading::OutOfMemory;
}

bool OvSourceImage::readDeepPicture(QIODevice& device)
{
    bool isPng = false;
    bool isTiff = false;
    const bool read = tryReading<PngReader>(device, isPng, buffers_->pixels16) ||
                      tryReading<TiffReader>(device, isTiff, buffers_->pixels16);
    exportType_ = isPng ? PngExport : isTiff ? TiffExport : NoExportType;
    if (!read) {
        qDebug() << "Not a 16-bit PNG or TIFF";
        return false;
    }
    qDebug() << (isPng ? "Loaded a 16-bit PNG" : "Loaded a 16-bit TIFF");
    imageMaster_ = Rgba16Master;
    format_ = PxPixelColour16;
    buffers_->view16 = gil::view(buffers_->pixels16);
    return true;
}

bool OvSourceImage::readTiffWithAlpha(QIODevice& device)
try {
    // The export type tells that the deep stage found a TIFF header.
    if (exportType_ != TiffExport || !device.seek(0))
        return false;
    TiffReader reader(device);
    if (reader.bitsPerSample() != 8 || !reader.hasAlpha())
        return false;
    reader.requireReadable(8);
    adoptImage(QImage(reader.size(), QImage::Format_ARGB32));
    if (image_.isNull())
        throw std::bad_alloc();
    reader.read8(buffers_->view8);
    qDebug() << "Loaded an 8-bit TIFF with alpha";
    return true;
} catch (const ImageError& error) {
    qDebug() << error.what();
    image_ = QImage();
    buffers_->view8 = {};
    return false;
}

/// A file is read by its name, which lets the toolkit take the suffix as a hint; bytes by their contents
/// alone.
bool OvSourceImage::readWithToolkit(QIODevice& device)
{
    QImageReader reader;
    const auto* file = qobject_cast<QFile*>(&device);
    if (file)
        reader.setFileName(file->fileName());
    else if (device.seek(0))
        reader.setDevice(&device);
    const bool isJpeg = reader.format() == "jpeg";
    QImage picture = readWithinLimit(reader);
    if (picture.isNull())
        return false;
    qDebug() << "Loaded format" << int(picture.format()) << "alpha" << picture.hasAlphaChannel()
             << picture.bytesPerLine() << picture.rect();
    if (isJpeg && file)
        applyOrientation(file->fileName(), picture);
    else if (isJpeg && device.seek(0))
        applyOrientation(device, picture);
    adoptImage(std::move(picture));
    return true;
}

void OvSourceImage::reportUnreadableFile() const
{
    showWarning(tr("Sorry - could not open file %1", "%1 is filename").arg(filename_) +
                tr("\n\nIf you have Adobe Photoshop you could try loading the file into it, and applying the "
                   "%1 filter there.")
                    .arg(ProductStrings::displayName));
}

void OvSourceImage::reportOutOfMemory() const
{
    const QString operation = tr("Loading file %1", "[all]");
    const QString error = tr("Out of memory", "[all]");
    if (internalErrorReporter)
        internalErrorReporter(operation.arg(filename_.toHtmlEscaped()), error);
    else
        showWarning(operation.arg(filename_) + "\n\n" + error);
}
