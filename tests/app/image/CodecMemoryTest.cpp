#include "app/harness/Processes.h"
#include "common/FailingAllocations.h"
#include "image/BandedPngReader.h"
#include "image/ImageError.h"
#include "image/OvSourceImage.h"
#include "image/PngCodec.h"
#include "image/TiffCodec.h"

#include <QBuffer>
#include <QtEndian>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/wait.h>
#include <tiffio.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <new>
#include <optional>
#include <string>

namespace {

/// A picture large enough for zlib to need buffers of its own, with content that does not pack to nothing.
template <class Image>
Image patternedOfSize(int width, int height)
{
    Image image(width, height);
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

/// A picture whose samples deflate hardly shrinks.
template <class Image>
Image noisyOfSize(int width, int height)
{
    Image image(width, height);
    const auto view = gil::view(image);
    std::uint32_t state = 1;
    for (int y = 0; y < view.height(); ++y) {
        for (int x = 0; x < view.width(); ++x) {
            for (int channel = 0; channel < 4; ++channel) {
                state = state * 1664525u + 1013904223u;
                view(x, y)[channel] = typename gil::channel_type<Image>::type(state >> 16);
            }
        }
    }
    return image;
}

template <class Image>
Image patterned()
{
    return patternedOfSize<Image>(67, 45);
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

namespace {

/// The most room that the system gives a thread's stack by default, with its guard page.
rlim_t defaultStackRoom()
{
    pthread_attr_t attributes;
    std::size_t bytes = 0;
    pthread_getattr_default_np(&attributes);
    pthread_attr_getstacksize(&attributes, &bytes);
    pthread_attr_destroy(&attributes);
    return rlim_t(bytes) + rlim_t(sysconf(_SC_PAGESIZE));
}

/// For a child process: whether `write` on `helpers` threads besides the caller's, with no more than `room`
/// to spare, writes what it writes on the caller's alone. Ends the child, saying so.
[[noreturn]] void writeWithin(rlim_t room, int helpers, const std::function<void(QIODevice&, int)>& write)
{
    QBuffer alone;
    alone.open(QIODevice::WriteOnly);
    write(alone, 0);
    // Room for the bytes beforehand, as a file needs none.
    QByteArray bytes;
    bytes.reserve(2 * alone.data().size());
    QBuffer shared(&bytes);
    shared.open(QIODevice::WriteOnly);
    harness::capAddressSpace(room);
    try {
        write(shared, helpers);
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "no room\n");
        std::_Exit(0);
    }
    harness::liftAddressSpaceCap();
    std::fprintf(stderr, bytes == alone.data() ? "the same bytes\n" : "other bytes\n");
    std::_Exit(0);
}

} // namespace

// A write shared out in bands gives each helper a stack and a band in the making. Where the room beside the
// picture holds the stacks of some helpers but not their bands, those helpers leave their bands to the others
// and the caller, and the file is the one that the caller alone writes, as a plain TIFF is written there.
TEST(CodecMemory, AWriteSharedOutOnManyProcessorsEndsWhereTheRoomHoldsOneBandAtATime)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const harness::OneArenaInFreshChildren arena;
    const harness::FreedRoomComesBackInFreshChildren freedRoom;
    // As on a machine of sixteen processors, whatever this one has.
    constexpr int helpers = 16;
    // Bands of a quarter of a megabyte, as many as the helpers and more.
    constexpr int bandRows = 64;
    constexpr int tiffStripsPerBand = bandRows / 2;
    constexpr rlim_t mebibyte = rlim_t(1) << 20;
    constexpr rlim_t oneBand = 2 * mebibyte;
    auto shallow = patternedOfSize<gil::bgra8_image_t>(1000, 40 * bandRows);
    auto deep = patternedOfSize<gil::bgra16_image_t>(500, 40 * bandRows);
    const struct {
        const char* name;
        std::function<void(QIODevice&, int)> write;
    } writes[] = {
        {"a cut-out's PNG",
         [&](QIODevice& device, int count) {
             writePng(device, gil::view(shallow), PngPacking::Thorough, {}, {bandRows, count});
         }},
        {"a project's PNG in independent bands",
         [&](QIODevice& device, int count) {
             writePng(device, gil::view(deep), PngPacking::Quick, {}, {bandRows, count, true});
         }},
        {"a TIFF written back with LZW",
         [&](QIODevice& device, int count) {
             writeTiff(device, gil::view(deep), 1, {COMPRESSION_LZW, PREDICTOR_HORIZONTAL}, {},
                       {tiffStripsPerBand, count});
         }},
    };
    // The sanitizer of addresses takes room of its own for each thread, beyond the cap's reach, and keeps
    // what is freed from being taken again for a while: there the write may not fit, or the sanitizer end the
    // child, but a file written is the same.
#if defined(__SANITIZE_ADDRESS__)
    const std::string answers =
        "^(the same bytes|no room)\n$|AddressSanitizer failed to allocate|ERROR: Failed to mmap";
    const auto answered = [](int status) { return WIFEXITED(status) && WEXITSTATUS(status) <= 1; };
#else
    const std::string answers = "^the same bytes\n$";
    const auto answered = testing::ExitedWithCode(0);
#endif
    for (const auto& [name, write] : writes) {
        SCOPED_TRACE(name);
        // Room for so many helpers' stacks, and one band beside them.
        for (const int stacks : {0, 4, 8, helpers}) {
            SCOPED_TRACE(testing::Message() << "room for " << stacks << " stacks");
            EXPECT_EXIT(writeWithin(rlim_t(stacks) * defaultStackRoom() + oneBand, helpers, write), answered,
                        answers);
        }
    }
}

namespace {

/// For a child process: whether the PNG in `png`, packed in independent bands, read on `helpers` threads
/// besides the caller's with no more than `room` to spare, gives the pixels of `expected`. Ends the child,
/// saying so.
template <class Image>
[[noreturn]] void readWithin(rlim_t room, int helpers, const QByteArray& png, const Image& expected)
{
    QBuffer buffer;
    buffer.setData(png);
    buffer.open(QIODevice::ReadOnly);
    const std::optional<BandedPng> banded = findBandedPng(buffer);
    if (!banded) {
        std::fprintf(stderr, "not in bands\n");
        std::_Exit(0);
    }
    Image pixels(expected.width(), expected.height());
    harness::capAddressSpace(room);
    bool read = false;
    try {
        read = readBandedPng(buffer, *banded, gil::view(pixels), helpers);
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "no room\n");
        std::_Exit(0);
    }
    harness::liftAddressSpaceCap();
    if (!read)
        std::fprintf(stderr, "not read\n");
    else
        std::fprintf(stderr, gil::equal_pixels(gil::const_view(pixels), gil::const_view(expected))
                                 ? "the same pixels\n"
                                 : "other pixels\n");
    std::_Exit(0);
}

} // namespace

// A project's pictures are inflated in bands side by side, each helper with a stack and a band in the making.
// Where the room beside the picture holds the stacks of some helpers but not their bands, those helpers leave
// their bands to the others and the caller, and the pixels are those that the caller alone reads.
TEST(CodecMemory, AReadingSharedOutOnManyProcessorsEndsWhereTheRoomHoldsOneBandAtATime)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const harness::OneArenaInFreshChildren arena;
    const harness::FreedRoomComesBackInFreshChildren freedRoom;
    // As on a machine of sixteen processors, whatever this one has.
    constexpr int helpers = 16;
    // Bands of a megabyte that packing hardly shrinks, as a photograph's are: room for one, not for four.
    constexpr int bandRows = 64;
    constexpr rlim_t oneBand = rlim_t(3) << 20;
    auto shallow = noisyOfSize<gil::bgra8_image_t>(4096, 12 * bandRows);
    auto deep = noisyOfSize<gil::bgra16_image_t>(2048, 12 * bandRows);
    const auto packed = [&](const auto& view) {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        writePng(buffer, view, PngPacking::Quick, {}, {bandRows, 0, true});
        return buffer.data();
    };
    const QByteArray shallowPng = packed(gil::view(shallow));
    const QByteArray deepPng = packed(gil::view(deep));
#if defined(__SANITIZE_ADDRESS__)
    const std::string answers =
        "^(the same pixels|no room)\n$|AddressSanitizer failed to allocate|ERROR: Failed to mmap";
    const auto answered = [](int status) { return WIFEXITED(status) && WEXITSTATUS(status) <= 1; };
#else
    const std::string answers = "^the same pixels\n$";
    const auto answered = testing::ExitedWithCode(0);
#endif
    const struct {
        const char* name;
        std::function<void(rlim_t)> read;
    } reads[] = {
        {"a project's picture at 8 bits",
         [&](rlim_t room) { readWithin(room, helpers, shallowPng, shallow); }},
        {"a project's picture at 16 bits", [&](rlim_t room) { readWithin(room, helpers, deepPng, deep); }},
    };
    for (const auto& [name, read] : reads) {
        SCOPED_TRACE(name);
        // Room for so many helpers' stacks, and one band beside them.
        for (const int stacks : {0, 4, 8, helpers}) {
            SCOPED_TRACE(testing::Message() << "room for " << stacks << " stacks");
            EXPECT_EXIT(read(rlim_t(stacks) * defaultStackRoom() + oneBand), answered, answers);
        }
    }
}
