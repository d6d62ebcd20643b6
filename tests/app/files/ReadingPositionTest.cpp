#include "files/ReadingPosition.h"
#include "files/ProjectFile.h"
#include "image/OvSourceImage.h"
#include "image/PngCodec.h"
#include "image/TiffCodec.h"
#include "support/SafeRead.h"

#include <QBuffer>
#include <QDataStream>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include <unistd.h>

namespace {

/// Noise, so that the pixels take most of a compressed file.
QImage noise(int width, int height, QImage::Format format = QImage::Format_RGB32)
{
    QImage picture(width, height, QImage::Format_ARGB32);
    quint32 seed = 12345;
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < width; ++x) {
            seed = seed * 1664525 + 1013904223;
            row[x] = seed | 0xFF000000;
        }
    }
    return picture.convertToFormat(format);
}

QByteArray encoded(const QImage& picture, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(picture.save(&buffer, format));
    return bytes;
}

QByteArray chunk(const char* type, const QByteArray& data)
{
    QByteArray bytes(4, '\0');
    qToBigEndian(quint32(data.size()), bytes.data());
    const QByteArray typed = type + data;
    QByteArray checksum(4, '\0');
    qToBigEndian(quint32(crc32(0, reinterpret_cast<const Bytef*>(typed.constData()), uInt(typed.size()))),
                 checksum.data());
    return bytes + typed + checksum;
}

/// The same PNG with its pixels in chunks of `bytes` each: whoever walks the chunks seeks through the whole
/// file. Chunks longer than a read of the file leave between their heads bytes that the walk does not read.
QByteArray inSmallChunks(const QByteArray& png, int bytes)
{
    QByteArray out = png.left(8);
    QByteArray pixels;
    for (qsizetype at = 8; at + 12 <= png.size();) {
        const auto length = qsizetype(qFromBigEndian<quint32>(png.constData() + at));
        const QByteArray type = png.mid(at + 4, 4);
        if (type == "IDAT") {
            pixels += png.mid(at + 8, length);
        } else {
            for (qsizetype from = 0; from < pixels.size(); from += bytes)
                out += chunk("IDAT", pixels.mid(from, bytes));
            pixels.clear();
            out += png.mid(at, length + 12);
        }
        at += length + 12;
    }
    return out;
}

/// An uncompressed RGB TIFF of 8 bits whose directory comes first, right after the header, with a strip for
/// each row after it: the layout of writers that know the size beforehand.
QByteArray tiffWithItsDirectoryFirst(const QImage& picture)
{
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
    const auto rows = quint32(rgb.height());
    const auto rowBytes = quint32(rgb.width() * 3);
    struct Entry {
        quint16 tag, type;
        quint32 count, value;
    };
    constexpr quint16 shortType = 3, longType = 4;
    constexpr int entries = 10;
    constexpr quint32 directoryAt = 8;
    const quint32 bitsAt = directoryAt + 2 + entries * 12 + 4;
    const quint32 offsetsAt = bitsAt + 6;
    const quint32 countsAt = offsetsAt + 4 * rows;
    const quint32 pixelsAt = countsAt + 4 * rows;
    const Entry directory[entries] = {
        {256, longType, 1, quint32(rgb.width())},
        {257, longType, 1, rows},
        {258, shortType, 3, bitsAt},
        {259, shortType, 1, 1},
        {262, shortType, 1, 2},
        {273, longType, rows, offsetsAt},
        {277, shortType, 1, 3},
        {278, longType, 1, 1},
        {279, longType, rows, countsAt},
        {284, shortType, 1, 1},
    };
    QByteArray file;
    QDataStream out(&file, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("II", 2);
    out << quint16(42) << directoryAt << quint16(entries);
    for (const Entry& entry : directory) {
        out << entry.tag << entry.type << entry.count;
        // A short that fits is stored in the first half of the value.
        if (entry.type == shortType && entry.count == 1)
            out << quint16(entry.value) << quint16(0);
        else
            out << entry.value;
    }
    out << quint32(0) << quint16(8) << quint16(8) << quint16(8);
    for (quint32 row = 0; row < rows; ++row)
        out << pixelsAt + row * rowBytes;
    for (quint32 row = 0; row < rows; ++row)
        out << rowBytes;
    for (int y = 0; y < rgb.height(); ++y)
        out.writeRawData(reinterpret_cast<const char*>(rgb.constScanLine(y)), int(rowBytes));
    return file;
}

std::vector<gil::bgra16_pixel_t> deepNoise(int width, int height)
{
    std::vector<gil::bgra16_pixel_t> pixels(std::size_t(width) * height);
    quint32 seed = 777;
    for (auto& pixel : pixels) {
        seed = seed * 1664525 + 1013904223;
        pixel = gil::bgra16_pixel_t(quint16(seed), quint16(seed >> 8), quint16(seed >> 16), 0xFFFF);
    }
    return pixels;
}

/// Written by our own writers, of a 16-bit view.
QByteArray writtenDeep(int width, int height,
                       const std::function<void(QIODevice&, const gil::bgra16_view_t&)>& write)
{
    std::vector<gil::bgra16_pixel_t> pixels = deepNoise(width, height);
    const auto view =
        gil::interleaved_view(width, height, pixels.data(), width * sizeof(gil::bgra16_pixel_t));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    write(buffer, view);
    return bytes;
}

QByteArray project(const QImage& picture)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(ProjectFile::write(buffer, 1, QVariantMap{{"picture", picture}, {"mask", noise(40, 30)}}));
    return bytes;
}

/// A file that asks the bar's measure how far the reading has got at each read and seek, which is whenever
/// the descriptor moves, and notes which of its bytes have been read, by any reader. The bar may say that a
/// share is read only when every byte of that share at the start of the file has been.
class SampledFile : public CheckedFile {
public:
    explicit SampledFile(const QString& path) : CheckedFile(path) {}

    void startSampling()
    {
        position_.emplace(*this);
        sample();
    }

    bool seek(qint64 to) override
    {
        const bool done = CheckedFile::seek(to);
        sample();
        return done;
    }

    /// The share shown at each sample, and the share of the file read from its start by then.
    struct Sample {
        int shown;
        int readFromStart;
    };
    std::vector<Sample> samples;

protected:
    qint64 readData(char* data, qint64 most) override
    {
        sample();
        const off_t at = ::lseek(handle(), 0, SEEK_CUR);
        const qint64 got = CheckedFile::readData(data, most);
        if (at >= 0 && got > 0)
            noteRead(at, at + got);
        sample();
        return got;
    }

private:
    void noteRead(qint64 from, qint64 to)
    {
        const std::lock_guard lock(mutex_);
        auto [at, added] = read_.emplace(from, to);
        if (!added)
            at->second = std::max(at->second, to);
        // Joined with whatever it meets.
        if (at != read_.begin() && std::prev(at)->second >= at->first) {
            std::prev(at)->second = std::max(std::prev(at)->second, at->second);
            at = std::prev(read_.erase(at));
        }
        while (std::next(at) != read_.end() && std::next(at)->first <= at->second) {
            at->second = std::max(at->second, std::next(at)->second);
            read_.erase(std::next(at));
        }
    }

    void sample()
    {
        if (!position_)
            return;
        const std::lock_guard lock(mutex_);
        const qint64 fromStart = !read_.empty() && read_.begin()->first == 0 ? read_.begin()->second : 0;
        samples.push_back({position_->percent(), int(100 * fromStart / size())});
    }

    std::optional<ReadingPosition> position_;
    std::map<qint64, qint64> read_;
    std::mutex mutex_;
};

struct Door {
    const char* name;
    QByteArray file;
    std::function<bool(CheckedFile&)> read;
};

bool readPicture(CheckedFile& file)
{
    const OvSourceImage image(file, {}, OvSourceImage::Telling::Later);
    return image.isValid() && image.size() == QSize(480, 360);
}

bool readProject(CheckedFile& file)
{
    const std::optional<ProjectFile::Header> header = ProjectFile::readHeader(file);
    const std::optional<QVariant> document = header ? ProjectFile::readDocument(file) : std::nullopt;
    return document && document->toMap().value("picture").value<QImage>().size() == QSize(900, 700);
}

} // namespace

// The bar follows how far the reading has got through the file in order. A check that walks the chunks of a
// PNG to their end, or a TIFF's directory at the end of the file, read before the pixels, must not take it
// there before the pixels have been read.
TEST(ReadingPosition, SaysOnlyWhatHasBeenReadInOrderAndFollowsThePixels)
{
    const QImage picture = noise(480, 360);
    const Door doors[] = {
        {"PNG in many chunks", inSmallChunks(encoded(picture, "PNG"), 20000), readPicture},
        {"16-bit PNG in many chunks",
         inSmallChunks(
             writtenDeep(480, 360,
                         [](QIODevice& device, const gil::bgra16_view_t& view) { writePng(device, view); }),
             20000),
         readPicture},
        {"16-bit PNG of our own bands",
         writtenDeep(480, 360,
                     [](QIODevice& device, const gil::bgra16_view_t& view) {
                         writePng(device, view, PngPacking::Quick, {}, {.rows = 30, .independent = true});
                     }),
         readPicture},
        {"TIFF with its directory at the end",
         encoded(picture.convertToFormat(QImage::Format_RGB888), "TIFF"), readPicture},
        {"16-bit TIFF with its directory at the end",
         writtenDeep(480, 360,
                     [](QIODevice& device, const gil::bgra16_view_t& view) { writeTiff(device, view); }),
         readPicture},
        {"TIFF with alpha and its directory at the end",
         encoded(noise(480, 360, QImage::Format_ARGB32), "TIFF"), readPicture},
        {"TIFF with its directory first", tiffWithItsDirectoryFirst(picture), readPicture},
        {"JPEG", encoded(picture, "JPEG"), readPicture},
        {"BMP", encoded(picture, "BMP"), readPicture},
        {"Project", project(noise(900, 700, QImage::Format_ARGB32)), readProject},
    };
    const QTemporaryDir folder;
    for (const Door& door : doors) {
        SCOPED_TRACE(door.name);
        const QString path = folder.filePath("picture");
        {
            QFile written(path);
            ASSERT_TRUE(written.open(QIODevice::WriteOnly));
            ASSERT_EQ(written.write(door.file), door.file.size());
        }
        {
            SampledFile file(path);
            ASSERT_EQ(openRegularFile(file), QString());
            file.startSampling();
            EXPECT_TRUE(door.read(file));

            ASSERT_FALSE(file.samples.empty());
            const auto farthestBeyond =
                std::ranges::max_element(file.samples, {}, [](const SampledFile::Sample& sample) {
                    return sample.shown - sample.readFromStart;
                });
            EXPECT_LE(farthestBeyond->shown, farthestBeyond->readFromStart)
                << "sample " << farthestBeyond - file.samples.begin() << " of " << file.samples.size();
            EXPECT_TRUE(std::ranges::is_sorted(file.samples, {}, &SampledFile::Sample::shown));
            EXPECT_GE(file.samples.back().shown, 90) << "the bar stood still while the pixels were read";
        }
    }
}

// The window looks now and then, and may look only once a reading has ended: what the reading went through in
// order after the latest look-ahead still counts.
TEST(ReadingPosition, ALookOnlyAfterTheReadingFindsHowFarItGot)
{
    const QTemporaryDir folder;
    const QString path = folder.filePath("project");
    {
        QFile written(path);
        ASSERT_TRUE(written.open(QIODevice::WriteOnly));
        written.write(project(noise(900, 700, QImage::Format_ARGB32)));
    }
    CheckedFile file(path);
    ASSERT_EQ(openRegularFile(file), QString());
    ReadingPosition position(file);
    ASSERT_TRUE(readProject(file));
    EXPECT_EQ(position.percent(), 100);
}
