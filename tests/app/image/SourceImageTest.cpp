/*
 * Checks how OvSourceImage takes in, converts, shares and reduces pictures, along with the
 * engine's image descriptors, the unpacking of masks and the digests. An image has master pixels,
 * which may be 16 bits deep, an 8-bit proxy for display that image() returns, and a working copy
 * reduced by the model's divisor. Writing to the master does not update the proxy, and changing
 * the divisor does not update the working copy: the tests tell the image of each. Expected values
 * are mostly worked out by hand or by a plain loop over the pixels.
 */
#include "DeepPicture.h"
#include "app/harness/Files.h"
#include "image/Digests.h"
#include "image/NamedImage.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The tests never hand this model to an image; installing itself on construction is the only link.
// It is therefore created before the images that are to see its divisor and statuses.
struct Model : ImageModel {
    Model() { install(this); }
    int resolution() const override { return divisor; }
    QImage statusImage() const override { return statuses; }
    void announceCutout() override { ++announcements; }

    int divisor = 1;
    QImage statuses;
    int announcements = 0;
};

// The last part of the address, picture.png, is what an image made from this reports as its
// filename.
NamedImage filled(int width, int height, QRgb colour)
{
    QImage picture(width, height, QImage::Format_ARGB32);
    picture.fill(colour);
    return NamedImage(picture, QUrl("http://example.com/a/picture.png"));
}

// On the host's scale 32768 is full, and channels run blue, green, red, alpha. For 8 bits, 128 *
// 255 >> 15 is 0, 129 gives 1 and 32767 gives 254, since the rest is cut off; 40000 is clamped to
// 32768 and gives 255.
TEST(SourceImage, HostScaleTruncatesAndIsClamped)
{
    const HostRow host({{128, 129, 32767, 32768}, {16384, 1, 40000, 65535}});
    EXPECT_EQ(host.image.masterView().data, host.pixels.data());
    EXPECT_EQ(host.image.image().pixel(0, 0), qRgba(254, 1, 0, 255));
    EXPECT_EQ(host.image.image().pixel(1, 0), qRgba(255, 0, 127, 255));

    const OvSourceImage normal(host.image, PxPixelColour16);
    // 16384 * 65535 >> 15 is 32767, cut from 32767.5, and 1 stays 1.
    EXPECT_EQ(deepPixels(normal)[1], (Pixel16{32767, 1, 65535, 65535}));
    EXPECT_FALSE(OvSourceImage(normal, PxPixelColour15).isValid());
    EXPECT_FALSE(OvSourceImage(normal, PxPixelColour8).isValid());
}

TEST(SourceImage, NormalScaleRoundsAndTheProxyFollowsOnlyWhenTold)
{
    OvSourceImage image(HostRow({{}, {}}).image, PxPixelColour16);
    // The address and the shared QImage are kept to show that the proxy is later rewritten in
    // place: a detached copy would change the address and leave the holder with old pixels.
    const uchar* proxy = image.image().constBits();
    const QImage heldByTheCanvas = image.image();
    // Asking for the pixmap before the change lets the later check catch one that was kept and not
    // renewed.
    EXPECT_EQ(image.pixmap().toImage().pixel(1, 0), 0u);

    auto* master = static_cast<Pixel16*>(image.masterView().data);
    // Rounded by (channel + 128) / 257, 128 gives 0 and 129 gives 1, while 385 gives 1 and 386
    // gives 2. These are the values on either side of a step.
    master[0] = {128, 129, 385, 386};
    master[1] = {65535, 65535, 65535, 65535};
    EXPECT_EQ(image.image().pixel(0, 0), 0u);

    // The area reaches past the picture above, below and to the right and has to be clipped. It
    // starts at column 1, so pixel 0 keeps its old proxy value.
    image.markMasterChanged(QRect(1, -1, 5, 5));
    EXPECT_EQ(image.image().pixel(0, 0), 0u);
    EXPECT_EQ(image.image().pixel(1, 0), qRgb(255, 255, 255));

    image.markMasterChanged();
    EXPECT_EQ(image.image().pixel(0, 0), qRgba(1, 1, 0, 2));
    EXPECT_EQ(image.pixmap().toImage().pixel(1, 0), qRgb(255, 255, 255));
    EXPECT_EQ(image.image().constBits(), proxy);
    EXPECT_EQ(heldByTheCanvas, image.image());
}

// Large enough to be converted in bands; each pixel as the scales say.
TEST(SourceImage, ALargeDeepPictureConvertsAsPixelByPixel)
{
    constexpr int side = 1500;
    std::vector<Pixel16> pixels(std::size_t(side) * side);
    quint32 seed = 7;
    // The seed wraps at 32 bits by design, and the upper half is used because the low bits of such
    // a generator repeat after short periods.
    for (Pixel16& pixel : pixels)
        for (quint16& channel : pixel)
            channel = quint16((seed = seed * 1664525 + 1013904223) >> 16);
    const OvSourceImage host(gil::interleaved_view(side, side,
                                                   reinterpret_cast<gil::bgra16_pixel_t*>(pixels.data()),
                                                   side * sizeof(Pixel16)),
                             "host");
    const auto ps = [](quint32 channel) { return std::min(channel, 32768u) * 255 >> 15; };
    // The largest product, 32768 * 65535, is 2147450880 and still fits the 32 unsigned bits.
    const auto psToNormal = [](quint32 channel) { return std::min(channel, 32768u) * 65535 >> 15; };
    const auto normal = [](quint32 channel) { return (channel + 128) / 257; };
    // Compares the proxy with the deep pixels scaled one by one, and expects 0 outside the area.
    // It stops at the first wrong pixel and names it, rather than report up to 2250000 of them.
    const auto proxyIs = [](const QImage& proxy, const std::vector<Pixel16>& from, auto scale, QRect area) {
        for (int y = 0; y < proxy.height(); ++y) {
            for (int x = 0; x < proxy.width(); ++x) {
                const Pixel16& pixel = from[std::size_t(y) * proxy.width() + x];
                const QRgb expected = area.contains(x, y) ? qRgba(int(scale(pixel[2])), int(scale(pixel[1])),
                                                                  int(scale(pixel[0])), int(scale(pixel[3])))
                                                          : 0u;
                if (proxy.pixel(x, y) != expected)
                    return testing::AssertionFailure() << "pixel " << x << ',' << y;
            }
        }
        return testing::AssertionSuccess();
    };
    EXPECT_TRUE(proxyIs(host.image(), pixels, ps, host.rect()));

    OvSourceImage deep(host, PxPixelColour16);
    std::vector<Pixel16> converted = deepPixels(deep);
    // The loop below indexes both vectors alike, so a wrong size has to end the test here.
    ASSERT_EQ(converted.size(), pixels.size());
    for (std::size_t at = 0; at < pixels.size(); ++at)
        for (std::size_t channel = 0; channel < 4; ++channel)
            ASSERT_EQ(converted[at][channel], psToNormal(pixels[at][channel])) << "pixel " << at;
    EXPECT_TRUE(proxyIs(deep.image(), converted, normal, deep.rect()));

    // Only the area said to have changed follows.
    auto* master = static_cast<Pixel16*>(deep.masterView().data);
    // The whole master is cleared, yet only part of it is reported. Filling it in one run relies
    // on rows without padding.
    std::fill_n(master, converted.size(), Pixel16{});
    // Covers columns 3 to 1492 and rows 7 to 1456, which leaves a strip on each of the four sides
    // where the proxy must keep the old values.
    const QRect changed(3, 7, 1490, 1450);
    deep.markMasterChanged(changed);
    std::vector<Pixel16> expected(converted.size());
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            if (!changed.contains(x, y))
                expected[std::size_t(y) * side + x] = converted[std::size_t(y) * side + x];
    EXPECT_TRUE(proxyIs(deep.image(), expected, normal, deep.rect()));
}

TEST(SourceImage, ReceivedPicturesOfAnyFormatBecomeStraightArgb)
{
    // Opaque red is exact in all three formats, so the pictures can be compared for equality after
    // the conversion.
    for (const auto format :
         {QImage::Format_Indexed8, QImage::Format_ARGB32_Premultiplied, QImage::Format_RGBA64}) {
        const OvSourceImage image(NamedImage(filled(3, 2, qRgba(255, 0, 0, 255)).convertToFormat(format)));
        EXPECT_EQ(image.image(), filled(3, 2, qRgba(255, 0, 0, 255))) << format;
        EXPECT_EQ(image.image().format(), QImage::Format_ARGB32);
    }
    EXPECT_EQ(OvSourceImage(filled(1, 1, 0)).filename(), "picture.png");

    // The braces matter: with parentheses this line would declare a function. A null picture gives
    // an invalid image that can still be copied and asked for its fingerprint and view.
    const OvSourceImage null{NamedImage()};
    EXPECT_FALSE(null.isValid());
    EXPECT_FALSE(OvSourceImage(null).isValid());
    EXPECT_EQ(null.fingerprint(), 0);
    EXPECT_EQ(null.sampledView().data, nullptr);
}

TEST(SourceImage, PaddedRowsOfAHostAreHonoured)
{
    // Each row has two pixels and one of padding, 12 bytes in all. Were rows taken to be 8 bytes
    // long, pixel (0, 1) would read 0xDEAD instead of 3.
    std::array<QRgb, 6> buffer{1, 2, 0xDEAD, 3, 4, 0xDEAD};
    const OvSourceImage image(
        gil::interleaved_view(2, 2, reinterpret_cast<gil::bgra8_pixel_t*>(buffer.data()), 12), "host");
    EXPECT_EQ(image.sampledView().rowBytes, 12);
    EXPECT_EQ(OvSourceImage(image).image().pixel(0, 1), 3u);
}

TEST(SourceImage, CopiesOwnTheirPixelsAndSharersDoNot)
{
    const NamedImage picture(harness::noisePicture(8, 3));
    const OvSourceImage source(picture);
    OvSourceImage copy(source);
    const OvSourceImage sharer(copy, true);
    void* const master = copy.masterView().data;
    EXPECT_NE(source.masterView().data, picture.constBits());
    EXPECT_NE(master, source.masterView().data);
    EXPECT_EQ(sharer.masterView().data, master);

    *static_cast<QRgb*>(master) = 7;
    // 3 x 8 has as many pixels as 8 x 3, so comparing the amount of data alone would not notice
    // the difference.
    copy.copyPixels(OvSourceImage(filled(3, 8, 0)));
    EXPECT_EQ(sharer.image().pixel(0, 0), 7u) << "another size copies nothing";

    // With equal sizes the pixels are overwritten in place. The master keeps its address, and so
    // the sharer sees the new picture.
    copy.copyPixels(source);
    EXPECT_EQ(copy.masterView().data, master);
    EXPECT_EQ(sharer.image(), picture);
}

TEST(SourceImage, FingerprintCoversTheSizeAndTheStartOfTheFirstRow)
{
    QImage picture = harness::noisePicture(8, 3);
    const auto fingerprint = [&] { return OvSourceImage(NamedImage(picture)).fingerprint(); };
    // The first 8 bytes are two pixels of 4 bytes. Changing pixel 2, which starts at byte 8,
    // leaves the fingerprint as it was; changing pixel 1 does not.
    const quint16 expected = 8 ^ 3 ^ qChecksum(QByteArrayView(picture.constBits(), 8));
    picture.setPixel(2, 0, 0);
    EXPECT_EQ(fingerprint(), expected);
    picture.setPixel(1, 0, 0);
    EXPECT_NE(fingerprint(), expected);
}

TEST(WorkingCopy, IsRoundedUpAndKeptUntilUpdated)
{
    Model model;
    const OvSourceImage image(filled(1001, 667, qRgb(9, 8, 7)));
    // With a divisor of 1 there is no reduced copy: the working view is the master itself.
    EXPECT_EQ(image.sampledView().data, image.masterView().data);

    for (const auto& [divisor, size] : {std::pair(2, QSize(501, 334)), {4, {251, 167}}, {8, {126, 84}}}) {
        model.divisor = divisor;
        // The new divisor alone changes nothing; the size follows with updateSampledImage. Sizes
        // are rounded up, so 1001 x 667 halved is 501 x 334, and the cut-off blocks at the edges
        // must still have the full colour.
        EXPECT_NE(image.sampledImage().size(), size);
        image.updateSampledImage();
        EXPECT_EQ(image.sampledImage(), filled(size.width(), size.height(), qRgb(9, 8, 7)));
        EXPECT_EQ(image.sampledPixmap().size(), size);
    }
}

TEST(WorkingCopy, IsFilledEvenWhenThePictureIsSmallerThanABlock)
{
    Model model;
    model.divisor = 8;
    for (int side = 1; side <= 20; ++side) {
        const QRgb colour = qRgb(side, 2, 3);
        // Rounds up: sides 1 to 8 give 1, 9 gives 2 and 20 gives 3. The divisor is set before
        // these images are made, so they need no update.
        const int reduced = (side + 7) / 8;
        EXPECT_EQ(OvSourceImage(filled(side, side, colour)).sampledImage(), filled(reduced, reduced, colour))
            << side;
        EXPECT_EQ(OvSourceImage(filled(side, 1, colour)).sampledImage(), filled(reduced, 1, colour)) << side;
    }
}

TEST(SourceImage, OpaquePixmapIsCroppedToWhatShows)
{
    NamedImage picture = filled(10, 10, qRgba(1, 2, 3, 0));
    QPoint corner(-1, -1);
    EXPECT_TRUE(OvSourceImage(picture).opaquePixmap(&corner).isNull());
    EXPECT_EQ(corner, QPoint(-1, -1));

    // An alpha of 1 already counts as showing. The two pixels span columns 5 to 9 and rows 4 to 7,
    // hence 5 x 4 with its corner at (5, 4), a point where neither of them lies.
    picture.setPixel(5, 7, qRgba(0, 0, 0, 1));
    picture.setPixel(9, 4, qRgba(0, 0, 0, 255));
    EXPECT_EQ(OvSourceImage(picture).opaquePixmap(&corner).size(), QSize(5, 4));
    EXPECT_EQ(corner, QPoint(5, 4));
}

TEST(SourceImage, MasksBecomeAlphaBlockByBlock)
{
    Model model;
    model.divisor = 2;
    // Five statuses are used, but QImage expects rows padded to 4 bytes, so the row takes 8.
    // QImage borrows the array without copying it, so it has to outlive the use of the mask.
    const uchar statuses[8] = {PxStForeground, PxStBackground, PxStUnassigned, PxStOutside, PxStComplex};
    model.statuses = QImage(statuses, 5, 1, QImage::Format_Indexed8);
    OvSourceImage image(filled(9, 1, qRgba(1, 2, 3, 77)));
    image.maskToAlpha();

    int x = 0;
    // Each status covers two columns, except the last, which has only the ninth. Outside keeps the
    // alpha of 77 that was there, and the colours stay as they were.
    for (const int alpha : {255, 255, 0, 0, 50, 50, 77, 77, 128})
        EXPECT_EQ(image.image().pixel(x++, 0), qRgba(1, 2, 3, alpha));
    EXPECT_EQ(model.announcements, 1);
}

TEST(SourceImage, DumpListsEveryPixel)
{
    const QTemporaryDir folder;
    OvSourceImage image(filled(1, 2, qRgba(1, 2, 3, 4)));
    // The name is a full path without an ending; the dump goes beside it with .txt added.
    image.setFilename(folder.filePath("dump"));
    image.dumpPixels();
    EXPECT_EQ(harness::contentsOf(folder.filePath("dump.txt")),
              "W: 1, H: 2\n(0,\t0)\t1 R\t2 G\t3 B\t4 A\n(0,\t1)\t1 R\t2 G\t3 B\t4 A\n");
}

TEST(ImageDescriptors, DescribeWithoutCopyingUnlessTheEngineWillWrite)
{
    QImage mask(30, 20, QImage::Format_Indexed8);
    mask.fill(5);
    mask.setOffset({10, 40});
    // This second reference makes the mask shared, so a writable view has to detach it first.
    // Otherwise the engine would write into this copy too.
    const QImage shared = mask;

    const PxSelection selection = rawImageView(mask);
    EXPECT_EQ(QRect(selection.x, selection.y, selection.width, selection.height), QRect(10, 40, 30, 20));
    // 30 bytes a row are padded to 32, as QImage aligns rows to 4 bytes.
    EXPECT_EQ(selection.rowBytes, 32);
    EXPECT_EQ(selection.data, shared.constBits());
    EXPECT_NE(pxImageViewWritable(mask).data, shared.constBits());
    EXPECT_EQ(pxImageView(QImage(2, 2, QImage::Format_RGB16)).data, nullptr);

    const PxImage clone = clonePxImage(pxImageView(mask));
    // The clone's pixels belong to the one who asked for it, and are released here as an array.
    const std::unique_ptr<uchar[]> owner(static_cast<uchar*>(clone.data));
    mask.fill(0);
    EXPECT_EQ(qImageFromPxImage(clone).constScanLine(19)[29], 5);
}

// Large enough for the bands; the small area takes the toolkit's own way.
TEST(ImageDescriptors, AMaskOfBitsUnpacksAsTheToolkitConvertsIt)
{
    for (const QImage::Format format : {QImage::Format_Mono, QImage::Format_MonoLSB}) {
        QImage bits(2100, 1100, format);
        bits.setColor(0, qRgb(10, 20, 30));
        bits.setColor(1, qRgb(200, 150, 100));
        bits.setOffset({7, 9});
        const QImage noise = harness::noisePicture(bits.width(), bits.height());
        for (int y = 0; y < bits.height(); ++y)
            for (int x = 0; x < bits.width(); ++x)
                bits.setPixel(x, y, qRed(noise.pixel(x, y)) & 1);

        // Areas that start at column 3, 5 or 13 begin in the middle of a byte, so the bits have to
        // be shifted; the third also ends exactly at the right and bottom edges.
        for (const QRect area :
             {bits.rect(), QRect(3, 5, 2090, 1010), QRect(13, 1, 2087, 1099), QRect(5, 5, 9, 3)}) {
            SCOPED_TRACE(testing::Message() << "format " << format << ", area " << area.x() << ',' << area.y()
                                            << ' ' << area.width() << 'x' << area.height());
            const QImage expected = bits.copy(area).convertToFormat(QImage::Format_Indexed8);
            const QImage unpacked = unpackedMask(bits, area);
            EXPECT_EQ(unpacked, expected);
            // Comparing images does not look at the offset, so it is checked on its own.
            EXPECT_EQ(unpacked.offset(), expected.offset());
        }
    }
    EXPECT_TRUE(unpackedMask(QImage(), QRect(0, 0, 5, 5)).isNull());
}

TEST(Digests, CoverTheWholeContent)
{
    constexpr auto md5 = QCryptographicHash::Md5;
    // This is the MD5 of no bytes at all, so a null image counts as empty content.
    EXPECT_EQ(hashOfImage({}, md5).toHex(), "d41d8cd98f00b204e9800998ecf8427e");
    // Strings are hashed as UTF-8, in which the accented letter is the two bytes C3 A9.
    EXPECT_EQ(hashOfString(u"a\u00e9"_qs, md5), hashOfBytes("a\xC3\xA9", md5));

    QImage picture = harness::noisePicture(3, 3);
    const QByteArray before = hashOfPixmap(QPixmap::fromImage(picture), md5);
    // The last pixel of the last row is changed, which a digest that stopped early would miss.
    picture.setPixel(2, 2, qRgb(0, 0, 0));
    EXPECT_NE(hashOfPixmap(QPixmap::fromImage(picture), md5), before);
}

} // namespace
