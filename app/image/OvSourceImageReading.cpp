// Opening picture files.

#include "image/ImageLimits.h"
#include "image/NamedImage.h"
#include "image/Orientation.h"
#include "image/OvSourceImageBuffers.h"
#include "image/PngCodec.h"
#include "image/StoredOrientation.h"
#include "image/TiffCodec.h"
#include "support/MemoryShortage.h"
#include "support/ProductStrings.h"
#include "support/SafeRead.h"
#include "support/Warning.h"

#include <QBuffer>
#include <QDebug>
#include <QFile>
#include <QImageReader>

#include <type_traits>
#include <utility>

namespace {

OvSourceImage::MemoryShortageReporter memoryShortageReporter;

bool startsAsPng(QIODevice& device)
{
    return device.peek(8) == "\x89PNG\r\n\x1a\n";
}

/// Classic or big, in either byte order.
bool startsAsTiff(QIODevice& device)
{
    const QByteArray start = device.peek(4);
    return start == QByteArray("II*\0", 4) || start == QByteArray("MM\0*", 4) ||
           start == QByteArray("II+\0", 4) || start == QByteArray("MM\0+", 4);
}

/// What a header that a 16-bit reader recognised says, even when the pixels then turn out not to be its.
struct Header {
    bool recognised = false;
    int storedBits = 0;
    /// Of a TIFF; the pixels come as stored.
    int orientation = StoredOrientation::upright;
    TiffPacking packing;
    QString colours;
};

/// One 16-bit reader's attempt, which fills `header` as far as the reader got. `failure` receives what went
/// wrong with a file that is this reader's to read: one that starts as its kind and then is no such file, or
/// one of its depth that cannot be decoded.
template <class Reader>
bool tryReading(QIODevice& device, Header& header, gil::bgra16_image_t& pixels, QString& failure)
{
    if (!(device.isOpen() || device.open(QIODevice::ReadOnly)) || !device.seek(0))
        return false;
    const bool ofItsKind = std::is_same_v<Reader, PngReader> ? startsAsPng(device) : startsAsTiff(device);
    bool ofItsDepth = false;
    try {
        Reader reader(device);
        header.recognised = true;
        header.storedBits = reader.bitsPerSample();
        if constexpr (std::is_same_v<Reader, TiffReader>) {
            header.orientation = reader.orientation();
            header.packing = reader.packing();
            header.colours = QString::fromStdString(reader.colours());
        }
        ofItsDepth = header.storedBits == 16;
        qDebug() << "Image dimensions from file: " << reader.size().width() << reader.size().height();
        reader.read16().swap(pixels);
        return true;
    } catch (const ImageError& error) {
        qDebug() << error.what();
        if (ofItsKind && (!header.recognised || ofItsDepth))
            failure = QString::fromUtf8(error.what());
        return false;
    }
}

} // namespace

void OvSourceImage::setMemoryShortageReporter(MemoryShortageReporter reporter)
{
    memoryShortageReporter = std::move(reporter);
}

OvSourceImage::OvSourceImage(const QString& path) : OvSourceImage()
{
    filename_ = path;
    if (path.isEmpty())
        return;
    CheckedFile file(path);
    readCheckedFile(file, openRegularFile(file));
    tellReading();
}

OvSourceImage::OvSourceImage(CheckedFile& file, const QString& refusal)
    : OvSourceImage(file, refusal, Telling::AtOnce)
{}

OvSourceImage::OvSourceImage(CheckedFile& file, const QString& refusal, Telling telling) : OvSourceImage()
{
    filename_ = file.fileName();
    readCheckedFile(file, refusal);
    if (telling == Telling::AtOnce)
        tellReading();
}

void OvSourceImage::readCheckedFile(CheckedFile& file, const QString& refusal)
{
    if (!refusal.isEmpty()) {
        untold_ = Untold{Reading::Unreadable, refusal};
        return;
    }
    if (file.size() == 0) {
        untold_ = Untold{Reading::Unreadable, tr("The file is empty.")};
        return;
    }
    const Reading reading = readPicture(file);
    untold_ = Untold{reading, reading == Reading::Done ? QString() : whyUnreadable()};
}

void OvSourceImage::tellReading()
{
    const std::optional<Untold> untold = std::exchange(untold_, std::nullopt);
    if (!untold)
        return;
    if (untold->reading == Reading::Unreadable || untold->reading == Reading::TooLarge)
        reportUnreadableFile(untold->reason);
    else if (untold->reading == Reading::OutOfMemory)
        reportOutOfMemory();
    else if (faults_.endsEarly)
        reportEndsEarly();
    else if (faults_.damaged)
        reportDamaged();
    else if (faults_.mayEndEarly)
        reportMayEndEarly();
}

OvSourceImage::OvSourceImage(const NamedImage& received) : OvSourceImage(received, Telling::AtOnce) {}

OvSourceImage::OvSourceImage(const NamedImage& received, Telling telling) : OvSourceImage()
{
    readReceived(received);
    if (telling == Telling::AtOnce)
        tellReading();
}

QImage OvSourceImage::uprightPixels(QIODevice& device, QString* readersReason)
{
    OvSourceImage image;
    const Reading reading = image.readPicture(device);
    if (reading == Reading::OutOfMemory)
        throw std::bad_alloc();
    if (readersReason)
        *readersReason = reading == Reading::Done ? QString() : image.decodingError_;
    return reading == Reading::Done ? image.image() : QImage();
}

void OvSourceImage::readReceived(const NamedImage& received)
{
    filename_ = received.fileName();
    shownName_ = received.shownName();
    if (OvSourceImage* read = received.read()) {
        takeReadingOf(*read);
        return;
    }
    Reading reading = Reading::Unreadable;
    if (!received.encoded().isEmpty()) {
        QBuffer file;
        file.setData(received.encoded());
        file.open(QIODevice::ReadOnly);
        reading = readPicture(file);
    }
    keepReceived(reading, received);
}

void OvSourceImage::keepReceived(Reading reading, const QImage& pixels)
{
    // Pixels that came as such, or in a form that only the toolkit's guess at the format could read.
    if (reading == Reading::Unreadable || reading == Reading::TooLarge) {
        exportType_ = NoExportType;
        storedBitsPerSample_ = 0;
        storedOrientation_ = StoredOrientation::upright;
        storedTiffPacking_ = {};
        storedTiffColours_.clear();
        adoptImage(pixels);
        init();
        if (!valid_ && !pixels.isNull())
            reading = Reading::OutOfMemory;
    }
    // Of bytes that no reader took, nothing is said: the pixels that came with them stand.
    if (reading == Reading::OutOfMemory ||
        (reading == Reading::Done && (faults_.endsEarly || faults_.damaged || faults_.mayEndEarly)))
        untold_ = Untold{reading, {}};
}

void OvSourceImage::takeReadingOf(OvSourceImage& read)
{
    std::swap(buffers_, read.buffers_);
    image_ = std::exchange(read.image_, {});
    valid_ = std::exchange(read.valid_, false);
    staleArea_ = std::exchange(read.staleArea_, {});
    faults_ = std::exchange(read.faults_, {});
    decodingError_ = std::exchange(read.decodingError_, {});
    untold_ = std::exchange(read.untold_, std::nullopt);
    imageMaster_ = read.imageMaster_;
    format_ = read.format_;
    exportType_ = read.exportType_;
    storedBitsPerSample_ = read.storedBitsPerSample_;
    storedOrientation_ = read.storedOrientation_;
    storedTiffPacking_ = read.storedTiffPacking_;
    storedTiffColours_ = read.storedTiffColours_;
    read.pixmap_ = read.sampledPixmap_ = QPixmap();
    read.sampledImage_ = read.preparedSampledImage_ = QImage();
    read.preparedDivisor_ = 0;
}

namespace {

/// Another device's bytes under no name, so that the toolkit knows their format by their contents alone, as
/// it knows that of bytes in memory; and, like bytes in memory, with no place beyond their end.
class Nameless : public QIODevice {
public:
    explicit Nameless(QIODevice& device) : device_(device)
    {
        if (device_.seek(0))
            open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    bool isSequential() const override { return false; }
    qint64 size() const override { return device_.size(); }
    bool seek(qint64 position) override
    {
        return position >= 0 && position <= size() && QIODevice::seek(position) && device_.seek(position);
    }

protected:
    qint64 readData(char* data, qint64 most) override { return device_.read(data, most); }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QIODevice& device_;
};

QByteArray chosenFormat(QIODevice& device, const QByteArray& format)
{
    if (!device.seek(0))
        return {};
    QImageReader reader(&device, formatToRead(device, format));
    return toolkitFormat(reader);
}

} // namespace

std::unique_ptr<OvSourceImage> OvSourceImage::readReceivedFile(QIODevice& device, const QByteArray& format,
                                                               const QString& name, ReadingFaults& faults)
{
    Nameless contents(device);
    std::unique_ptr<OvSourceImage> picture(new OvSourceImage());
    picture->filename_ = name;
    faults = {};
    // Where the toolkit chooses the same reader for the file as for its contents, its judging would read what
    // our reading of the contents reads, or our own readers would take the file as they do here: a picture
    // that we read passes, and is not read again to be judged.
    const bool judgedAsRead = chosenFormat(device, format) == chosenFormat(contents, {});
    Reading reading = Reading::Unreadable;
    if (judgedAsRead) {
        reading = picture->readPicture(contents);
        if (reading == Reading::OutOfMemory)
            throw std::bad_alloc();
        if (reading == Reading::Done) {
            picture->keepReceived(reading, {});
            return picture;
        }
    }
    QImage pixels;
    QString readersReason;
    if (device.seek(0)) {
        QImageReader reader(&device, formatToRead(device, format));
        if (!format.isEmpty())
            reader.setAutoDetectImageFormat(false);
        pixels = readWithinLimit(reader, &faults);
    }
    if (pixels.isNull() && device.seek(0))
        pixels = uprightPixels(device, &readersReason);
    if (pixels.isNull()) {
        faults = withReadersReason(faults, readersReason);
        return nullptr;
    }
    if (!judgedAsRead) {
        reading = picture->readPicture(contents);
        if (reading == Reading::Done || reading == Reading::OutOfMemory)
            pixels = QImage();
    }
    picture->keepReceived(reading, pixels);
    return picture;
}

namespace {

/// Lack of memory is an exception, so that a picture is never half turned.
gil::bgra16_image_t upright(const gil::bgra16_view_t& stored, StoredOrientation orientation)
{
    const QSize size = orientation.otherSize(sizeOf(stored));
    gil::bgra16_image_t pixels(size.width(), size.height());
    turnUpright(stored, gil::view(pixels), orientation);
    return pixels;
}

QImage upright(const gil::bgra8_view_t& stored, StoredOrientation orientation)
{
    QImage image(orientation.otherSize(sizeOf(stored)), QImage::Format_ARGB32);
    if (image.isNull())
        throw std::bad_alloc();
    auto* pixels = reinterpret_cast<gil::bgra8_pixel_t*>(image.bits());
    turnUpright(stored, gil::interleaved_view(image.width(), image.height(), pixels, image.bytesPerLine()),
                orientation);
    return image;
}

} // namespace

void OvSourceImage::turnUpright()
{
    const StoredOrientation orientation(storedOrientation_);
    if (orientation.isUpright())
        return;
    if (imageMaster_ == Rgba16Master) {
        upright(buffers_->view16, orientation).swap(buffers_->pixels16);
        buffers_->view16 = gil::view(buffers_->pixels16);
    } else {
        adoptImage(upright(buffers_->view8, orientation));
    }
}

/// The same readers for a file and for the bytes of one, so that a picture is the same however it came.
OvSourceImage::Reading OvSourceImage::readPicture(QIODevice& device)
try {
    faults_ = {};
    decodingError_.clear();
    if (!readDeepPicture(device) && !readTiffWithAlpha(device) && !readWithToolkit(device) &&
        !readDeepTiledTiff(device) && !readTiffAtEightBits(device))
        return faults_.tooLarge.isValid() ? Reading::TooLarge : Reading::Unreadable;
    turnUpright();
    init();
    return valid_ ? Reading::Done : Reading::OutOfMemory;
} catch (const std::bad_alloc&) {
    qDebug() << "Out of memory while reading" << filename_;
    return Reading::OutOfMemory;
}

bool OvSourceImage::readDeepPicture(QIODevice& device)
{
    Header png;
    Header tiff;
    const bool read = tryReading<PngReader>(device, png, buffers_->pixels16, decodingError_) ||
                      tryReading<TiffReader>(device, tiff, buffers_->pixels16, decodingError_);
    const bool isPng = png.recognised;
    exportType_ = isPng ? PngExport : tiff.recognised ? TiffExport : NoExportType;
    storedBitsPerSample_ = isPng ? png.storedBits : tiff.storedBits;
    // For the readers that come after too.
    storedOrientation_ = tiff.orientation;
    storedTiffPacking_ = tiff.packing;
    storedTiffColours_ = tiff.colours;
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
{
    const auto withAlpha = [](const TiffReader& reader) { return reader.hasAlpha(); };
    return readTiffOurselves(device, withAlpha, "Loaded an 8-bit TIFF with alpha");
}

bool OvSourceImage::readTiffAtEightBits(QIODevice& device)
{
    // A picture beyond the limit stays refused as such.
    if (faults_.tooLarge.isValid())
        return false;
    const auto anyLayout = [](const TiffReader&) { return true; };
    if (!readTiffOurselves(device, anyLayout, "Loaded an 8-bit TIFF that the toolkit does not read"))
        return false;
    faults_ = {};
    return true;
}

bool OvSourceImage::readTiffOurselves(QIODevice& device, const std::function<bool(const TiffReader&)>& takes,
                                      const char* loaded)
try {
    // The export type tells that the deep stage found a TIFF header.
    if (exportType_ != TiffExport || !device.seek(0))
        return false;
    TiffReader reader(device);
    if (!reader.readsAtEightBits() || !takes(reader))
        return false;
    try {
        reader.requireReadable(8);
        adoptImage(QImage(reader.size(), QImage::Format_ARGB32));
        if (image_.isNull())
            throw std::bad_alloc();
        reader.read8(buffers_->view8);
    } catch (const ImageError& error) {
        decodingError_ = QString::fromUtf8(error.what());
        throw;
    }
    qDebug() << loaded;
    return true;
} catch (const ImageError& error) {
    qDebug() << error.what();
    image_ = QImage();
    buffers_->view8 = {};
    return false;
}

bool OvSourceImage::readDeepTiledTiff(QIODevice& device)
try {
    // A picture beyond the limit stays refused as such.
    if (exportType_ != TiffExport || storedBitsPerSample_ != 16 || faults_.tooLarge.isValid() ||
        !device.seek(0))
        return false;
    TiffReader reader(device);
    if (!reader.isTiled())
        return false;
    try {
        reader.read16(TiffReader::DeepTiles::Taken).swap(buffers_->pixels16);
    } catch (const ImageError& error) {
        decodingError_ = QString::fromUtf8(error.what());
        throw;
    }
    qDebug() << "Loaded a 16-bit TIFF in tiles";
    faults_ = {};
    storedOrientation_ = reader.orientation();
    storedTiffPacking_ = reader.packing();
    storedTiffColours_ = QString::fromStdString(reader.colours());
    imageMaster_ = Rgba16Master;
    format_ = PxPixelColour16;
    buffers_->view16 = gil::view(buffers_->pixels16);
    return true;
} catch (const ImageError& error) {
    qDebug() << error.what();
    return false;
}

/// The suffix of a file's name is the toolkit's first guess at its format, which it keeps only where the
/// contents agree; bytes are read by their contents alone.
bool OvSourceImage::readWithToolkit(QIODevice& device)
{
    if (!device.seek(0))
        return false;
    bool isJpeg = false;
    QImage picture;
    // Some of the toolkit's readers, a GIF's among them, keep the picture that they made while they live:
    // the picture is taken in our format once the reader is gone, in its own memory, not in a copy.
    {
        QImageReader reader(&device, formatToRead(device));
        // Whatever the name says, only a JPEG's own headers turn it, and a TIFF's tag, which the deep stage
        // has read where there is one.
        isJpeg = reader.format() == "jpeg";
        if (reader.format() != "tiff") {
            storedOrientation_ = StoredOrientation::upright;
            storedTiffPacking_ = {};
            storedTiffColours_.clear();
        }
        picture = readWithinLimit(reader, &faults_);
    }
    if (picture.isNull())
        return false;
    qDebug() << "Loaded format" << int(picture.format()) << "alpha" << picture.hasAlphaChannel()
             << picture.bytesPerLine() << picture.rect();
    if (isJpeg && device.seek(0))
        applyOrientation(device, picture);
    adoptImage(std::move(picture));
    return true;
}

QString OvSourceImage::whyUnreadable() const
{
    return faults_.tooLarge.isValid() ? tooLargeText(faults_.tooLarge, faults_.bound) : QString();
}

void OvSourceImage::reportUnreadableFile(const QString& reason)
{
    QString text = tr("Sorry - could not open file %1", "%1 is filename").arg(shownName()) + "\n\n";
    whyNotRead_ = reason;
    if (!reason.isEmpty()) {
        showWarning(text + reason);
        return;
    }
    whyNotRead_ = refusalText(withReadersReason(faults_, decodingError_));
    // Only for a picture that is there, and that other programs may read.
    showWarning(text + whyNotRead_ +
                tr("\n\nIf you have Adobe Photoshop you could try loading the file into it, and applying "
                   "the %1 filter there.")
                    .arg(ProductStrings::displayName));
}

void OvSourceImage::reportEndsEarly() const
{
    showWarning(
        tr("The file %1 ends early, and part of the picture is missing.", "%1 is filename").arg(shownName()));
}

void OvSourceImage::reportMayEndEarly() const
{
    showWarning(tr("The file %1 may end early: nothing in it tells whether part of the picture is missing.",
                   "%1 is filename")
                    .arg(shownName()));
}

void OvSourceImage::reportDamaged() const
{
    showWarning(tr("The file %1 is damaged, and part of the picture may be missing.", "%1 is filename")
                    .arg(shownName()));
}

void OvSourceImage::reportOutOfMemory(const QString& operation) const
{
    noteMemoryShortage();
    const QString loading = tr("Loading file %1", "[all]");
    const QString error = tr("Out of memory", "[all]");
    if (memoryShortageReporter)
        memoryShortageReporter(operation.isEmpty() ? loading.arg(shownName().toHtmlEscaped()) : operation,
                               error);
    else
        showWarning((operation.isEmpty() ? loading.arg(shownName()) : operation) + "\n\n" + error);
}
