#include "common/FailingAllocations.h"
#include "image/ImageError.h"
#include "image/OvSourceImage.h"
#include "image/PngCodec.h"
#include "image/TiffCodec.h"

#include <QBuffer>
#include <QtEndian>
#include <gtest/gtest.h>
#include <tiffio.h>
#include <zlib.h>

#include <functional>
#include <optional>

namespace {

/// A picture large enough for zlib to need buffers of its own, with content that does not pack to nothing.
template <class Image>
Image patterned()
{
    Image image(67, 45);
    const auto view = gil::view(image);
    for (int y = 0; y < view.height(); ++y) {
        for (int x = 0; x < view.width(); ++x) {
            auto& pixel = view(x, y);
            for (int channel = 0; channel < 4; ++channel)
                pixel[channel] =
                    typename gil::channel_type<Image>::type((x * 7 + y * 13 + channel * 29) * 97);
        }
    }
    return image;
}

template <class Image>
QByteArray pngOf(Image& image)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    writePng(buffer, gil::view(image));
    return buffer.data();
}

/// Fails each allocation of `work` in turn until it needs no more. Answers how many there were; each failure
/// must have left by `std::bad_alloc`.
long failEachAllocationOf(const std::function<void()>& work)
{
    for (long failures = 0;; ++failures) {
        SCOPED_TRACE(testing::Message() << "allocation " << failures);
        std::optional<FailingAllocation> failing(std::in_place, failures, FailingAllocation::OnlyThatOne);
        try {
            work();
        } catch (const std::bad_alloc&) {
        } catch (const ImageError& error) {
            ADD_FAILURE() << "Told as an image error: " << error.what();
        }
        if (!failing->happened())
            return failures;
    }
}

} // namespace

// libpng and zlib take their memory where we do, so that running out within them is told as running out.
TEST(CodecMemory, LackOfMemoryWithinThePngLibraryIsLackOfMemory)
{
    auto deep = patterned<gil::bgra16_image_t>();
    auto shallow = patterned<gil::bgra8_image_t>();
    const QByteArray deepPng = pngOf(deep);
    const QByteArray shallowPng = pngOf(shallow);
    QBuffer banded;
    banded.open(QIODevice::WriteOnly);
    writePng(banded, gil::view(deep), PngPacking::Quick, {}, {7, 2, true});
    const QByteArray bandedDeepPng = banded.data();
    const auto writing = [](const auto& view, PngPacking packing, PngBands bands = {}) {
        return [&view, packing, bands] {
            QBuffer buffer;
            buffer.open(QIODevice::WriteOnly);
            writePng(buffer, view, packing, {}, bands);
        };
    };
    const auto readingDeep = [&deep](const QByteArray& png) {
        return [&deep, &png] {
            QByteArray bytes = png;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::ReadOnly);
            EXPECT_TRUE(
                gil::equal_pixels(gil::const_view(PngReader(buffer).read16()), gil::const_view(deep)));
        };
    };
    const auto deepView = gil::view(deep);
    const auto shallowView = gil::view(shallow);
    gil::bgra8_image_t shallowRead(shallow.width(), shallow.height());
    const struct {
        const char* work;
        std::function<void()> run;
    } cases[] = {
        {"writing 16 bits", writing(deepView, PngPacking::Thorough)},
        {"writing 8 bits quickly", writing(shallowView, PngPacking::Quick)},
        {"writing 16 bits in bands on helpers", writing(deepView, PngPacking::Thorough, {4, 3})},
        {"writing 8 bits quickly in bands on helpers", writing(shallowView, PngPacking::Quick, {7, 2})},
        {"reading 16 bits", readingDeep(deepPng)},
        {"reading 8 bits",
         [&] {
             QByteArray bytes = shallowPng;
             QBuffer buffer(&bytes);
             buffer.open(QIODevice::ReadOnly);
             PngReader(buffer).read8(gil::view(shallowRead));
             EXPECT_TRUE(gil::equal_pixels(gil::const_view(shallowRead), gil::const_view(shallow)));
         }},
        {"reading 16 bits in bands on helpers", readingDeep(bandedDeepPng)},
    };
    for (const auto& [work, run] : cases) {
        SCOPED_TRACE(work);
        // The library's own, and zlib's, besides the few of ours.
        EXPECT_GT(failEachAllocationOf(run), 4);
    }
}

// libtiff's own memory cannot be made to fail here, but that of the strips that helpers pack can.
TEST(CodecMemory, LackOfMemoryWhileStripsArePackedIsLackOfMemory)
{
    auto deep = patterned<gil::bgra16_image_t>();
    const auto write = [&] {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        writeTiff(buffer, gil::view(deep), 1, {COMPRESSION_LZW, PREDICTOR_HORIZONTAL}, {}, {1, 2});
    };
    EXPECT_GT(failEachAllocationOf(write), 4);
}

namespace {

QByteArray pngChunk(const QByteArray& type, const QByteArray& data)
{
    QByteArray chunk(4, '\0');
    qToBigEndian(quint32(data.size()), chunk.data());
    chunk += type + data;
    const QByteArray checked = type + data;
    QByteArray checksum(4, '\0');
    qToBigEndian(quint32(crc32(0, reinterpret_cast<const Bytef*>(checked.constData()), uInt(checked.size()))),
                 checksum.data());
    return chunk + checksum;
}

} // namespace

// The reader takes nothing from the ancillary chunks, and the library skips them whole, taking no memory for
// them: none that it could get by without, after which a damaged file would be told as lack of memory, nor a
// text chunk's, without which it would read on from the chunk's middle. Whatever allocation fails, a damaged
// file is told as damaged or as lack of memory, and the chunk costs no allocation.
TEST(CodecMemory, AnAncillaryChunkTakesNoMemorySoADamagedPngIsToldAsDamaged)
{
    auto picture = patterned<gil::bgra8_image_t>();
    const QByteArray whole = pngOf(picture);
    constexpr int afterHeader = 8 + 25;
    const QByteArray damage = pngChunk("ABCD", "critical, and known to no reader");
    const auto allocationsToRead = [&](const QByteArray& chunk) {
        const QByteArray damaged = whole.left(afterHeader) + chunk + damage + whole.mid(afterHeader);
        enum Outcome { Read, Damaged, Unknown, OutOfMemory };
        std::string told;
        // Allocates nothing of its own, nor the device a buffer, while allocations fail.
        const auto read = [&] {
            try {
                QBuffer buffer;
                buffer.setData(damaged);
                buffer.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
                PngReader reader(buffer);
                gil::bgra8_image_t pixels(picture.width(), picture.height());
                reader.read8(gil::view(pixels));
            } catch (const ImageError& error) {
                if (told.empty())
                    told = error.what();
                return told == error.what() ? Damaged : Unknown;
            } catch (const std::bad_alloc&) {
                return OutOfMemory;
            }
            return Read;
        };
        EXPECT_EQ(read(), Damaged);
        for (long failures = 0;; ++failures) {
            SCOPED_TRACE(testing::Message() << "allocation " << failures);
            std::optional<FailingAllocation> failing(std::in_place, failures, FailingAllocation::OnlyThatOne);
            const Outcome outcome = read();
            if (!failing->happened())
                return failures;
            failing.reset();
            EXPECT_TRUE(outcome == Damaged || outcome == OutOfMemory) << outcome;
        }
    };
    const long without = allocationsToRead({});
    const std::pair<QByteArray, QByteArray> chunks[] = {
        {"tEXt", "Comment\0" + QByteArray(500, 'c')},
        {"zTXt", "Comment\0\0" + qCompress(QByteArray(500, 'c')).mid(4)},
        {"sPLT", QByteArray("palette\0\x08", 9) + QByteArray(600, '\x10')},
        {"iCCP", "profile\0\0" + qCompress(QByteArray(500, 'p')).mid(4)},
    };
    for (const auto& [type, data] : chunks) {
        SCOPED_TRACE(type.toStdString());
        EXPECT_EQ(allocationsToRead(pngChunk(type, data)), without);
    }
}
