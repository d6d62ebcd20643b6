/*
 * Checks the Gaussian blur, the mask mix, smooth scaling and the effects widget against values
 * worked out by hand or by a slow reference. Blur tests pass seeded noise or flat colours through
 * `blurred()`, or run a processor thread to its end before reading the target. Some repeat the
 * blur with threads or file descriptors withheld and expect the same picture. The widget tests
 * render with `grab()`, which paints at once, and then read pixels, the matrix or the drawers'
 * record.
 */
#include "image/effects/Effects.h"
#include "app/files/OddFiles.h"
#include "app/harness/Files.h"
#include "app/harness/Processes.h"
#include "image/effects/SmoothScaling.h"
#include "image/processors/GaussianBlur.h"
#include "image/processors/ProcessorGauss.h"
#include "image/processors/ProcessorMix.h"
#include "support/ThreadStart.h"

#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <sys/stat.h>

namespace {

using WholeGauss = tarvik::ProcessorGauss<true, true, true, true>;

QImage filled(QSize size, QRgb colour)
{
    // Not premultiplied, so a colour with an alpha below 255 keeps its bytes exactly as given.
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

QImage blurred(const QImage& source, double scale)
{
    // Starts null: the blur has to give it its size and format.
    QImage target;
    gaussianBlur(source, target, scale);
    return target;
}

// Takes a temporary, which lives until the call's full expression ends. The wait is needed because
// a QThread must not be destroyed while it runs, and because callers read the target next.
void runToEnd(QThread&& thread)
{
    thread.start();
    thread.wait();
}

/// The weighted mean of the green around a pixel, over the part of the window that is inside the image.
double slowBlurAt(const QImage& image, int x, int y, double sigma)
{
    // At scale 0.25 sigma is 0.637, so the window reaches ceil(1.91) = 2 pixels each way.
    const int radius = int(std::ceil(3 * sigma));
    double sum = 0;
    double weights = 0;
    for (int dy = -radius; dy <= radius; ++dy) {
        for (int dx = -radius; dx <= radius; ++dx) {
            if (!image.valid(x + dx, y + dy))
                continue;
            // The divisor 8 * sigma² makes the curve's standard deviation 2 * sigma, so the window
            // stops at about one and a half deviations.
            const double weight = std::exp(-(dx * dx + dy * dy) / (8 * sigma * sigma));
            sum += weight * qGreen(image.pixel(x + dx, y + dy));
            weights += weight;
        }
    }
    // Dividing by the weights actually used keeps the borders from darkening.
    return sum / weights;
}

TEST(Blur, AgreesWithTheSlowWayUpToTheBorders)
{
    // The sides differ, so that a mix-up of width and height shows.
    const QImage noise = harness::noisePicture(23, 17);
    for (const double scale : {0.5, 0.25, 0.1}) {
        const QImage fast = blurred(noise, scale);
        for (int y = 0; y < noise.height(); ++y) {
            for (int x = 0; x < noise.width(); ++x) {
                const double slow = slowBlurAt(noise, x, y, 1 / (2 * std::numbers::pi * scale));
                // The fast way rounds down: a slow mean of 99.7 admits 98.699 to 99.701, which
                // only 99 meets. The extra 0.001 allows for floating-point error.
                ASSERT_NEAR(qGreen(fast.pixel(x, y)), slow - 0.5, 0.501) << scale << ' ' << x << ' ' << y;
            }
        }
    }
}

TEST(Blur, WithoutAThreadToSpareBlursAlike)
{
    const QImage noise = harness::noisePicture(23, 17);
    const QImage expected = blurred(noise, 0.25);
    // Without this, a blur that merely copied its source would pass the comparison below.
    ASSERT_FALSE(expected == noise.convertToFormat(QImage::Format_ARGB32));
    const ScopedThreadRefusal noThreads;
    EXPECT_TRUE(blurred(noise, 0.25) == expected);
}

// The blur's thread runs no event loop, but was started with the toolkit's dispatcher, which opens a file on
// the new thread after the check that one may be opened: where another took the last one in between, the run
// ended with a signal.
TEST(Blur, StartsWhereTheLastFileWentAfterTheCheck)
{
    if (harness::sanitizersWatch)
        GTEST_SKIP() << "the sanitizers need files of their own to open";
    // This style runs the test afresh in a new process, so the pictures above are computed again
    // there, before descriptors become scarce.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const QImage noise = harness::noisePicture(23, 17);
    const QImage expected = blurred(noise, 0.25);
    const auto blur = [&] {
        harness::leaveDescriptorsFree(64);
        QImage target;
        {
            // The scope ends before the result is printed, so the shortage covers the blur alone.
            const ScopedFilesTakenAfterCheck lastFileGone;
            target = blurred(noise, 0.25);
        }
        std::fprintf(stderr, "blurred alike %d\n", int(target == expected));
        // Leaves without running destructors or exit handlers, so that the printed line stays the
        // last output, as the pattern demands.
        std::_Exit(0);
    };
    EXPECT_EXIT(blur(), testing::ExitedWithCode(0), "(^|\n)blurred alike 1\n$");
}

TEST(Blur, WhatCannotBeBlurredIsCopied)
{
    const QImage noise = harness::noisePicture(8, 8);
    for (const double scale : {1.0, 2.0, 0.0, -1.0, std::nan(""), 0.05})
        EXPECT_EQ(blurred(noise, scale), noise) << scale;
    EXPECT_EQ(blurred(noise.copy(0, 0, 1, 1), 0.5), noise.copy(0, 0, 1, 1));
    // Only the size is checked for so extreme a scale, not the pixels.
    EXPECT_EQ(blurred(noise, 1e-300).size(), noise.size());

    // An empty source must leave an existing target as it was.
    QImage target = noise;
    gaussianBlur({}, target, 0.5);
    EXPECT_EQ(target, noise);
}

TEST(Blur, WhiteStaysWhiteWhereTheBorderCorrectionsOverlap)
{
    // The window reaches 2 pixels each way, so around the middle of a 3 x 3 image it passes both
    // opposite borders at once. Some loss is tolerated, down to 240.
    const QImage result = blurred(filled({3, 3}, 0xFFFFFFFF), 0.25);
    for (int i = 0; i < 9; ++i)
        EXPECT_GE(qRed(result.pixel(i % 3, i / 3)), 240) << i;
}

TEST(Blur, ThePartialFormsLeaveTheOtherBytesAndFadeAtTheBorders)
{
    const QImage source = filled({9, 9}, qRgba(200, 200, 200, 200));
    // The same sigma as scale 0.5 gives, with a window of one pixel each way. A neighbour weighs
    // exp(-π²/8) = 0.291 against 1, a share of 0.184. At the left border that share is lost and
    // not made up for: 200 * 0.816 = 163.
    const float sigma = std::numbers::inv_pi_v<float>;
    QImage colour, alpha;
    runToEnd(tarvik::ProcessorGauss<true, true, true, false>(&colour, &source, sigma));
    runToEnd(tarvik::ProcessorGauss<false, false, false, true>(&alpha, &source, sigma));
    EXPECT_EQ(colour.pixel(0, 4), qRgba(163, 163, 163, 200));
    EXPECT_EQ(alpha.pixel(0, 4), qRgba(200, 200, 200, 163));
}

TEST(Blur, AnAbortEndsTheThreadAndLeavesTheTarget)
{
    struct Receiver : tarvik::ThreadFinishedHandler {
        void handle() override { handled = true; }
        bool handled = false;
    };
    const QImage source = harness::noisePicture(40, 40);
    const QImage before = filled(source.size(), 0);
    QImage target = before;
    WholeGauss blur(&target, &source, 2);
    auto* receiver = new Receiver;
    blur.setReceiver(receiver);
    // Set before the start, so the thread finds the abort already there; the receiver must still
    // be told.
    blur.abort();
    blur.start();
    blur.wait();
    // Keeps processing events while it waits, so a notice posted to this thread can still arrive
    // after the blur has ended.
    EXPECT_TRUE(QTest::qWaitFor([&] { return receiver->handled; }));
    EXPECT_EQ(target, before);

    // In the middle of the passes it is noticed within a row.
    int polls = 0;
    // The answer first turns true at the 101st poll, and at most three more may follow. The target
    // must stay untouched even though passes have already run.
    tarvik::blurBytes(target, source, 2, {true, true, true, true}, [&] { return ++polls > 100; });
    EXPECT_LT(polls, 105);
    EXPECT_EQ(target, before);
}

TEST(Mix, TheMasksAlphaWeighsTheSecondImage)
{
    const struct {
        // The second image's weight is alpha / 128, full from 128 up: alpha 32 gives 200 * 32 /
        // 128 = 50. Two whites at alpha 64 give 254, as two halves of 127.5 do when each is cut to
        // 127.
        int alpha, first, second, expected;
    } cases[] = {
        {0, 10, 255, 10}, {64, 255, 255, 254}, {32, 0, 200, 50}, {128, 10, 255, 255}, {255, 10, 77, 77}};
    const auto grey = [](int level) { return filled({3, 2}, qRgba(level, level, level, level)); };
    for (const auto& [alpha, first, second, expected] : cases) {
        const QImage a = grey(first), b = grey(second), mask = filled({3, 2}, qRgba(9, 9, 9, alpha));
        // A level that no case expects, so a result left unwritten fails.
        QImage result = grey(1);
        runToEnd(tarvik::ProcessorMix(&result, &a, &b, &mask));
        EXPECT_EQ(result, grey(expected)) << alpha;
    }
}

TEST(SmoothScaling, BlursOnlyWhenBothSidesShrinkAndRefusesNonsense)
{
    const QImage noise = harness::noisePicture(40, 40);
    const auto scaled = [](const QImage& image, int width, int height) {
        return QPixmap::fromImage(
                   image.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation))
            .toImage();
    };
    // The sides shrink to 0.25 and 0.5, and the blur takes the larger ratio. In the next check the
    // height stays at 40, so nothing is blurred.
    EXPECT_EQ(smoothScaledPixmap(noise, 10, 20).toImage(), scaled(blurred(noise, 0.5), 10, 20));
    EXPECT_EQ(smoothScaledPixmap(noise, 10, 40).toImage(), scaled(noise, 10, 40));

    const QTemporaryDir folder;
    ASSERT_TRUE(noise.save(folder.filePath("a.png")));
    EXPECT_EQ(smoothScaledIcon(folder.filePath("a.png"), 8, 6).availableSizes(), QList{QSize(8, 6)});
    EXPECT_THROW(smoothScaledIcon(folder.filePath("missing.png"), 8, 6), std::exception);
    const QString pipe = folder.filePath("pipe.png");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    // Opening a pipe to read blocks until somebody opens it to write, so it has to be refused
    // without such a wait.
    EXPECT_FALSE(oddfiles::waitsForAWriter(
        pipe, [&] { EXPECT_THROW(smoothScaledIcon(pipe, 8, 6), std::invalid_argument); }));
    EXPECT_THROW(smoothScaledIcon(noise, 0, 6), std::exception);
}

TEST(Effects, TheTrimmedImageIsShownCentredInsideItsMargin)
{
    QImage image = filled({50, 50}, 0);
    QPainter(&image).fillRect(10, 20, 16, 6, Qt::red);
    Effects effects(2);
    effects.setInputImage(image);
    // The red rectangle at 10, 20 of 16 x 6, grown by the margin of 2 on each side.
    EXPECT_EQ(effects.widget()->sceneRect(), QRectF(8, 18, 20, 10));

    effects.widget()->resize(200, 200);
    const QImage shown = effects.widget()->grab().toImage();
    const auto isRed = [&](int x, int y) { return shown.pixelColor(x, y) == Qt::red; };
    // The scale is the smaller of 200 / 20 and 200 / 10, so 10, and the scene's height of 100 is
    // centred with 50 above it. Red then covers x from 20 to 179 and y from 70 to 129.
    EXPECT_TRUE(isRed(20, 70) && isRed(179, 129));
    EXPECT_FALSE(isRed(19, 70) || isRed(20, 69) || isRed(180, 129) || isRed(179, 130));
}

TEST(Effects, AnEmptySceneIsNotScaled)
{
    Effects effects(0);
    effects.setInputImage(filled({5, 5}, 0));
    // A wholly transparent image trims to nothing, and a scale fitted to a scene without size
    // would divide by zero.
    EXPECT_TRUE(effects.input().image().isNull());
    effects.widget()->grab();
    EXPECT_TRUE(effects.widget()->matrix().isIdentity());
}

TEST(Effects, FiltersFollowTheImageAndDrawLayerByLayer)
{
    // Static because the member functions of a local class cannot use the test's automatic
    // variables.
    static QList<int> drawn;
    drawn.clear(); // from an earlier run of this test, as under --gtest_repeat
    struct Drawer : IDrawer {
        using IDrawer::IDrawer;
        void draw(ImageWidget*, QPaintEvent*) override { drawn << layer(); }
    } drawers[] = {Drawer(4), Drawer(5), Drawer(0), Drawer(-1), Drawer(3)};
    struct Filter : ImageFilter {
        void process() override { ++runs; }
        int runs = 0;
    } filter;
    for (Drawer& drawer : drawers)
        filter.addDrawer(&drawer);

    // Declared after the filter and drawers, so it is destroyed before the objects whose addresses
    // it was given.
    Effects effects(0);
    effects.addFilterGroup({&filter});
    connectFilter(&effects.input(), &filter);
    effects.setInputImage(filled({5, 5}, 0xFF000000));
    effects.widget()->grab();
    EXPECT_EQ(filter.runs, 1);
    // Layers are drawn in ascending order, whatever the order of adding, and -1 and 5 are left
    // out.
    EXPECT_EQ(drawn, (QList{0, 3, 4}));
}

TEST(Effects, APressArrivesInSceneCoordinates)
{
    struct Widget : ImageWidget {
        using ImageWidget::ImageWidget;
        void scenePressEvent(QMouseEvent*, const QPointF& scenePos) override { pressed = scenePos; }
        QPointF pressed;
    } widget({10, 20, 20, 10});
    widget.resize(200, 200);
    widget.show();
    QTest::mousePress(&widget, Qt::LeftButton, {}, {50, 60});
    // At scale 10 with 50 pixels above the scene, x is 10 + 50 / 10 = 15 and y is 20 + (60 - 50) /
    // 10 = 21.
    EXPECT_EQ(widget.pressed, QPointF(15, 21));
}

} // namespace
