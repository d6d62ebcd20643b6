// libtiff and its codecs take their memory from the system, where the tests cannot make it fail one
// allocation at a time; an address space that the codec does not fit in shows what it tells.

#include "app/harness/Processes.h"
#include "image/ImageError.h"
#include "image/TiffCodec.h"

#include <QBuffer>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <tiffio.h>

#include <cstdio>
#include <functional>

namespace {

/// The encoder of LZMA at libtiff's level needs about 90 MiB, its decoder about 9 MiB; the rest of a small
/// picture's work a few hundred KiB.
constexpr rlim_t writingAllowance = rlim_t(24) << 20;
constexpr rlim_t readingAllowance = rlim_t(3) << 20;

gil::bgra8_image_t patterned()
{
    gil::bgra8_image_t image(64, 48);
    const auto view = gil::view(image);
    for (int y = 0; y < view.height(); ++y) {
        for (int x = 0; x < view.width(); ++x) {
            for (int channel = 0; channel < 4; ++channel)
                view(x, y)[channel] = quint8((x * 7 + y * 13 + channel * 29) * 97);
        }
    }
    return image;
}

QByteArray tiffOf(gil::bgra8_image_t& image, TiffPacking packing)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    writeTiff(buffer, gil::view(image), 1, packing);
    return buffer.data();
}

/// For a child process: runs `work` with an address space that may grow by `allowance` only, tells on
/// standard error how it ended, and exits.
[[noreturn]] void runWithLittleMemory(rlim_t allowance, const std::function<void()>& work)
{
    harness::capAddressSpace(allowance);
    const char* ending = "done";
    try {
        work();
    } catch (const std::bad_alloc&) {
        ending = "out of memory";
    } catch (const ImageError& error) {
        std::fprintf(stderr, "image error: %s\n", error.what());
        std::_Exit(1);
    }
    std::fprintf(stderr, "%s\n", ending);
    std::fflush(stderr);
    std::_Exit(0);
}

} // namespace

TEST(TiffMemory, ACodecThatFindsNoRoomIsLackOfMemoryAndNoDamagedTiff)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    gil::bgra8_image_t image = patterned();
    const QByteArray plain = tiffOf(image, {});
    const QByteArray lzma = tiffOf(image, {COMPRESSION_LZMA, PREDICTOR_HORIZONTAL});
    ASSERT_NE(plain, lzma);
    const auto writing = [&](TiffPacking packing) {
        return [&image, packing] {
            QBuffer buffer;
            buffer.open(QIODevice::WriteOnly);
            buffer.buffer().reserve(1 << 16);
            writeTiff(buffer, gil::view(image), 1, packing);
        };
    };
    const auto reading = [&](const QByteArray& bytes) {
        return [&bytes] {
            QBuffer file;
            file.setData(bytes);
            file.open(QIODevice::ReadOnly);
            gil::bgra8_image_t pixels(64, 48);
            TiffReader reader(file);
            reader.read8(gil::view(pixels));
        };
    };
    // The same room holds the plain file's work.
    EXPECT_EXIT(runWithLittleMemory(writingAllowance, writing({})), testing::ExitedWithCode(0), "^done\n$");
    EXPECT_EXIT(runWithLittleMemory(writingAllowance, writing({COMPRESSION_LZMA, PREDICTOR_HORIZONTAL})),
                testing::ExitedWithCode(0), "^out of memory\n$");
    EXPECT_EXIT(runWithLittleMemory(readingAllowance, reading(plain)), testing::ExitedWithCode(0),
                "^done\n$");
    EXPECT_EXIT(runWithLittleMemory(readingAllowance, reading(lzma)), testing::ExitedWithCode(0),
                "^out of memory\n$");
}

// The library says that it failed to allocate a directory of no entries, or of more than it can count; the
// file is damaged, and memory is there.
TEST(TiffMemory, ADirectoryThatClaimsNoEntriesOrTooManyIsDamagedNotLackOfMemory)
{
    const QByteArray header("II*\0\x08\0\0\0", 8);
    for (const QByteArray& entries : {QByteArray(2, '\0'), QByteArray("\xff\xff", 2)}) {
        QBuffer file;
        file.setData(header + entries + QByteArray(4, '\0'));
        file.open(QIODevice::ReadOnly);
        EXPECT_THROW(TiffReader{file}, ImageError) << entries.toHex().constData();
    }
}
