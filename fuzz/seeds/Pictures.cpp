#include "seeds/Seeds.h"

#include "image/PngCodec.h"
#include "image/TiffCodec.h"

#include <QBuffer>
#include <QImageWriter>

namespace fuzz {
namespace {

QImage gradient(QImage::Format format)
{
    QImage picture(5, 4, QImage::Format_RGBA64);
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixelColor(x, y, QColor(60 * x, 80 * y, 128, 255 - 50 * x));
    }
    return picture.convertToFormat(format);
}

/// One file from our own writer, and some from the toolkit's, which knows other layouts and compressions.
QByteArrayList deepSeeds(void (*writeOurs)(QIODevice&, const gil::bgra16_view_t&), const char* fileFormat)
{
    QBuffer ours;
    ours.open(QIODevice::ReadWrite);
    gil::bgra16_image_t pixels(3, 2, gil::bgra16_pixel_t(1000, 20000, 40000, 50000));
    writeOurs(ours, gil::view(pixels));

    QByteArrayList seeds{ours.data()};
    for (const auto format :
         {QImage::Format_RGBX64, QImage::Format_RGBA64, QImage::Format_RGBA64_Premultiplied,
          QImage::Format_ARGB32, QImage::Format_ARGB32_Premultiplied}) {
        for (const int compression : {0, 1}) {
            QBuffer file;
            QImageWriter writer(&file, fileFormat);
            writer.setCompression(compression);
            if (writer.write(gradient(format)))
                seeds.append(file.data());
        }
    }
    return seeds;
}

QByteArray jpegWithExif(const char* blockInHex)
{
    const QByteArray content = QByteArray("Exif\0\0", 6) + QByteArray::fromHex(blockInHex);
    const qsizetype length = content.size() + 2;
    return QByteArray("\xFF\xD8\xFF\xE1").append(char(length >> 8)).append(char(length)) + content +
           QByteArray::fromHex("FFFE 0004 6869  FFC0 0008 08 0002 0003 03  FFDA 0002");
}

} // namespace

QByteArrayList exifSeeds()
{
    // An entry is a tag, a format, a count, and the value or its offset.
    return {jpegWithExif("4949 2A00 08000000  0100  1201 0300 01000000 06000000  00000000"),
            jpegWithExif("4D4D 002A 00000008"
                         "0003  010F 0002 00000006 00000032" // The make,
                         "      8769 0004 00000001 00000038" // the camera's directory
                         "      8825 0004 00000001 00000056" // and that of the position.
                         "      00000000  43616E6F6E00"
                         "0002  829A 0005 00000001 00000008"           // The exposure
                         "      927C 0007 00000012 00000068  00000000" // and the maker's note.
                         "0001  0002 0005 00000003 00000008  00000000"
                         "0001  0001 0003 00000020 00000008  00000000")};
}

QByteArrayList pngSeeds()
{
    return deepSeeds([](QIODevice& device, const gil::bgra16_view_t& view) { writePng(device, view); },
                     "png");
}

QByteArrayList tiffSeeds()
{
    QBuffer ours;
    ours.open(QIODevice::ReadWrite);
    gil::bgra8_image_t pixels(3, 2, gil::bgra8_pixel_t(10, 80, 160, 128));
    writeTiff(ours, gil::view(pixels));
    return deepSeeds(writeTiff, "tiff") << ours.data();
}

} // namespace fuzz
