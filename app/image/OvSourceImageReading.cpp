// Opening picture files.

#include "image/ImageLimits.h"
#include "image/Orientation.h"
#include "image/OvSourceImageBuffers.h"
#include "image/PngCodec.h"
#include "image/TiffCodec.h"
#include "support/ProductStrings.h"
#include "support/Warning.h"

#include <QDebug>
#include <QFile>
#include <QImageReader>

namespace {

OvSourceImage::InternalErrorReporter internalErrorReporter;

/// One 16-bit reader's attempt. `recognised` tells whether the header was of its kind, even when the
/// pixels then turn out not to be.
template <class Reader>
bool tryReading(const QString& path, bool& recognised, gil::bgra16_image_t& pixels)
try {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    Reader reader(file);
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
    try {
        if (!readDeepPicture() && !readTiffWithAlpha() && !readWithToolkit()) {
            reportUnreadableFile();
            return;
        }
        init();
    } catch (const std::bad_alloc&) {
        qDebug() << "Out of memory while reading" << path;
    }
    if (!valid_)
        reportOutOfMemory();
}

bool OvSourceImage::readDeepPicture()
{
    bool isPng = false;
    bool isTiff = false;
    const bool read = tryReading<PngReader>(filename_, isPng, buffers_->pixels16) ||
                      tryReading<TiffReader>(filename_, isTiff, buffers_->pixels16);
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

bool OvSourceImage::readTiffWithAlpha()
try {
    // The export type tells that the deep stage found a TIFF header.
    QFile file(filename_);
    if (exportType_ != TiffExport || !file.open(QIODevice::ReadOnly))
        return false;
    TiffReader reader(file);
    if (reader.bitsPerSample() != 8 || !reader.hasAlpha())
        return false;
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

bool OvSourceImage::readWithToolkit()
{
    QImageReader reader(filename_);
    const bool isJpeg = reader.format() == "jpeg";
    QImage picture = readWithinLimit(reader);
    if (picture.isNull())
        return false;
    qDebug() << "Loaded format" << int(picture.format()) << "alpha" << picture.hasAlphaChannel()
             << picture.bytesPerLine() << picture.rect();
    if (isJpeg)
        applyOrientation(filename_, picture);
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
