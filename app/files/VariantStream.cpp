#include "files/VariantStream.h"

#include "image/BandedPngReader.h"
#include "image/ImageError.h"
#include "image/ImageLimits.h"
#include "image/PngCodec.h"
#include "image/PngToCome.h"
#include "support/VariantToCome.h"

#include <QBitmap>
#include <QBuffer>
#include <QColor>
#include <QDataStream>
#include <QDebug>
#include <QIODevice>
#include <QImageReader>
#include <QImageWriter>
#include <QPainterPath>
#include <QPolygonF>
#include <QRectF>
#include <QtEndian>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <type_traits>
#include <utility>

namespace {

/// The type numbers of this stream version, which are not all those of today's `QMetaType`.
enum class StoredType : quint32 {
    Invalid = 0,
    Bool = 1,
    Int = 2,
    UInt = 3,
    LongLong = 4,
    ULongLong = 5,
    Double = 6,
    Map = 8,
    List = 9,
    String = 10,
    ByteArray = 12,
    Rect = 19,
    RectF = 20,
    Point = 25,
    PointF = 26,
    Color = 67,
    Image = 70,
    Bitmap = 73,
    Named = 127,
    Float = 135,
};

constexpr int maxDepth = 16;
constexpr int smallestVariantBytes = 5;
constexpr int pointBytes = 2 * sizeof(double);
/// Room for the largest photograph, its cut-out and their masks; not for a small file of endless pictures.
constexpr qint64 maxPictureBytes = 3 * maxImagePixels * sizeof(QRgb);

class VariantReader {
public:
    struct Damaged {
        VariantDamage damage = VariantDamage::Damaged;
    };

    explicit VariantReader(QDataStream& stream) : stream_(stream) {}

    /// Throws `Damaged`.
    QVariant readValue(int depth);

private:
    static void require(bool condition, VariantDamage damage = VariantDamage::Damaged)
    {
        if (!condition)
            throw Damaged{damage};
    }

    template <class T>
    T read()
    {
        if constexpr (std::is_same_v<T, QString> || std::is_same_v<T, QByteArray>)
            requireLengthFits();
        T value{};
        stream_ >> value;
        require(stream_.status() == QDataStream::Ok, stream_.status() == QDataStream::ReadPastEnd
                                                         ? VariantDamage::EndsEarly
                                                         : VariantDamage::Damaged);
        return value;
    }

    void requireLengthFits();
    static VariantDamage endsBefore(QIODevice& device, qint64 start, const QByteArray& marker);
    qint64 readCount(int bytesEach);
    QVariantMap readMap(int depth);
    QVariantList readList(int depth);
    QColor readColour();
    QImage readImage();
    QVariant readNamedType();
    QPolygonF readPolygon();
    QPainterPath readPolyline();

    QDataStream& stream_;
    qint64 pictureBytes_ = 0;
};

/// Whether the device ends after `start` before `marker` has come: what it would be, were the file cut
/// short. Leaves the device at its end when it says so.
VariantDamage VariantReader::endsBefore(QIODevice& device, qint64 start, const QByteArray& marker)
{
    if (device.atEnd())
        return VariantDamage::EndsEarly;
    const qint64 back = device.pos();
    constexpr qint64 chunkBytes = 1 << 16;
    QByteArray seen;
    bool found = false;
    if (device.seek(start)) {
        while (!found && !device.atEnd()) {
            seen = seen.right(marker.size() - 1) + device.read(chunkBytes);
            found = seen.contains(marker);
        }
    }
    if (found)
        device.seek(back);
    return found ? VariantDamage::Damaged : VariantDamage::EndsEarly;
}

QVariant VariantReader::readValue(int depth)
{
    require(depth <= maxDepth);
    const auto type = StoredType(read<quint32>());
    read<qint8>(); // Whether the value is null, which the value itself tells.

    switch (type) {
    case StoredType::Invalid:
        read<QString>(); // An empty filler.
        return {};
    case StoredType::Bool:
        return read<bool>();
    case StoredType::Int:
        return read<qint32>();
    case StoredType::UInt:
        return read<quint32>();
    case StoredType::LongLong:
        return read<qint64>();
    case StoredType::ULongLong:
        return read<quint64>();
    case StoredType::Double:
        return read<double>();
    case StoredType::Float:
        return read<float>();
    case StoredType::String:
        return read<QString>();
    case StoredType::ByteArray:
        return read<QByteArray>();
    case StoredType::Rect:
        return read<QRect>();
    case StoredType::RectF:
        return read<QRectF>();
    case StoredType::Point:
        return read<QPoint>();
    case StoredType::PointF:
        return read<QPointF>();
    case StoredType::Map:
        return readMap(depth);
    case StoredType::List:
        return readList(depth);
    case StoredType::Color:
        return readColour();
    case StoredType::Image:
        return readImage();
    case StoredType::Bitmap:
        return QBitmap::fromImage(readImage());
    case StoredType::Named:
        return readNamedType();
    }
    throw Damaged();
}

// A count that claims more than is left may be a damaged count in a whole file as well as a sound count in a
// file that was cut short, and nothing that comes later tells them apart.
qint64 VariantReader::readCount(int bytesEach)
{
    const qint64 count = read<quint32>();
    require(count * bytesEach <= stream_.device()->bytesAvailable(), VariantDamage::DamagedOrIncomplete);
    return count;
}

/// The same for the length of a string or of bytes, which comes first. Fewer bytes than the length itself
/// are left to the read, which then ends early.
void VariantReader::requireLengthFits()
{
    constexpr quint32 null = 0xFFFFFFFF;
    QIODevice& device = *stream_.device();
    quint32 length = 0;
    if (device.peek(reinterpret_cast<char*>(&length), sizeof(length)) != sizeof(length))
        return;
    length =
        stream_.byteOrder() == QDataStream::BigEndian ? qFromBigEndian(length) : qFromLittleEndian(length);
    require(length == null || length <= device.bytesAvailable() - qint64(sizeof(length)),
            VariantDamage::DamagedOrIncomplete);
}

QVariantMap VariantReader::readMap(int depth)
{
    QVariantMap map;
    for (qint64 left = readCount(smallestVariantBytes); left > 0; --left) {
        const auto key = read<QString>();
        map.insert(key, readValue(depth + 1));
    }
    return map;
}

QVariantList VariantReader::readList(int depth)
{
    QVariantList list;
    for (qint64 left = readCount(smallestVariantBytes); left > 0; --left)
        list.append(readValue(depth + 1));
    return list;
}

QColor VariantReader::readColour()
{
    char colourModel = 0;
    require(stream_.device()->peek(&colourModel, 1) == 1, VariantDamage::EndsEarly);
    require(uchar(colourModel) <= QColor::Hsl);
    return read<QColor>();
}

QImage VariantReader::readImage()
{
    const bool present = read<qint32>() != 0;
    if (!present)
        return {};
    QIODevice& device = *stream_.device();
    const qint64 start = device.pos();
    // Our own pictures are inflated in bands side by side; every other PNG is the toolkit's to read.
    if (std::optional<QImage> banded = readBandedImage(device)) {
        pictureBytes_ += banded->sizeInBytes();
        require(pictureBytes_ <= maxPictureBytes);
        return *std::move(banded);
    }
    QImageReader reader(&device, "png");
    reader.setAutoDetectImageFormat(false);
    const QImage image = readWithinLimit(reader);
    // Only for a picture that fails, since it reads the picture's bytes once more.
    const auto cutShort = [&] { return endsBefore(device, start, "IEND"); };
    if (image.isNull())
        throw Damaged{cutShort()};
    pictureBytes_ += image.sizeInBytes();
    require(pictureBytes_ <= maxPictureBytes);

    // The toolkit forgives a PNG whose last bytes are missing.
    const QByteArray ending("IEND\xAE\x42\x60\x82");
    if (!device.seek(device.pos() - ending.size()) || device.read(ending.size()) != ending)
        throw Damaged{cutShort()};
    return image;
}

QVariant VariantReader::readNamedType()
{
    // Stored with its terminating zero.
    const QByteArray name(read<QByteArray>().constData());
    if (name == "QPolygonF")
        return QVariant::fromValue(readPolygon());
    require(name == "QPainterPath");
    return QVariant::fromValue(readPolyline());
}

QPolygonF VariantReader::readPolygon()
{
    QPolygonF polygon(readCount(pointBytes));
    for (QPointF& point : polygon)
        point = read<QPointF>();
    return polygon;
}

/// A painter path of straight segments, which is all that a brush stroke is.
QPainterPath VariantReader::readPolyline()
{
    QPainterPath path;
    const qint64 count = readCount(sizeof(qint32) + pointBytes);
    if (count == 0)
        return path;

    for (qint64 index = 0; index < count; ++index) {
        const auto element = read<qint32>();
        const auto point = read<QPointF>();
        require(std::isfinite(point.x()) && std::isfinite(point.y()));
        require(element == QPainterPath::MoveToElement || element == QPainterPath::LineToElement);
        if (element == QPainterPath::MoveToElement)
            path.moveTo(point);
        else
            path.lineTo(point);
    }
    read<qint32>(); // Where the last sub-path starts, which the path has worked out again.
    path.setFillRule(read<qint32>() == Qt::WindingFill ? Qt::WindingFill : Qt::OddEvenFill);
    return path;
}

void writeHeading(QDataStream& stream, StoredType type, qsizetype count)
{
    constexpr qint8 notNull = 0;
    stream << quint32(type) << notNull << quint32(count);
}

/// The document's own pictures, which are large: their rows are already those of an RGBA PNG, which a writer
/// of our own packs. Whatever else a document holds is small, and packed by the toolkit.
bool isPackedByUs(const QImage& image)
{
    return !image.isNull() && image.format() == QImage::Format_ARGB32;
}

void packByUs(const QImage& image, QIODevice& png, const WriteProgress& progress)
{
    // The writer only reads the rows, so the pointer need not detach the image.
    auto* pixels = reinterpret_cast<gil::bgra8_pixel_t*>(const_cast<uchar*>(image.constBits()));
    writePng(png, gil::interleaved_view(image.width(), image.height(), pixels, image.bytesPerLine()),
             PngPacking::Quick, progress, projectPngBands);
}

QByteArray packedByToolkit(const QImage& image)
{
    // The toolkit turns this into the fastest level of compression: photographs gain little from more.
    constexpr int fastCompression = 11;
    // Packed in memory first: the toolkit's writer leaks when its device fails.
    QBuffer png;
    QImageWriter writer(&png, "png");
    writer.setCompression(fastCompression);
    if (!writer.write(image))
        throw ImageError("The toolkit cannot write the picture as a PNG");
    return png.data();
}

/// Writes a value as `writeVariant` says.
class VariantWriter {
public:
    VariantWriter(const QVariant& value, const WriteProgress& progress) : progress_(progress)
    {
        pictureCount_ = countPictures(value);
        shares_ = std::make_unique<std::atomic<double>[]>(pictureCount_);
    }

    bool write(QDataStream& stream, const QVariant& value)
    {
        if (isValueToCome(value))
            // Let go of as soon as it is written.
            return write(stream, value.value<VariantToCome>().make());
        if (value.typeId() == QMetaType::QVariantMap)
            writeMap(stream, value.toMap());
        else if (value.typeId() == QMetaType::QVariantList)
            writeList(stream, value.toList());
        else if (value.typeId() == QMetaType::QImage)
            writeImage(stream, value.value<QImage>());
        else if (value.metaType() == QMetaType::fromType<PngToCome>())
            writePng(stream, value.value<PngToCome>());
        else
            stream << value;
        return stream.status() == QDataStream::Ok;
    }

private:
    /// Those that `isPackedByUs`, and the PNGs to come, whose packing `progress_` follows. Those in lists, as
    /// any other in a list, are written by the toolkit.
    static std::size_t countPictures(const QVariant& value)
    {
        if (value.typeId() == QMetaType::QVariantMap) {
            std::size_t count = 0;
            for (const QVariant& entry : value.toMap())
                count += countPictures(entry);
            return count;
        }
        return (value.typeId() == QMetaType::QImage && isPackedByUs(value.value<QImage>())) ||
               value.metaType() == QMetaType::fromType<PngToCome>();
    }

    void writeImage(QDataStream& stream, const QImage& image)
    {
        writeHeading(stream, StoredType::Image, image.isNull() ? 0 : 1);
        if (image.isNull())
            return;
        if (isPackedByUs(image)) {
            // Our writer tells a device that fails by `ImageError`.
            packByUs(image, *stream.device(), progressOf(next_++));
            return;
        }
        const QByteArray png = packedByToolkit(image);
        if (stream.device()->write(png) != png.size())
            stream.setStatus(QDataStream::WriteFailed);
    }

    /// Stored as the bytes that the stream would hold of a `QByteArray` of the PNG: their count, then the
    /// bytes. The count is written last, once the PNG is in the device, where the device can seek.
    void writePng(QDataStream& stream, const PngToCome& png)
    {
        QIODevice& device = *stream.device();
        const WriteProgress progress = progressOf(next_++);
        if (device.isSequential()) {
            QBuffer packed;
            packed.open(QIODevice::WriteOnly);
            png.pack(packed, progress);
            stream << QVariant(packed.data());
            return;
        }
        const qint64 countAt = device.pos() + qint64(sizeof(quint32) + sizeof(qint8));
        writeHeading(stream, StoredType::ByteArray, 0);
        if (stream.status() != QDataStream::Ok)
            return;
        png.pack(device, progress);
        const qint64 end = device.pos();
        const qint64 count = end - countAt - qint64(sizeof(quint32));
        // The stream's largest count of this version; the one above says that the bytes are null.
        constexpr qint64 largestCount = 0xFFFFFFFE;
        if (count > largestCount) {
            stream.setStatus(QDataStream::WriteFailed);
            return;
        }
        if (!device.seek(countAt)) {
            stream.setStatus(QDataStream::WriteFailed);
            return;
        }
        stream << quint32(count);
        if (!device.seek(end))
            stream.setStatus(QDataStream::WriteFailed);
    }

    /// As the toolkit writes one, and each value in it, but for those that hold values to come.
    void writeList(QDataStream& stream, const QVariantList& list)
    {
        writeHeading(stream, StoredType::List, list.size());
        for (const QVariant& value : list) {
            if (holdsValuesToCome(value))
                write(stream, value);
            else
                stream << value;
            if (stream.status() != QDataStream::Ok)
                return;
        }
    }

    /// Without asking the toolkit for the type's number, which it may take memory to give, where running out
    /// of it ends the program.
    static bool isValueToCome(const QVariant& value)
    {
        return value.metaType().iface() == QMetaType::fromType<VariantToCome>().iface();
    }

    static bool holdsValuesToCome(const QVariant& value)
    {
        if (isValueToCome(value))
            return true;
        if (value.typeId() == QMetaType::QVariantMap)
            return std::ranges::any_of(value.toMap(), holdsValuesToCome);
        if (value.typeId() == QMetaType::QVariantList)
            return std::ranges::any_of(value.toList(), holdsValuesToCome);
        return false;
    }

    void writeMap(QDataStream& stream, const QVariantMap& map)
    {
        writeHeading(stream, StoredType::Map, map.size());
        for (const auto [key, value] : map.asKeyValueRange()) {
            if (!write(stream << key, value))
                return;
        }
    }

    /// How far the picture at `index` of those counted is packed, as a share of all of them.
    WriteProgress progressOf(std::size_t index) const
    {
        if (!progress_ || index >= pictureCount_)
            return {};
        return [this, index](double share) {
            shares_[index] = share;
            double sum = 0;
            for (std::size_t picture = 0; picture < pictureCount_; ++picture)
                sum += shares_[picture];
            progress_(sum / double(pictureCount_));
        };
    }

    const WriteProgress& progress_;
    std::unique_ptr<std::atomic<double>[]> shares_;
    std::size_t pictureCount_ = 0;
    std::size_t next_ = 0;
};

} // namespace

std::optional<QVariant> readVariant(QDataStream& stream, VariantDamage* damage)
try {
    return VariantReader(stream).readValue(0);
} catch (const VariantReader::Damaged& damaged) {
    if (damage)
        *damage = damaged.damage;
    return std::nullopt;
}

bool writeVariant(QDataStream& stream, const QVariant& value, const WriteProgress& progress)
try {
    return VariantWriter(value, progress).write(stream, value);
} catch (const ImageError& error) {
    qDebug() << "A picture cannot be packed:" << error.what();
    return false;
}
