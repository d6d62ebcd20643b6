#include "seeds/Seeds.h"

#include "app/image/BoundedFiles.h"
#include "app/image/CutShortFiles.h"
#include "app/image/TiffFiles.h"
#include "app/image/TiffMatrix.h"
#include "app/image/UnreadFiles.h"

#include "image/PngCodec.h"
#include "image/TiffCodec.h"

#include <QBuffer>
#include <QFile>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QtEndian>
#include <png.h>
#include <tiffio.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <initializer_list>
#include <tuple>
#include <utility>
#include <vector>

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

/// A TIFF of 5 x 4 pixels from the library itself, in one of the layouts that our readers take or turn away.
struct TiffLayout {
    int samples; ///< one or two for grey, three or four for colour; the fourth is alpha
    int bits;
    quint16 compression;
    quint16 planes;
    bool tiled;
    bool big = false; ///< with offsets of eight bytes
    quint16 orientation = ORIENTATION_TOPLEFT;
    quint16 sampleFormat = SAMPLEFORMAT_UINT;
    quint16 photometric = 0; ///< by the samples where 0
    quint16 predictor = PREDICTOR_NONE;
};

QByteArray libraryTiff(const TiffLayout& layout)
{
    constexpr int width = 5;
    constexpr int height = 4;
    constexpr int tileSide = 16;
    const QTemporaryDir folder;
    const QString path = folder.filePath("seed.tif");
    TIFF* tiff = TIFFOpen(qPrintable(path), layout.big ? "w8" : "w");
    const bool grey = layout.samples < 3;
    const quint16 alpha = EXTRASAMPLE_UNASSALPHA;
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, layout.bits);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, layout.samples);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC,
                 layout.photometric != 0 ? layout.photometric
                 : grey                  ? PHOTOMETRIC_MINISBLACK
                                         : PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_ORIENTATION, layout.orientation);
    TIFFSetField(tiff, TIFFTAG_SAMPLEFORMAT, layout.sampleFormat);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, layout.planes);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, layout.compression);
    if (layout.predictor != PREDICTOR_NONE)
        TIFFSetField(tiff, TIFFTAG_PREDICTOR, layout.predictor);
    if (layout.compression == COMPRESSION_JPEG)
        TIFFSetField(tiff, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    if ((layout.samples == 2 || layout.samples == 4) && layout.photometric != PHOTOMETRIC_SEPARATED)
        TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, &alpha);
    const bool separate = layout.planes == PLANARCONFIG_SEPARATE;
    const int stride = ((separate ? 1 : layout.samples) * layout.bits + 7) / 8;
    if (layout.tiled) {
        TIFFSetField(tiff, TIFFTAG_TILEWIDTH, tileSide);
        TIFFSetField(tiff, TIFFTAG_TILELENGTH, tileSide);
    } else {
        // The JPEG codec takes strips of 8 rows, or one for the whole picture.
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, layout.compression == COMPRESSION_JPEG ? height : 2);
    }
    std::vector<quint8> block(std::size_t(tileSide) * tileSide * stride);
    for (std::size_t at = 0; at < block.size(); ++at)
        block[at] = quint8(at * 37);
    for (quint16 plane = 0; plane < (separate ? layout.samples : 1); ++plane) {
        for (int y = 0; y < height; y += layout.tiled ? tileSide : 1) {
            // Each write takes a copy: the library may turn the bytes round in place.
            std::vector<quint8> copy = block;
            if (layout.tiled)
                TIFFWriteTile(tiff, copy.data(), 0, y, 0, plane);
            else
                TIFFWriteScanline(tiff, copy.data(), y, plane);
        }
    }
    TIFFClose(tiff);
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArrayList libraryTiffs()
{
    QByteArrayList seeds;
    for (const quint16 compression :
         {COMPRESSION_NONE, COMPRESSION_LZW, COMPRESSION_ADOBE_DEFLATE, COMPRESSION_PACKBITS}) {
        for (const quint16 planes : {PLANARCONFIG_CONTIG, PLANARCONFIG_SEPARATE}) {
            for (const bool tiled : {false, true}) {
                const std::pair<int, int> kinds[] = {{2, 8}, {4, 8}, {1, 8}, {4, 16}, {2, 16}};
                for (const auto& [samples, bits] : kinds)
                    seeds << libraryTiff({samples, bits, compression, planes, tiled});
            }
        }
    }
    // Strips that end before their rows do, the directory cut after its third entry, and the same of a big
    // file.
    const QByteArray sound = libraryTiff({4, 8, COMPRESSION_NONE, PLANARCONFIG_CONTIG, false});
    const quint32 directory = qFromLittleEndian<quint32>(sound.constData() + 4);
    seeds << sound.first(sound.size() / 2) << sound.first(directory + 2 + 12 * 3);
    const QByteArray big = libraryTiff({4, 8, COMPRESSION_NONE, PLANARCONFIG_CONTIG, false, true});
    seeds << big << big.first(big.size() / 2) << big.chopped(8);
    // A tile that is far too short for what it claims, and one that runs past the end of the file.
    const QByteArray tiled = libraryTiff({4, 8, COMPRESSION_NONE, PLANARCONFIG_CONTIG, true});
    const auto claiming = [&](std::initializer_list<quint16> tags) {
        QByteArray file = tiled;
        // Each is one entry of type long in the first directory, which the library writes last.
        const quint32 directory = qFromLittleEndian<quint32>(file.constData() + 4);
        const quint16 entries = qFromLittleEndian<quint16>(file.constData() + directory);
        for (quint16 entry = 0; entry < entries; ++entry) {
            char* at = file.data() + directory + 2 + 12 * entry;
            if (std::ranges::find(tags, qFromLittleEndian<quint16>(at)) != tags.end())
                qToLittleEndian(quint32(16384), at + 8);
        }
        return file;
    };
    seeds << claiming({TIFFTAG_IMAGEWIDTH, TIFFTAG_IMAGELENGTH, TIFFTAG_TILEWIDTH, TIFFTAG_TILELENGTH})
          << claiming({TIFFTAG_TILEBYTECOUNTS});
    // Stored turned, at both depths and in tiles.
    for (quint16 orientation = ORIENTATION_TOPRIGHT; orientation <= ORIENTATION_LEFTBOT; ++orientation) {
        for (const int bits : {8, 16})
            seeds << libraryTiff({4, bits, COMPRESSION_NONE, PLANARCONFIG_CONTIG, false, false, orientation});
    }
    seeds << libraryTiff({4, 8, COMPRESSION_LZW, PLANARCONFIG_CONTIG, true, false, ORIENTATION_RIGHTTOP});
    // Packed in the other ways that a host may send, each of which goes back packed as it came or without
    // loss: with the horizontal predictor, by LZMA and Zstandard, and by JPEG.
    const auto packed = [](int samples, int bits, quint16 compression, quint16 predictor,
                           quint16 orientation = ORIENTATION_TOPLEFT, quint16 photometric = 0) {
        return libraryTiff({samples, bits, compression, PLANARCONFIG_CONTIG, false, false, orientation,
                            SAMPLEFORMAT_UINT, photometric, predictor});
    };
    for (const int bits : {8, 16}) {
        seeds << packed(4, bits, COMPRESSION_LZW, PREDICTOR_HORIZONTAL)
              << packed(3, bits, COMPRESSION_ADOBE_DEFLATE, PREDICTOR_HORIZONTAL, ORIENTATION_LEFTBOT)
              << packed(4, bits, COMPRESSION_LZMA, PREDICTOR_HORIZONTAL)
              << packed(3, bits, COMPRESSION_ZSTD, PREDICTOR_NONE);
    }
    seeds << packed(3, 8, COMPRESSION_JPEG, PREDICTOR_NONE, ORIENTATION_TOPLEFT, PHOTOMETRIC_YCBCR)
          << packed(1, 8, COMPRESSION_JPEG, PREDICTOR_NONE, ORIENTATION_BOTRIGHT);
    // The CIE Log kinds, whose signed samples their codec decodes.
    const auto logKind = [](int samples, quint16 photometric, quint16 compression) {
        return libraryTiff({samples, 16, compression, PLANARCONFIG_CONTIG, false, false, ORIENTATION_TOPLEFT,
                            SAMPLEFORMAT_INT, photometric});
    };
    seeds << logKind(1, PHOTOMETRIC_LOGL, COMPRESSION_SGILOG)
          << logKind(3, PHOTOMETRIC_LOGLUV, COMPRESSION_SGILOG)
          << logKind(3, PHOTOMETRIC_LOGLUV, COMPRESSION_SGILOG24);
    // Layouts that no reader shows as they are: signed samples, depths of neither reader, floating point
    // grey and CMYK of 16 bits.
    const auto plain = [](int samples, int bits, quint16 sampleFormat, quint16 photometric = 0) {
        return libraryTiff({samples, bits, COMPRESSION_NONE, PLANARCONFIG_CONTIG, false, false,
                            ORIENTATION_TOPLEFT, sampleFormat, photometric});
    };
    // Fax codes, which may spend a bit on a row, in strips and in tiles.
    for (const bool tiled : {false, true}) {
        seeds << libraryTiff({1, 1, COMPRESSION_CCITTFAX4, PLANARCONFIG_CONTIG, tiled, false,
                              ORIENTATION_TOPLEFT, SAMPLEFORMAT_UINT, PHOTOMETRIC_MINISWHITE});
    }
    // Of a palette from the toolkit, which writes its colours after its pixels: whole, and cut in its
    // colours.
    {
        QBuffer file;
        file.open(QIODevice::WriteOnly);
        if (QImageWriter(&file, "tiff")
                .write(gradient(QImage::Format_RGB32).convertToFormat(QImage::Format_Indexed8))) {
            const QByteArray whole = file.data();
            const quint32 directory = qFromLittleEndian<quint32>(whole.constData() + 4);
            const qsizetype end =
                directory + 2 + 12 * qFromLittleEndian<quint16>(whole.constData() + directory);
            for (qsizetype entry = directory + 2; entry < end && entry + 12 <= whole.size(); entry += 12) {
                if (qFromLittleEndian<quint16>(whole.constData() + entry) == TIFFTAG_COLORMAP)
                    seeds << whole
                          << whole.first(qFromLittleEndian<quint32>(whole.constData() + entry + 8) + 6);
            }
        }
    }
    // Grey from white with alpha, at 8 and 16 bits; a palette with alpha, whole and cut in its colours.
    seeds << plain(2, 8, SAMPLEFORMAT_UINT, PHOTOMETRIC_MINISWHITE)
          << plain(2, 16, SAMPLEFORMAT_UINT, PHOTOMETRIC_MINISWHITE);
    const QByteArray palette =
        tifffiles::tiffFile(gradient(QImage::Format_RGB32), {8, 2, PHOTOMETRIC_PALETTE});
    seeds << palette << palette.chopped(10);
    // Samples of 1, 2 and 4 bits with alpha, and CMYK with alpha, in strips, tiles and planes, whole and cut
    // in half; and a palette of 16 bits, with alpha, which our reader takes at 8 bits.
    for (const quint16 photometric :
         {PHOTOMETRIC_MINISBLACK, PHOTOMETRIC_PALETTE, PHOTOMETRIC_RGB, PHOTOMETRIC_SEPARATED}) {
        for (const int bits : {1, 2, 4, 8}) {
            if (bits == 8 && photometric != PHOTOMETRIC_SEPARATED)
                continue;
            for (const auto& [separate, tiled] : {std::pair{false, false}, {false, true}, {true, false}}) {
                const QByteArray file = tiffmatrix::tiffFile(
                    21, 19, {photometric, bits, true, photometric == PHOTOMETRIC_RGB, separate, tiled});
                seeds << file << file.first(file.size() / 2);
            }
        }
    }
    seeds << tiffmatrix::tiffFile(5, 4, {PHOTOMETRIC_PALETTE, 16, true});
    // YCbCr, whose Cb and Cr pixels share or not, in strips, tiles and planes, whole and cut in half; with
    // alpha, which the library opens only in planes or tiles, and in blocks that no reader turns into RGB.
    for (const auto& [across, down] : {std::pair{1, 1}, std::pair{2, 2}, std::pair{4, 2}, std::pair{2, 4}}) {
        for (const auto& [separate, tiled] : {std::pair{false, false}, {false, true}, {true, true}}) {
            const QByteArray file = tiffmatrix::tiffFile(21, 19,
                                                         {PHOTOMETRIC_YCBCR, 8, false, false, separate, tiled,
                                                          COMPRESSION_NONE, quint16(across), quint16(down)});
            seeds << file << file.first(file.size() / 2);
        }
    }
    for (const bool tiled : {false, true})
        seeds << tiffmatrix::tiffFile(21, 19, {PHOTOMETRIC_YCBCR, 8, true, false, false, tiled});
    seeds << tiffmatrix::tiffFile(21, 19,
                                  {PHOTOMETRIC_YCBCR, 8, false, false, false, true, COMPRESSION_LZW, 2, 2});
    seeds << plain(1, 16, SAMPLEFORMAT_INT) << plain(4, 8, SAMPLEFORMAT_INT)
          << plain(1, 12, SAMPLEFORMAT_UINT) << plain(3, 24, SAMPLEFORMAT_UINT)
          << plain(1, 16, SAMPLEFORMAT_IEEEFP) << plain(4, 16, SAMPLEFORMAT_UINT, PHOTOMETRIC_SEPARATED);
    return seeds;
}

/// PNG files from the library, of the kinds that the toolkit reads, and one that claims far more than it
/// holds.
QByteArrayList libraryPngs()
{
    QByteArrayList seeds;
    const std::tuple<int, int, int> kinds[] = {{16, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_ADAM7},
                                               {8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_ADAM7},
                                               {8, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE},
                                               {16, PNG_COLOR_TYPE_GRAY_ALPHA, PNG_INTERLACE_NONE}};
    for (const auto& [depth, colourType, interlace] : kinds) {
        QBuffer file;
        file.open(QIODevice::WriteOnly);
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        png_set_write_fn(
            png, &file,
            [](png_structp png, png_bytep bytes, std::size_t count) {
                static_cast<QBuffer*>(png_get_io_ptr(png))
                    ->write(reinterpret_cast<const char*>(bytes), qint64(count));
            },
            [](png_structp) {});
        constexpr png_uint_32 side = 5;
        png_set_IHDR(png, info, side, side, depth, colourType, interlace, 0, 0);
        // Text of each kind, which the reader skips, and a suggested palette, which the library reads.
        if (depth == 8 && colourType == PNG_COLOR_TYPE_RGB_ALPHA) {
            std::array<png_text, 3> texts{};
            const std::array compressions{PNG_TEXT_COMPRESSION_NONE, PNG_TEXT_COMPRESSION_zTXt,
                                          PNG_ITXT_COMPRESSION_zTXt};
            for (std::size_t kind = 0; kind < texts.size(); ++kind) {
                texts[kind].compression = compressions[kind];
                texts[kind].key = const_cast<char*>("Comment");
                texts[kind].text = const_cast<char*>("A long comment, a long comment, a long comment.");
            }
            png_set_text(png, info, texts.data(), int(texts.size()));
            std::array<png_sPLT_entry, 2> entries{{{10, 20, 30, 255, 1}, {40, 50, 60, 128, 2}}};
            png_sPLT_t palette{const_cast<char*>("palette"), 8, entries.data(), int(entries.size())};
            png_set_sPLT(png, info, &palette, 1);
        }
        png_write_info(png, info);
        const std::vector<png_byte> row(side * 8, 0x5A);
        for (int pass = png_set_interlace_handling(png); pass > 0; --pass) {
            for (png_uint_32 y = 0; y < side; ++y)
                png_write_row(png, row.data());
        }
        png_write_end(png, nullptr);
        png_destroy_write_struct(&png, &info);
        seeds << file.data();
    }
    // The first, claiming 16384 pixels square. The fuzzer puts the checksums right.
    QByteArray claiming = seeds.first();
    qToBigEndian(quint32(16384), claiming.data() + 16);
    qToBigEndian(quint32(16384), claiming.data() + 20);
    seeds << claiming;
    // Cut in its pixels, and without the chunk that ends it, wholly or in part, at 16 bits and at 8.
    const QByteArray sound = seeds.first();
    const QByteArray shallow = seeds[1];
    seeds << sound.first(sound.size() / 2) << sound.chopped(12) << sound.chopped(5) << shallow.chopped(12)
          << shallow.chopped(7);
    return seeds;
}

/// A small JPEG of the toolkit's, and the same claiming 16384 pixels square.
QByteArrayList claimingJpegs()
{
    QImage picture(16, 16, QImage::Format_RGB32);
    picture.fill(Qt::gray);
    QBuffer file;
    file.open(QIODevice::WriteOnly);
    picture.save(&file, "jpeg");
    QByteArray claiming = file.data();
    const qsizetype frame = claiming.indexOf("\xFF\xC0");
    if (frame < 0)
        return {file.data()};
    qToBigEndian(quint16(16384), claiming.data() + frame + 5);
    qToBigEndian(quint16(16384), claiming.data() + frame + 7);
    return {file.data(), claiming};
}

QByteArray exifSection(const char* blockInHex)
{
    const QByteArray content = QByteArray("Exif\0\0", 6) + QByteArray::fromHex(blockInHex);
    const qsizetype length = content.size() + 2;
    return QByteArray("\xFF\xE1").append(char(length >> 8)).append(char(length)) + content;
}

/// A JPEG of 3 x 2 pixels whose headers hold these EXIF blocks, in this order.
QByteArray jpegWithExif(std::initializer_list<const char*> blocksInHex)
{
    QByteArray file("\xFF\xD8");
    for (const char* block : blocksInHex)
        file += exifSection(block);
    return file + QByteArray::fromHex("FFFE 0004 6869  FFC0 0008 08 0002 0003 03  FFDA 0002");
}

} // namespace

QByteArrayList exifSeeds()
{
    // An entry is a tag, a format, a count, and the value or its offset.
    constexpr const char* turned = "4949 2A00 08000000  0100  1201 0300 01000000 06000000  00000000";
    constexpr const char* upright = "4D4D 002A 00000008  0001  0112 0003 00000001 00010000  00000000";
    return QByteArrayList{jpegWithExif({turned}), jpegWithExif({turned, upright}),
                          jpegWithExif({"4D4D 002A 00000008"
                                        "0003  010F 0002 00000006 00000032" // The make,
                                        "      8769 0004 00000001 00000038" // the camera's directory
                                        "      8825 0004 00000001 00000056" // and that of the position.
                                        "      00000000  43616E6F6E00"
                                        "0002  829A 0005 00000001 00000008"           // The exposure
                                        "      927C 0007 00000012 00000068  00000000" // and the maker's note.
                                        "0001  0002 0005 00000003 00000008  00000000"
                                        "0001  0001 0003 00000020 00000008  00000000"})}
           << claimingJpegs();
}

/// Pictures packed in independent bands, as a project's are, of several bands and of one.
QByteArrayList bandedPngs()
{
    QByteArrayList seeds;
    for (const PngBands bands : {PngBands{2, 0, true}, PngBands{0, 0, true}}) {
        gil::bgra8_image_t shallow(7, 9);
        gil::bgra16_image_t deep(7, 9);
        for (int y = 0; y < 9; ++y) {
            for (int x = 0; x < 7; ++x) {
                const auto value = [&](int channel) { return (x * 37 + y * 11 + channel * 70) % 251; };
                gil::view(shallow)(x, y) = gil::bgra8_pixel_t(value(0), value(1), value(2), value(3));
                gil::view(deep)(x, y) =
                    gil::bgra16_pixel_t(value(0) * 257, value(1) * 3, value(2) * 255, value(3) * 261);
            }
        }
        for (const bool isDeep : {false, true}) {
            QBuffer file;
            file.open(QIODevice::WriteOnly);
            if (isDeep)
                writePng(file, gil::view(deep), PngPacking::Quick, {}, bands);
            else
                writePng(file, gil::view(shallow), PngPacking::Quick, {}, bands);
            seeds.append(file.data());
        }
    }
    return seeds;
}

QByteArrayList pngSeeds()
{
    return deepSeeds([](QIODevice& device, const gil::bgra16_view_t& view) { writePng(device, view); }, "png")
           << libraryPngs() << bandedPngs();
}

QByteArrayList tiffSeeds()
{
    QBuffer ours;
    ours.open(QIODevice::ReadWrite);
    gil::bgra8_image_t pixels(3, 2, gil::bgra8_pixel_t(10, 80, 160, 128));
    writeTiff(ours, gil::view(pixels));
    const auto writeOurs = [](QIODevice& device, const gil::bgra16_view_t& view) { writeTiff(device, view); };
    return deepSeeds(writeOurs, "tiff") << ours.data() << libraryTiffs();
}

QByteArrayList bmpSeeds()
{
    QByteArrayList seeds;
    for (const auto format : {QImage::Format_RGB32, QImage::Format_ARGB32, QImage::Format_Indexed8}) {
        QBuffer file;
        file.open(QIODevice::WriteOnly);
        if (gradient(QImage::Format_ARGB32).convertToFormat(format).save(&file, "bmp"))
            seeds << file.data();
    }
    // The first, claiming 16384 pixels square.
    QByteArray claiming = seeds.value(0);
    if (claiming.size() > 26) {
        qToLittleEndian(qint32(16384), claiming.data() + 18);
        qToLittleEndian(qint32(16384), claiming.data() + 22);
        seeds << claiming;
    }
    // The last row without its padding: five pixels of three bytes are one short of four times four.
    QByteArray unpadded = seeds.value(0);
    if (unpadded.size() > 34 && qFromLittleEndian<quint16>(unpadded.constData() + 28) == 24) {
        unpadded.chop(1);
        seeds << unpadded;
    }
    // Cut in its rows, and in its colours.
    seeds << seeds.value(0).first(seeds.value(0).size() * 9 / 10) << seeds.value(2).first(14 + 40 + 100);
    // Run-length codes that end their picture early, and the same without the code that ends the bitmap.
    const auto le = [](auto value) {
        return QByteArray(reinterpret_cast<const char*>(&value), sizeof(value));
    };
    const QByteArray codes = QByteArray::fromHex("0305 00020201 0209 0001");
    constexpr quint32 runLength8 = 1;
    constexpr quint32 pixelsAt = 14 + 40 + 4 * 2;
    const QByteArray ended = "BM" + le(quint32(pixelsAt + codes.size())) + le(quint32(0)) + le(pixelsAt) +
                             le(quint32(40)) + le(qint32(2048)) + le(qint32(1024)) + le(quint16(1)) +
                             le(quint16(8)) + le(runLength8) + le(quint32(codes.size())) +
                             QByteArray(8, '\0') + le(quint32(2)) + le(quint32(0)) +
                             QByteArray::fromHex("00000000ffffff00") + codes;
    seeds << ended << ended.chopped(2);
    // A picture of one row of four pixels as they are, cut within them.
    QByteArray literal = ended.first(pixelsAt) + QByteArray::fromHex("0004 01000100");
    qToLittleEndian(qint32(4), literal.data() + 18);
    qToLittleEndian(qint32(1), literal.data() + 22);
    seeds << literal.chopped(3);
    return seeds;
}

QByteArrayList cutJpegSeeds()
{
    QByteArrayList seeds;
    for (const bool progressive : {false, true}) {
        QBuffer file;
        file.open(QIODevice::WriteOnly);
        QImageWriter writer(&file, "jpeg");
        writer.setProgressiveScanWrite(progressive);
        // Whole, cut in half, cut in its last scan, and without the marker that ends it; marked as coded
        // arithmetically, without that marker and between its scans.
        if (writer.write(gradient(QImage::Format_RGB32).scaled(40, 30))) {
            seeds << file.data() << file.data().first(file.data().size() / 2) << file.data().chopped(10)
                  << file.data().chopped(2);
            QByteArray arithmetic = file.data();
            const qsizetype frame = arithmetic.indexOf(progressive ? "\xFF\xC2" : "\xFF\xC0");
            if (frame >= 0) {
                arithmetic[frame + 1] = char(progressive ? 0xCA : 0xC9);
                seeds << arithmetic.chopped(2) << arithmetic.first(arithmetic.lastIndexOf("\xFF\xDA"));
            }
        }
        // Cut in the header of its first scan, and with a first scan that claims one component alone, as
        // the first of scans that come a component at a time does.
        if (const qsizetype scan = file.data().indexOf("\xFF\xDA"); scan >= 0 && !progressive) {
            QByteArray alone = file.data();
            alone[scan + 4] = 1;
            seeds << file.data().first(scan + 4) << alone;
        }
    }
    // Coded arithmetically, in one scan and in several: whole, without the marker that ends them, cut after
    // rows of blocks that took data, in the last scan, and cut within the first row and the last.
    for (const bool progressive : {false, true}) {
        const QByteArray arithmetic =
            cutshort::arithmeticJpeg(gradient(QImage::Format_RGB32).scaled(64, 64), progressive);
        const qsizetype data = arithmetic.lastIndexOf("\xFF\xDA") + 14;
        const qsizetype row = (arithmetic.size() - 2 - data) / 4;
        seeds << arithmetic << arithmetic.chopped(2) << arithmetic.first(arithmetic.size() * 3 / 4)
              << arithmetic.first(data + row / 2) << arithmetic.chopped(2 + row / 2);
    }
    // With restarts between its rows of blocks, by Huffman's codes and arithmetically, and in CMYK; whole,
    // without the marker that ends it and cut in its data.
    const QImage colours = gradient(QImage::Format_RGB888).scaled(48, 40);
    const QImage inks = gradient(QImage::Format_RGBA8888).scaled(48, 40);
    const auto samples = [](const QImage& picture) {
        return [&picture](int y) { return static_cast<const JSAMPLE*>(picture.constScanLine(y)); };
    };
    QByteArrayList restarted;
    for (const bool arithmetic : {false, true}) {
        restarted << cutshort::writtenJpeg(
            48, 40, 3, arithmetic, [](jpeg_compress_struct& info) { info.restart_interval = 1; },
            samples(colours));
    }
    restarted << cutshort::writtenJpeg(
        48, 40, 4, false,
        [](jpeg_compress_struct& info) {
            info.in_color_space = JCS_CMYK;
            jpeg_set_colorspace(&info, JCS_CMYK);
            info.restart_interval = 2;
        },
        samples(inks));
    for (const QByteArray& jpeg : restarted)
        seeds << jpeg << jpeg.chopped(2) << jpeg.first(jpeg.size() * 2 / 3);
    // Longer than a block of those in which its end is read, with a segment across the first two that ends
    // with a thumbnail: whole, without the marker that ends it, cut in its data and just after the thumbnail.
    if (!restarted.isEmpty()) {
        constexpr qsizetype segmentBytes = 0xFFFF;
        const QByteArray& picture = restarted.first();
        const QByteArray body =
            QByteArray("Exif\0\0", 6).leftJustified(segmentBytes - 2 - picture.size(), '\0') + picture;
        const QByteArray spanning = picture.first(2) + "\xFF\xE1\xFF\xFF" + body + picture.sliced(2);
        seeds << spanning << spanning.chopped(2) << spanning.chopped(picture.size() / 3)
              << spanning.first(2 + 2 + segmentBytes);
    }
    // With fill bytes and stray bytes before a marker, which libjpeg passes over, and marked as coded
    // arithmetically; each claiming 16384 pixels square.
    const QByteArrayList claiming = claimingJpegs();
    if (claiming.size() == 2) {
        QByteArray arithmetic = claiming[1];
        arithmetic[arithmetic.indexOf("\xFF\xC0") + 1] = char(0xC9);
        seeds << QByteArray(claiming[1]).insert(2, QByteArray(8, '\xFF'))
              << QByteArray(claiming[1]).insert(2, "stray") << arithmetic;
    }
    return seeds;
}

QByteArrayList gifSeeds()
{
    using cutshort::GifLayout;
    // Of one pixel, of two colours, as some writers make them.
    const QByteArray tiny =
        QByteArray::fromHex("47494638396101000100800000ffffff0000002c00000000010001000002024c01003b");
    const QByteArray plain = cutshort::gifFile();
    const QByteArray animated = cutshort::gifFile(GifLayout{2, false, true, {20, 10}});
    // Enough codes to fill the decoder's table of 4096 strings.
    const QByteArray full = cutshort::gifFile(GifLayout{1, false, false, {70, 60}});
    constexpr qsizetype screenEnd = 13 + 256 * 3;
    // Of 8192 pixels square, whose codes stop after the first.
    const QByteArray claiming =
        QByteArray::fromHex("474946383961002000208000 00ffffff0000002c000000000020002000 02024c01003b");
    QByteArray noted = claiming;
    noted.insert(13 + 6, QByteArray::fromHex("21fe03616263 00"));
    // One pixel on a screen of 4096 pixels square, which the toolkit makes the picture, and on one beyond the
    // limit.
    QByteArray screened = tiny;
    qToLittleEndian(quint16(4096), screened.data() + 6);
    qToLittleEndian(quint16(4096), screened.data() + 8);
    QByteArray beyond = tiny;
    qToLittleEndian(quint16(20000), beyond.data() + 6);
    qToLittleEndian(quint16(20000), beyond.data() + 8);
    // A screen of no width, of no height and of no size, whose first picture lies away from its corner,
    // which the toolkit makes as long as that picture reaches; and of no size with the picture at its
    // corner, which is that picture.
    const auto unscreened = [&](quint16 width, quint16 height, quint16 left, quint16 top) {
        QByteArray gif = tiny;
        qToLittleEndian(width, gif.data() + 6);
        qToLittleEndian(height, gif.data() + 8);
        qToLittleEndian(left, gif.data() + 20);
        qToLittleEndian(top, gif.data() + 22);
        return gif;
    };
    QByteArrayList seeds{tiny,
                         plain,
                         cutshort::gifFile(GifLayout{1, true, false}),
                         animated,
                         full,
                         claiming,
                         noted,
                         screened,
                         beyond,
                         unscreened(0, 4096, 4095, 0),
                         unscreened(4096, 0, 0, 4095),
                         unscreened(0, 0, 4095, 4095),
                         unscreened(0, 0, 0, 0)};
    // A picture whose colours of its own run past the end of the file, where a reader of a file may seek.
    seeds << QByteArray::fromHex("474946383961 2800 1e00 000000 2c 0000 0000 2800 1e00 87") +
                 QByteArray(40, '\x11');
    // Without its trailer, or the end of its chain too; cut in the screen, the colours, an extension, the
    // picture's description and its data; an animated one cut in its second picture.
    seeds << plain.chopped(1) << plain.chopped(2) << plain.first(10) << plain.first(screenEnd - 100)
          << animated.first(screenEnd + 25) << plain.first(screenEnd + 6) << plain.first(plain.size() / 2)
          << animated.first(animated.size() * 9 / 10);
    return seeds;
}

QByteArrayList xbmSeeds()
{
    QBuffer file;
    file.open(QIODevice::WriteOnly);
    if (!gradient(QImage::Format_Mono).scaled(20, 10).save(&file, "xbm"))
        return {};
    const QByteArray xbm = file.data();
    // Claiming far more than they hold: with no value, with one that the toolkit does not see, past a zero
    // byte or across the pieces in which it reads a line, with a comment or blank lines first, and with a
    // hot spot between the sides, where the toolkit takes the spot for the height; without a brace, without
    // names before the sides, and with the brace far from the header. A header after a line too long for the
    // toolkit, and a value that it refuses after a comment.
    const QByteArray claim = "#define a_width 16384\n#define a_height 16384\n";
    QByteArray x10 = "#define b_width 20\n#define b_height 3\nstatic short b_bits[] = {\n";
    for (int value = 0; value < 2 * 3; ++value)
        x10 += "   0x" + QByteArray::number(0x10000 | (value * 0x2f1d), 16).right(4) + ",";
    x10 = x10.chopped(1) + "};\n";
    return {
        xbm, xbm.first(xbm.lastIndexOf("0x") + 4), xbm.first(xbm.size() / 2), xbm.first(30),
        claim + "static char a_bits[] = {0xff};", claim + "static char a_bits[] = {};",
        claim + QByteArray("\0 {0xff};", 9), claim + QByteArray(298, ' ') + "0xff};",
        "/* a comment */\n" + claim + "static char a_bits[] = {0xff};",
        "#define a_width 16384\n#define a_x_hot 1\n#define a_height 16384\nstatic char a_bits[] = {0xff};",
        "\n\n" + claim + "static char a_bits[] = {0xff};", claim + "static char a_bits[] = 0xff;",
        "#define width 16384\n#define height 16384\nstatic char bits[] = {0xff};",
        claim + QByteArray(5000, ' ') + "{0xff};", "/" + QByteArray(298, '*') + "\n" + claim + "{0xff};",
        "/* a comment */\n#define a_width 8\n#define a_height 2\n{0x1, 0x02};",
        // X10's values of 16 bits, whole, cut, lacking some and with one that is not a number.
        x10, x10.first(x10.size() / 2), x10.first(x10.indexOf("0x", x10.indexOf('{')) + 2),
        x10.first(x10.indexOf(',') + 1) + "};\n",
        QByteArray(x10).replace(x10.indexOf("0x", x10.indexOf('{')) + 2, 1, "z"),
        "#define a_width 16384\n#define a_height 16384\nstatic short a_bits[] = {0x00ff};"};
}

QByteArrayList webpSeeds()
{
    QByteArrayList seeds;
    for (const QImage::Format format : {QImage::Format_RGB32, QImage::Format_ARGB32}) {
        for (const int quality : {75, 100}) {
            QBuffer file;
            file.open(QIODevice::WriteOnly);
            QImageWriter writer(&file, "webp");
            // At the highest quality the toolkit packs without loss.
            writer.setQuality(quality);
            if (writer.write(gradient(format).scaled(40, 30)))
                seeds << file.data() << file.data().first(file.data().size() / 2) << file.data().chopped(1);
        }
    }
    if (!seeds.isEmpty())
        seeds << seeds.first().first(12) << seeds.first().first(6);
    // An animation of one frame smaller than its canvas, whose flags say that it has alpha and that it has
    // none, whole and cut.
    QBuffer still;
    still.open(QIODevice::WriteOnly);
    QImageWriter writer(&still, "webp");
    writer.setQuality(100);
    if (!writer.write(gradient(QImage::Format_RGB32).scaled(10, 6)))
        return seeds;
    const auto le = [](quint32 value, int bytes) {
        QByteArray field(4, '\0');
        qToLittleEndian(value, field.data());
        return field.first(bytes);
    };
    const auto chunk = [&](const char* type, const QByteArray& data) {
        return type + le(quint32(data.size()), 4) + data + QByteArray(data.size() % 2, '\0');
    };
    for (const char flags : {'\x02', '\x12'}) {
        const QByteArray form =
            "WEBP" + chunk("VP8X", QByteArray(1, flags) + QByteArray(3, '\0') + le(39, 3) + le(29, 3)) +
            chunk("ANIM", le(0xFF000000, 4) + le(0, 2)) +
            chunk("ANMF",
                  le(2, 3) + le(3, 3) + le(9, 3) + le(5, 3) + le(100, 3) + '\x02' + still.data().sliced(12));
        const QByteArray animation = "RIFF" + le(quint32(form.size()), 4) + form;
        seeds << animation << animation.chopped(animation.size() / 3);
    }
    return seeds;
}

QByteArrayList pnmSeeds()
{
    QByteArrayList seeds;
    for (const auto& [format, pixels] :
         {std::pair{"ppm", QImage::Format_RGB32}, std::pair{"pgm", QImage::Format_Grayscale8},
          std::pair{"pbm", QImage::Format_Mono}}) {
        QBuffer file;
        file.open(QIODevice::WriteOnly);
        if (gradient(QImage::Format_RGB32).convertToFormat(pixels).scaled(20, 10).save(&file, format))
            seeds << file.data() << file.data().first(file.data().size() / 2) << file.data().first(6);
    }
    const QByteArray deep = "P5\n# two bytes a sample\n3 2\n65535\n" + QByteArray(12, '\x7F');
    // Numbers of each kind, and some that claim 16384 pixels square.
    return seeds << deep << deep.chopped(1) << deep.first(14) << "P3\n2 1\n255\n1 2 3 4 5 6\n"
                 << "P1\n3 2\n0 1 0\n1 0 1\n"
                 // Numbers cut short, after a comment, and with the digits of a bitmap side by side.
                 << "P3\n2 1\n255\n1 2 3 # half\n4"
                 << "P1\n3 2\n010\n10"
                 << "P2 2 2 65535 0 1000 40000 65535"
                 // A last sample that runs to the end and may have lost digits, and a comment's digit there.
                 << "P2 2 1 255 10 25"
                 << "P3 1 1 65535 1 2 6553"
                 << "P2 2 1 255 10 20 # 7"
                 << "P6 16384 16384 255 abcdef"
                 << "P3 16384 16384 255 1 2 3"
                 << "P4 16384 16384 ab"
                 // Comments that follow a number at once, whole and claiming 16384 pixels square.
                 << "P5 3# wide\n2 255# deep\n" + QByteArray(6, '\x7F')
                 << "P6 16384# wide\n16384 255# deep\nabcdef"
                 // Samples above the largest, as numbers, as bytes and as two bytes, and a bitmap's digit.
                 << "P2\n2 1\n15\n100 15\n"
                 << "P3 1 1 255 0 0 99999999999"
                 << "P1\n3 1\n0 2 1\n"
                 << "P5\n2 1\n15\n\x10\x0f"
                 << "P6 1 1 100 \x64\x65\x01" << QByteArray("P5 2 1 1000 \x03\xE8\x03\xE9");
}

QByteArrayList icoSeeds()
{
    QBuffer file;
    file.open(QIODevice::WriteOnly);
    if (!gradient(QImage::Format_ARGB32).scaled(20, 10).save(&file, "ico"))
        return {};
    const QByteArray ico = file.data();
    // A PNG within, as icons of 256 pixels hold them.
    QBuffer png;
    png.open(QIODevice::WriteOnly);
    gradient(QImage::Format_ARGB32).save(&png, "png");
    QByteArray withPng =
        QByteArray::fromHex("000001000100050400000100200000000000") + QByteArray(4, '\0') + png.data();
    qToLittleEndian(quint32(png.data().size()), withPng.data() + 14);
    qToLittleEndian(quint32(22), withPng.data() + 18);
    QBuffer icns;
    icns.open(QIODevice::WriteOnly);
    gradient(QImage::Format_ARGB32).scaled(16, 16).save(&icns, "icns");
    const QByteArray apple = icns.data();
    // Icons of 24 bits, run-length coded, whole, short of their codes, after a mask and before it, and
    // stored as they are, four bytes a pixel.
    const auto element = [](const char* type, const QByteArray& data) {
        QByteArray length(4, '\0');
        qToBigEndian(quint32(data.size() + 8), length.data());
        return type + length + data;
    };
    const auto appleOf = [&](const QByteArray& elements) { return element("icns", elements); };
    const QByteArray coded = QByteArray::fromHex("ff10ff10e710").repeated(3);
    const QByteArray mask = element("s8mk", QByteArray(16 * 16, '\x80'));
    return {ico, ico.first(ico.size() / 2), ico.chopped(1), ico.first(21), withPng, withPng.chopped(1), apple,
            apple.first(apple.size() / 2), apple.first(6), appleOf(element("is32", coded)),
            appleOf(element("is32", coded.chopped(2))),
            appleOf(mask + element("is32", QByteArray(4, '\0') + coded)),
            appleOf(element("is32", coded.chopped(2)) + mask),
            appleOf(element("il32", QByteArray::fromHex("10203040").repeated(32 * 32))),
            // Elements that the toolkit takes for no icon before one: an ARGB icon, which it does not read,
            // and one of a type that it does not know; a mask that fits no icon of its own, which it reads
            // as a small icon, and a small icon that its element does not hold.
            appleOf(element("ic04", "ARGB" + coded) + element("is32", coded.chopped(2))),
            appleOf(element("abcd", QByteArray(10, '\x21')) + element("is32", coded)),
            appleOf(element("m8mk", QByteArray(100, '\x80')) + element("is32", coded)),
            appleOf(element("icm8", QByteArray(100, '\x05')) + element("info", QByteArray(200, '\x11'))),
            appleOf(element("icm8", QByteArray(192, '\x05')) + element("icm#", QByteArray(48, '\xF0'))),
            appleOf(element("ic07", png.data())), appleOf(element("icl8", QByteArray(64 * 64, '\x05')))};
}

QByteArrayList wbmpSeeds()
{
    QBuffer file;
    file.open(QIODevice::WriteOnly);
    if (!gradient(QImage::Format_RGB32)
             .convertToFormat(QImage::Format_Mono)
             .scaled(20, 10)
             .save(&file, "wbmp"))
        return {};
    const QByteArray wbmp = file.data();
    // Sides of several bytes each.
    const QByteArray wide = QByteArray::fromHex("0000810082 00") + QByteArray(17 * 256, '\x55');
    // Cut after its header alone, which is all that tells a WBMP without its name.
    return {wbmp,         wbmp.chopped(1), wbmp.first(3), wbmp.first(4), wide, wide.first(wide.size() / 2),
            wide.first(4)};
}

QByteArrayList tgaSeeds()
{
    const QByteArray tga = cutshort::tgaFile(gradient(QImage::Format_RGB32));
    const QByteArray named = cutshort::tgaFile(gradient(QImage::Format_RGB32), "named");
    // Without the end of their signature too, which is made up.
    return {tga,           tga.chopped(26), tga.first(tga.size() / 2), named, named.first(named.size() / 2),
            tga.first(19), tga.chopped(1),  named.chopped(14)};
}

QByteArrayList xpmSeeds()
{
    QBuffer file;
    file.open(QIODevice::WriteOnly);
    if (!gradient(QImage::Format_RGB32).scaled(20, 10).save(&file, "xpm"))
        return {};
    const QByteArray xpm = file.data();
    // Rows short of their pixels, a pixel cut in its characters, and characters of no colour given.
    const QByteArray head =
        "/* XPM */\nstatic char *p[] = {\n\"3 2 2 2\",\n\"aa c #FF0000\",\n\"bb c None\",\n";
    return {
        xpm, xpm.first(xpm.lastIndexOf('"') + 1), xpm.first(xpm.size() / 2), xpm.first(xpm.indexOf('"') + 4),
        QByteArray(xpm).remove(xpm.lastIndexOf('"', xpm.lastIndexOf('"') - 1) + 1, 2),
        head + "\"aabbaa\",\n\"bbaa\"};\n", head + "\"aabbaa\",\n\"bbaab\"};\n",
        head + "\"aabbaa\",\n\"bbaacc\"};\n", head + "\"aabbaa\",\n\"bbaabbaa\"};\n",
        // Colours whose last four characters are alike, with a pixel of none, a hot spot and an extension.
        "/* XPM */\nstatic char *p[] = {\n\"3 2 3 5 0 0 XPMEXT\",\n\"abcde c #FF0000\",\n\"bbcde c None\",\n"
        "\"  cde c blue\",\n\"abcdebbcde  cde\",\n\"  cdexbcdeabcd\",\n\"XPMEXT a\",\n\"XPMENDEXT\"};\n",
        "/* XPM */\n\"2 1 2 9\",\n\"abcdefghi c #FF0000\",\n\"bbcdefghi c #0000FF\",\n"
        "\"abcdefghibbcdefghi\"};\n"};
}

QByteArrayList unreadSeeds()
{
    QBuffer png;
    png.open(QIODevice::WriteOnly);
    if (!gradient(QImage::Format_RGB32).scaled(4, 2).save(&png, "png"))
        return {};
    QByteArrayList seeds;
    for (const unreadfiles::Named& file : unreadfiles::namedFiles(png.data()))
        seeds << file.bytes << file.bytes.first(file.bytes.size() / 2);
    for (const auto& [name, bytes] : unreadfiles::readFiles())
        seeds << bytes;
    return seeds;
}

QByteArrayList damagedSeeds()
{
    QByteArrayList seeds;
    for (const auto& [name, format, bytes] : cutshort::damagedFiles())
        seeds << bytes << bytes.chopped(1);
    // Cut just after bytes that are the mark of an end, of a thumbnail, a preview or pixels.
    for (const auto& [name, format, whole, cutAt] : cutshort::cutByChanceFiles())
        seeds << whole << whole.first(cutAt);
    return seeds;
}

QByteArrayList cutHeaderSeeds()
{
    const QImage picture = gradient(QImage::Format_ARGB32).scaled(20, 10);
    const auto written = [&](const char* format, const QImage& image) {
        QBuffer file;
        file.open(QIODevice::WriteOnly);
        QImageWriter(&file, format).write(image);
        return file.data();
    };
    const QByteArray png = written("png", picture);
    const QByteArray webp = written("webp", picture);
    const QByteArray ico = written("ico", picture);
    const QByteArray xbm = written("xbm", picture.convertToFormat(QImage::Format_Mono));
    const QByteArray tga = cutshort::tgaFile(picture);
    const QByteArray mng = cutshort::mngFile(png);
    const QByteArray gif = cutshort::gifFile();
    const QByteArray xpm = written("xpm", picture);
    return {xpm.first(6),    png.first(4),
            png.first(3),    webp.first(6),
            webp.first(12),  mng.first(4),
            ico.first(6),    ico.first(21),
            tga.first(17),   tga.first(16),
            tga.chopped(15), tga.chopped(18),
            xbm.first(10),   xbm.first(xbm.indexOf('{') + 1),
            gif.first(4)};
}

QByteArrayList mngSeeds()
{
    QBuffer png;
    png.open(QIODevice::WriteOnly);
    if (!gradient(QImage::Format_ARGB32).save(&png, "png"))
        return {};
    const QByteArray chunks = png.data().sliced(8);
    // The frame's width and height, the ticks a second and four counts that may be nought.
    QByteArray header(28, '\0');
    header[3] = 5;
    header[7] = 4;
    header[11] = 1;
    const auto chunk = [](const char* type, const QByteArray& content) {
        QByteArray bytes(4, '\0');
        qToBigEndian(quint32(content.size()), bytes.data());
        bytes += QByteArray(type) + content;
        QByteArray checksum(4, '\0');
        qToBigEndian(
            quint32(crc32(0, reinterpret_cast<const Bytef*>(bytes.constData() + 4), uInt(bytes.size() - 4))),
            checksum.data());
        return bytes + checksum;
    };
    const QByteArray start = "\x8AMNG\r\n\x1A\n" + chunk("MHDR", header);
    const QByteArray mng = start + chunks + chunk("MEND", {});
    // The same picture claiming 16384 pixels square, with its data as it is.
    QByteArray claiming = mng;
    const qsizetype size = claiming.indexOf("IHDR") + 4;
    qToBigEndian(quint32(16384), claiming.data() + size);
    qToBigEndian(quint32(16384), claiming.data() + size + 4);
    // The picture in a frame of 4096 pixels square, which the toolkit makes the picture, and in one beyond
    // the limit.
    QByteArray framed = mng;
    qToBigEndian(quint32(4096), framed.data() + 16);
    qToBigEndian(quint32(4096), framed.data() + 20);
    QByteArray beyond = mng;
    qToBigEndian(quint32(20000), beyond.data() + 16);
    qToBigEndian(quint32(20000), beyond.data() + 20);
    return {mng,   mng.first(mng.size() / 2), mng.chopped(12), claiming, start + chunks + chunks, framed,
            beyond};
}

QByteArrayList readerBoundSeeds()
{
    using boundedfiles::blackPng;
    using boundedfiles::gifOnScreen;
    using boundedfiles::greyJpeg;
    using boundedfiles::xbmRow;
    using boundedfiles::xpmRow;
    // Of a GIF, only beyond: one just within makes a picture of a gigabyte.
    return {gifOnScreen(16384, 16384),
            blackPng(1'000'001, 1),
            blackPng(1'000'000, 1),
            greyJpeg(65501),
            greyJpeg(65500),
            "P4\n32768 1\n" + QByteArray(4096, '\0'),
            "P4\n32767 1\n" + QByteArray(4096, '\0'),
            xbmRow(32768),
            xbmRow(32767),
            xpmRow(32768),
            xpmRow(32767)};
}

} // namespace fuzz
