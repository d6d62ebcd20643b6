// Writing picture files, and the image's map in projects.

#include "image/ImageLimits.h"
#include "image/OvSourceImageBuffers.h"
#include "image/PixelViews.h"
#include "image/PngCodec.h"
#include "image/PngToCome.h"
#include "image/TiffCodec.h"
#include "support/MemoryShortage.h"
#include "support/SafeWrite.h"

#include <QBuffer>
#include <QDebug>

#include <new>

namespace {

constexpr char validKey[] = "valid_";
constexpr char filenameKey[] = "filename_";
constexpr char formatKey[] = "format_";
constexpr char masterKey[] = "imageMaster_";
constexpr char pixelsKey[] = "imageImage_";

// Compares plain numbers before they are cast to the enums, so a number that is no known kind or
// format is refused as well.
bool goTogether(int master, int format)
{
    if (master == OvSourceImage::Rgba16Master)
        return format == PxPixelColour16 || format == PxPixelColour15;
    return (master == OvSourceImage::QImageMaster || master == OvSourceImage::Rgba8Master) &&
           format == PxPixelColour8;
}

} // namespace

void OvSourceImage::writeMaster(QIODevice& device, ExportType type, int orientation, TiffPacking packing,
                                const WriteProgress& progress) const
{
    // Generic because the 16-bit and 8-bit views are of different types. Any type but TIFF is
    // written as PNG, so NoExportType has to be turned away before, as saveUnlessMemoryRunsOut()
    // does. Orientation and packing reach only the TIFF.
    const auto write = [&](const auto& view) {
        if (type == TiffExport)
            writeTiff(device, view, orientation, packing, progress);
        else
            writePng(device, view, PngPacking::Thorough, progress);
    };
    if (imageMaster_ == Rgba16Master)
        write(buffers_->view16);
    else
        write(buffers_->view8);
}

// Turns the std::bad_alloc that the inner method lets through into a result of false with a
// message. Other failures have already become false in there.
bool OvSourceImage::save(QString* why, int orientation, TiffPacking packing,
                         const WriteProgress& progress) const
try {
    return saveUnlessMemoryRunsOut(why, orientation, packing, progress);
} catch (const std::bad_alloc&) {
    qDebug() << "Out of memory while saving" << filename_;
    noteMemoryShortage();
    if (why)
        *why = tr("Out of memory", "[all]");
    return false;
}

bool OvSourceImage::saveUnlessMemoryRunsOut(QString* why, int orientation, TiffPacking packing,
                                            const WriteProgress& progress) const
try {
    // Here `why` is left as it was, so a caller can get false without a reason.
    if (!valid_ || exportType_ == NoExportType)
        return false;
    if (format_ == PxPixelColour15) {
        qDebug() << "Converting from PS to normal 16-bit...";
        const OvSourceImage converted(*this, PxPixelColour16);
        // This one is valid: only room for the copy's pixels can have been lacking.
        if (!converted.valid_)
            throw std::bad_alloc();
        return converted.saveUnlessMemoryRunsOut(why, orientation, packing, progress);
    }
    // An encoder that fails tells less than the file that it failed to write to.
    QString encodingError;
    // An ImageError is caught within the callback and becomes false, which tells writeFileSafely()
    // that the contents failed. A std::bad_alloc is not caught there and goes on up to save().
    const WriteResult result = writeFileSafely(filename_, [&](QIODevice& file) {
        try {
            writeMaster(file, exportType_, orientation, packing, progress);
            return true;
        } catch (const ImageError& error) {
            encodingError = QString::fromUtf8(error.what());
            return false;
        }
    });
    if (!result) {
        qDebug() << "Could not save" << filename_ << result.reason << encodingError;
        if (why)
            *why = result.reason.isEmpty() ? encodingError : result.reason;
    }
    return bool(result);
} catch (const std::bad_alloc&) {
    // This handler has to stand before the next one: std::bad_alloc is a std::exception too, and
    // would otherwise end as a plain false, without the message about memory that save() gives.
    throw;
} catch (const std::exception& error) {
    qDebug() << "Something went wrong when saving" << filename_ << error.what();
    return false;
}

QVariant OvSourceImage::toVariant() const
{
    QBuffer png;
    png.open(QIODevice::WriteOnly);
    return toVariant(png);
}

// A QImage master goes into the map as the image itself; the other kinds go in as the bytes of a
// PNG. The constructor from a variant tells them apart by the stored kind.
QVariant OvSourceImage::toVariant(QBuffer& png) const
{
    if (imageMaster_ == QImageMaster)
        return toVariantWith(image_);
    packMaster(png, {});
    return toVariantWith(png.data());
}

QVariant OvSourceImage::toVariantPackedWhenWritten() const
{
    if (imageMaster_ == QImageMaster)
        return toVariantWith(image_);
    // The packing is put off until the function held in the variant is called. It captures `this`,
    // so this object has to outlive the variant, and what gets written is the pixels as they are
    // at that time.
    return toVariantWith(QVariant::fromValue(
        PngToCome{[this](QIODevice& png, const WriteProgress& progress) { packMaster(png, progress); }}));
}

void OvSourceImage::packMaster(QIODevice& png, const WriteProgress& progress) const
{
    // A project is saved often, and the user waits for it.
    if (imageMaster_ == Rgba16Master)
        writePng(png, buffers_->view16, PngPacking::Quick, progress, projectPngBands);
    else
        writePng(png, buffers_->view8, PngPacking::Quick, progress, projectPngBands);
}

QVariant OvSourceImage::toVariantWith(const QVariant& pixels) const
{
    // The kind and the format are stored as plain numbers, so renumbering either enum would change
    // the meaning of projects already saved.
    return QVariantMap{{validKey, valid_},
                       {filenameKey, filename_},
                       {formatKey, int(format_)},
                       {masterKey, int(imageMaster_)},
                       {pixelsKey, pixels}};
}

OvSourceImage::OvSourceImage(QVariant value) : OvSourceImage()
{
    QVariantMap map = value.toMap();
    // So that the map alone holds what the value held, and a picture is adopted without a copy.
    value.clear();
    // A map without these keys counts as a QImage with 8-bit colour, a pair that goTogether()
    // accepts.
    const int master = map.value(masterKey, int(QImageMaster)).toInt();
    const int format = map.value(formatKey, int(PxPixelColour8)).toInt();
    qDebug() << "Deserialising image from ovpj. Format is: " << format;
    if (!goTogether(master, format))
        throw ImageError("The stored image's kind and format don't go together");

    filename_ = map.value(filenameKey).toString();
    imageMaster_ = ImageMaster(master);
    format_ = PxPixelType(format);
    bool hasPixels = false;
    if (imageMaster_ == QImageMaster) {
        // Held here alone once the value taken out of the map has gone.
        QImage pixels = map.take(pixelsKey).value<QImage>();
        hasPixels = !pixels.isNull();
        adoptImage(std::move(pixels));
    } else {
        // Needs imageMaster_ set already, since it decides the depth to expect and the buffer to
        // fill.
        readStoredPng(map.value(pixelsKey).toByteArray());
        hasPixels = firstPixel(buffers_->view16) || firstPixel(buffers_->view8);
    }
    init();
    // The pixels came, but the picture over them, or the deep pixels' 8-bit copy, found no room.
    if (hasPixels && image_.isNull())
        throw std::bad_alloc();
    // The stored flag can only take validity away: a picture found invalid here stays so whatever
    // the map says, and a map without the flag gives an invalid one.
    valid_ = valid_ && map.value(validKey).toBool();
}

void OvSourceImage::readStoredPng(QByteArray bytes)
{
    // The buffer reads from `bytes` without owning it, so the parameter has to live until the
    // reading is done. An empty array fails in the reader's constructor with an ImageError.
    QBuffer png(&bytes);
    png.open(QIODevice::ReadOnly);
    PngReader reader(png);
    if (!reader.hasAlpha() || !isReadableSize(reader.size().width(), reader.size().height()))
        throw ImageError("The stored PNG has no alpha or is too large");
    // Depth and size are checked before any pixels are allocated, so a stored header that claims
    // too much costs no memory.
    reader.requireReadable(imageMaster_ == Rgba16Master ? 16 : 8);

    if (imageMaster_ == Rgba16Master) {
        // The reader makes its own 16-bit image, which is swapped in without copying pixels. The
        // view has to be taken again afterwards, since the old one points into the pixels swapped
        // out. The 8-bit case reads straight into the view that allocateMaster() has made ready.
        reader.read16().swap(buffers_->pixels16);
        buffers_->view16 = gil::view(buffers_->pixels16);
    } else if (allocateMaster(reader.size())) {
        reader.read8(buffers_->view8);
    } else {
        throw std::bad_alloc();
    }
}
