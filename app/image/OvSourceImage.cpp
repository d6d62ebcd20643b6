/*
 * Holds a picture's master pixels, 8-bit or 16-bit, together with an 8-bit image for display. For
 * an 8-bit master that image is the master itself; for a 16-bit one it is a proxy, converted from
 * the stale part of the master when `image`, `pixmap` or `masterView` is asked for. Constructors
 * that copy or share fill the master and then reach `init`, which makes the proxy and decides
 * whether the picture is valid. Pixels are reached through views that own no memory, so what a
 * view points to must stay alive.
 */
#include "image/OvSourceImage.h"

#include "image/OrderedBands.h"
#include "image/OvSourceImageBuffers.h"
#include "support/AppLog.h"

#include <QDebug>

#include <algorithm>
#include <cstdint>
#include <utility>

namespace {

constexpr int channels = 4;
constexpr int psScaleBits = 15;
constexpr std::uint32_t psFullScale = 1 << psScaleBits;

// Rounds to the nearest of steps that lie 257 apart: 128 gives 256 / 257 = 0, 129 gives 1, and
// 65535 gives 255.
constexpr auto normal16to8 = [](std::uint32_t channel) { return (channel + 128) / 257; };
constexpr auto ps16to8 = [](std::uint32_t channel) {
    // Full scale is 32768, so 16384 gives 127. Without the clamp 40000 would give 311, which wraps
    // to 55 in an 8-bit channel.
    return std::min(channel, psFullScale) * 0xFF >> psScaleBits;
};
constexpr auto ps16toNormal16 = [](std::uint32_t channel) {
    return std::min(channel, psFullScale) * 0xFFFF >> psScaleBits;
};

/// Rows a band of a large conversion.
constexpr int rowsPerBand = 64;

/// Treats all four channels alike, which lets the compiler vectorise a row. The views may be the same. A
/// large view is converted in bands of rows side by side; each pixel comes out as it would in one pass.
template <class View, class Conversion>
void convertChannels(const gil::bgra16_view_t& from, const View& to, Conversion convert)
{
    using Channel = typename gil::channel_type<View>::type;
    const std::ptrdiff_t count = from.width() * channels;
    const auto convertRows = [&](std::ptrdiff_t firstRow, std::ptrdiff_t endRow) {
        for (std::ptrdiff_t y = firstRow; y < endRow; ++y) {
            const auto* source = reinterpret_cast<const std::uint16_t*>(from.row_begin(y));
            std::transform(source, source + count, reinterpret_cast<Channel*>(to.row_begin(y)),
                           [=](std::uint16_t channel) { return Channel(convert(channel)); });
        }
    };
    // A view of 2048 by 1024 is just large enough for bands: its 1024 rows make 16 of them. Bands
    // have no row in common, so they may run side by side even where both views are the same.
    if (from.width() * from.height() < leastPixelsForBands) {
        convertRows(0, from.height());
        return;
    }
    runInBandsOfRows(int(from.height()), rowsPerBand, convertRows);
}

template <class View>
PxImage describe(const View& view, PxPixelType type)
{
    return {int(view.width()), int(view.height()), int(rowBytes(view)), type, firstPixel(view)};
}

} // namespace

OvSourceImage::OvSourceImage() : buffers_(std::make_unique<Buffers>()) {}

OvSourceImage::OvSourceImage(const gil::bgra8_view_t& view, const QString& name) : OvSourceImage()
{
    filename_ = name;
    imageMaster_ = Rgba8Master;
    sharesPixels_ = true;
    buffers_->view8 = view;
    image_ = qImageFromPxImage(describe(view, PxPixelColour8));
    init();
}

OvSourceImage::OvSourceImage(const gil::bgra16_view_t& view, const QString& name) : OvSourceImage()
{
    filename_ = name;
    imageMaster_ = Rgba16Master;
    format_ = PxPixelColour15;
    sharesPixels_ = true;
    // Refers to the caller's pixels without copying them, so they must outlive their use here; the
    // proxy that `init` makes is this object's own.
    buffers_->view16 = view;
    init();
}

OvSourceImage::OvSourceImage(const OvSourceImage& other) : OvSourceImage(other, false) {}

OvSourceImage::OvSourceImage(const OvSourceImage& other, bool share) : OvSourceImage()
{
    // Neither `sharePixels` nor `becomeCopyOf` carries these over.
    exportType_ = other.exportType_;
    storedBitsPerSample_ = other.storedBitsPerSample_;
    storedOrientation_ = other.storedOrientation_;
    storedTiffPacking_ = other.storedTiffPacking_;
    storedTiffColours_ = other.storedTiffColours_;
    if (share)
        sharePixels(other);
    else
        becomeCopyOf(other, other.format_);
}

OvSourceImage::OvSourceImage(const OvSourceImage& other, PxPixelType format) : OvSourceImage()
{
    exportType_ = other.exportType_;
    storedBitsPerSample_ = other.storedBitsPerSample_;
    storedOrientation_ = other.storedOrientation_;
    storedTiffPacking_ = other.storedTiffPacking_;
    storedTiffColours_ = other.storedTiffColours_;
    becomeCopyOf(other, format);
}

OvSourceImage::~OvSourceImage() = default;

OvSourceImage::Pixels::Pixels() = default;
OvSourceImage::Pixels::Pixels(Pixels&& other) noexcept = default;
OvSourceImage::Pixels& OvSourceImage::Pixels::operator=(Pixels&& other) noexcept = default;
OvSourceImage::Pixels::~Pixels() = default;

void OvSourceImage::Pixels::release()
{
    *this = Pixels();
}

OvSourceImage::Pixels OvSourceImage::takePixels()
{
    Pixels pixels;
    // A fresh `Buffers` takes the old one's place, as other methods use `buffers_` without a null
    // check. Passing on the pointer leaves the old object where it is.
    pixels.buffers_ = std::exchange(buffers_, std::make_unique<Buffers>());
    pixels.master_ = std::exchange(image_, {});
    pixels.sampled_ = std::exchange(sampledImage_, {});
    pixels.preparedSampled_ = std::exchange(preparedSampledImage_, {});
    preparedDivisor_ = 0;
    pixmap_ = sampledPixmap_ = QPixmap();
    staleArea_ = {};
    valid_ = false;
    return pixels;
}

/// Makes `image`, in our format and in memory that nobody else sees, the 8-bit pixels.
void OvSourceImage::adoptImage(QImage image)
{
    image_ = std::move(image).convertToFormat(QImage::Format_ARGB32);
    // One pixel is one pixel, even in a file named "photo@2x.png".
    image_.setDevicePixelRatio(1);
    // `bits` detaches the image from any copies, so the view is taken after that: a later detach
    // would leave it on the old pixels.
    auto* pixels = reinterpret_cast<gil::bgra8_pixel_t*>(image_.bits());
    buffers_->view8 = gil::interleaved_view(image_.width(), image_.height(), pixels, image_.bytesPerLine());
}

void OvSourceImage::becomeCopyOf(const OvSourceImage& other, PxPixelType format)
{
    filename_ = other.filename_;
    shownName_ = other.shownName_;
    imageMaster_ = other.imageMaster_;
    format_ = format;
    // An invalid source or a lack of memory ends the copy here, with names and format taken over
    // but `init` not called.
    if (!other.valid_ || !allocateMaster(other.size()))
        return;
    if (format == other.format_)
        copyPixels(other);
    else
        convertFrom(other);
}

bool OvSourceImage::allocateMaster(QSize size)
try {
    if (imageMaster_ == Rgba16Master) {
        buffers_->pixels16.recreate(size.width(), size.height());
        buffers_->view16 = gil::view(buffers_->pixels16);
    } else {
        adoptImage(QImage(size, QImage::Format_ARGB32));
    }
    // `QImage` reports a lack of memory by being null, not by throwing, so the size is compared as
    // well.
    return masterSize() == size;
} catch (const std::bad_alloc&) {
    return false;
}

QSize OvSourceImage::masterSize() const
{
    return imageMaster_ == Rgba16Master ? sizeOf(buffers_->view16) : image_.size();
}

/// Brings everything that derives from the master up to date, after the master was filled or replaced.
void OvSourceImage::init()
{
    // An existing proxy is kept, so whoever puts in a master of another size must clear `image_`
    // first.
    if (imageMaster_ == Rgba16Master && image_.isNull() && firstPixel(buffers_->view16))
        adoptImage(QImage(masterSize(), QImage::Format_ARGB32));
    // Also false for a 16-bit master whose proxy could not be allocated.
    valid_ = !image_.isNull();
    pixmap_ = sampledPixmap_ = QPixmap();
    sampledImage_ = QImage();
    // Comes before `syncProxy`, which converts nothing while `staleArea_` is empty.
    markMasterChanged();
    syncProxy();
    appLog() << "OvSourceImage::init" << filename_ << ", (width, height) = (" << width() << ", " << height()
             << ")";
}

void OvSourceImage::syncProxy() const
{
    const QRect area = staleArea_ & rect();
    if (area.isEmpty() || imageMaster_ != Rgba16Master)
        return;
    const auto part = [&](const auto& view) {
        return gil::subimage_view(view, area.x(), area.y(), area.width(), area.height());
    };
    // The format tells what full scale is: 32768 for `PxPixelColour15`, else 65535. The result
    // goes through `view8` straight into the memory of `image_`.
    if (format_ == PxPixelColour15)
        convertChannels(part(buffers_->view16), part(buffers_->view8), ps16to8);
    else
        convertChannels(part(buffers_->view16), part(buffers_->view8), normal16to8);
    // It was drawn from the older proxy; `pixmap` makes it again when asked.
    pixmap_ = QPixmap();
    staleArea_ = {};
}

const QImage& OvSourceImage::image() const
{
    syncProxy();
    return image_;
}

const QPixmap& OvSourceImage::pixmap() const
{
    // Made on demand: it costs as much memory as the proxy, and the cut-out's is seldom wanted.
    syncProxy();
    if (pixmap_.isNull())
        pixmap_ = QPixmap::fromImage(image_);
    return pixmap_;
}

PxImage OvSourceImage::masterView() const
{
    syncProxy();
    if (image_.isNull())
        return {};
    return imageMaster_ == Rgba16Master ? describe(buffers_->view16, format_)
                                        : describe(buffers_->view8, PxPixelColour8);
}

bool OvSourceImage::canCopyPixels(const OvSourceImage& other) const
{
    // The formats must match too, as the same 16-bit number means another brightness in each.
    return other.valid_ && other.format_ == format_ && other.masterSize() == masterSize();
}

void OvSourceImage::copyPixels(const OvSourceImage& other)
{
    if (!canCopyPixels(other))
        return;
    if (imageMaster_ == Rgba16Master)
        gil::copy_pixels(other.buffers_->view16, buffers_->view16);
    else
        gil::copy_pixels(other.buffers_->view8, buffers_->view8);
    pixelsCopiedFrom(other);
}

void OvSourceImage::pixelsCopiedFrom(const OvSourceImage& other)
{
    filename_ = other.filename_;
    shownName_ = other.shownName_;
    init();
}

void OvSourceImage::sharePixels(const OvSourceImage& other)
{
    // Going on would replace `buffers_` before its views are read, and so lose the pixels.
    if (&other == this)
        return;
    filename_ = other.filename_;
    shownName_ = other.shownName_;
    imageMaster_ = other.imageMaster_;
    format_ = other.format_;
    sharesPixels_ = true;
    buffers_ = std::make_unique<Buffers>();
    if (imageMaster_ == Rgba16Master) {
        buffers_->view16 = other.buffers_->view16;
        // Makes `init` allocate a proxy of the new master's size; a 16-bit master is shared, its
        // proxy is not.
        image_ = QImage();
    } else {
        buffers_->view8 = other.buffers_->view8;
        image_ = other.image_;
    }
    init();
}

bool OvSourceImage::convertFormat(PxPixelType format, const OvSourceImage* from)
{
    const OvSourceImage& source = from ? *from : *this;
    if (format == source.format_)
        return false;
    if (format != PxPixelColour16) {
        qDebug() << "No conversion to" << int(format) << " has been implemented.";
        return false;
    }
    if (source.format_ != PxPixelColour15) {
        qDebug() << "No conversion from" << int(source.format_) << " to" << int(format)
                 << "has been implemented.";
        return false;
    }
    if (!source.valid_ || imageMaster_ != Rgba16Master || masterSize() != source.masterSize())
        return false;

    // Works in place when `from` is null, as each channel is written back where it was read.
    convertChannels(source.buffers_->view16, buffers_->view16, ps16toNormal16);
    // Must change before the proxy is next brought up to date: a 16384 is now 32767, which
    // `normal16to8` turns into 127 but `ps16to8` into 254.
    format_ = format;
    markMasterChanged();
    qDebug() << "Finished converting image.";
    return true;
}

void OvSourceImage::convertFrom(const OvSourceImage& other)
{
    // `becomeCopyOf` has already set `format_` to the wanted format, so it serves as the target
    // while `other` is the source. On failure `init` is not reached.
    if (!convertFormat(format_, &other))
        return;
    filename_ = other.filename_;
    shownName_ = other.shownName_;
    init();
}

quint16 OvSourceImage::fingerprint() const
{
    if (!valid_)
        return 0;
    // As many bytes as the row has pixels. Stored projects carry this number, so it must stay so.
    const PxImage master = masterView();
    // For a width of 400 this covers the first 100 pixels of the top row at 8 bits a channel, and
    // 50 at 16.
    const QByteArrayView start(static_cast<const char*>(master.data), master.width);
    // 1920 by 1080 gives 952 before the checksum is mixed in; a square picture gives 0. The cast
    // keeps the low 16 bits.
    return quint16(master.width ^ master.height ^ qChecksum(start));
}
