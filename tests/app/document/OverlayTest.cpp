/*
 * Checks the conversion between colour spaces, and then the overlay that shows an open document's
 * pixel statuses. The overlay tests write status bytes straight into the engine's image and call
 * refreshFromEngine, since the overlay shows its own snapshot and not the engine's memory.
 * Highlights are asked for with highlightChanged and usually found on another thread, so a test
 * waits for the result, or for the repaint that the event loop delivers, before it reads pixels.
 * Where the contents alone cannot tell a copy from a shared buffer, the tests compare buffer
 * addresses. The large pictures and fixed random seeds make the reading in bands repeatable.
 */
#include "app/harness/DocumentFixture.h"
#include "app/harness/Processes.h"
#include "document/commands/PxCmdRedo.h"
#include "document/commands/PxCmdUndo.h"
#include "document/overlay/ColourSpace.h"
#include "support/ThreadStart.h"

#include <QSignalSpy>
#include <QSlider>
#include <QTest>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>

using namespace Nb::colour;

namespace {

TEST(ColourSpace, GivesHueLightnessAndSaturation)
{
    // The second triple is hue, lightness and saturation, each from 0 to 255 and cut off rather
    // than rounded. Green is a third of the way round, 255 / 3 = 85; yellow is a sixth, 42.5, kept
    // as 42; half lightness is 127. Greys have hue and saturation 0. The last case lies just short
    // of a full turn, so its hue is 254 and not a negative number.
    const std::pair<Triple, Triple> cases[] = {
        {{0, 0, 0}, {0, 0, 0}},          {{255, 255, 255}, {0, 255, 0}},   {{128, 128, 128}, {0, 128, 0}},
        {{255, 0, 0}, {0, 127, 255}},    {{0, 255, 0}, {85, 127, 255}},    {{0, 0, 255}, {170, 127, 255}},
        {{255, 255, 0}, {42, 127, 255}}, {{0, 255, 255}, {127, 127, 255}}, {{255, 0, 255}, {212, 127, 255}},
        {{255, 0, 1}, {254, 127, 255}},
    };
    // Taken by value because convert overwrites the triple in place, which the constant table
    // would not allow.
    for (auto [colour, expected] : cases) {
        const QRgb packed = qRgb(colour[0], colour[1], colour[2]);
        EXPECT_EQ((Triple{channelValue(packed, hue), channelValue(packed, lightness),
                          channelValue(packed, saturation)}),
                  expected);
        convert(colour.data(), 255, rgb, hls);
        EXPECT_EQ(colour, expected);
    }
    // The way back loses a little: red 255, 0, 0 becomes 0, 127, 255 and returns as 254, 0, 0,
    // because the lightness was cut from 127.5 to 127.
    EXPECT_EQ(toRgb({0, 127, 255}), (Triple{254, 0, 0}));
    EXPECT_EQ(toRgb({42, 127, 255}), (Triple{254, 251, 0}));
    EXPECT_EQ(channelValue(qRgb(1, 2, 3), blue), 3);
    EXPECT_EQ(channelValue(qRgb(1, 2, 3), nonRgb), 1);
}

/// A 64 x 64 picture, red on the left and blue on the right.
class Overlay : public harness::DocumentFixture {
protected:
    Overlay()
    {
        // Red everywhere first, then blue over columns 32 to 63. That leaves 32 * 64 = 2048 pixels
        // of each colour, the count that the highlight tests expect.
        picture.fill(Qt::red);
        QPainter(&picture).fillRect(32, 0, 32, 64, Qt::blue);
    }

    static WkStatusArray& overlay() { return *model().statusArray(); }

    static constexpr int width = 2053, height = 2100;

    /// Opens a red picture of `width` by `height`.
    void openLarge()
    {
        QImage large(width, height, QImage::Format_ARGB32);
        large.fill(Qt::red);
        open(large);
    }

    /// The engine's status bytes of row `y`, where a command writes them.
    static uchar* rowOf(int y)
    {
        // Rows lie rowBytes apart, which need not equal the width. The product is taken in
        // qsizetype so that a large picture cannot overflow an int. The row is not checked, so `y`
        // must lie within the image.
        const PxImage& engine = *overlay().engineImage();
        return static_cast<uchar*>(engine.data) + qsizetype{y} * engine.rowBytes;
    }

    /// Writes the start of the first row as a command would.
    static void writeStatuses(std::initializer_list<uchar> statuses)
    {
        // The first status goes to pixel (0, 0), the next to (1, 0) and so on. The list must not
        // be longer than the image, and the overlay shows nothing of it until it is refreshed.
        std::ranges::copy(statuses, static_cast<uchar*>(overlay().engineImage()->data));
    }

    // Selects exactly one hue, so `value` must be below channelValueCount. The call may return
    // while the highlight is still being found; read the result through highlightedPixels, which
    // waits for it.
    static void highlightHue(int value, PxPixelStatus statuses = PxStClasses)
    {
        std::vector<bool> selection(channelValueCount);
        selection[value] = true;
        overlay().highlightChanged(selection, hue, statuses);
    }

    /// The engine's status bytes, row after row, as `statusBytes` gives the overlay's.
    static QByteArray engineBytes()
    {
        const PxImage& engine = *overlay().engineImage();
        // The QImage only wraps the engine's memory. bytesOf copies the bytes out while the
        // wrapper lives, so the result keeps its contents when the engine writes again.
        return bytesOf(QImage(static_cast<const uchar*>(engine.data), engine.width, engine.height,
                              engine.rowBytes, QImage::Format_Indexed8));
    }

    // Copies row by row because QImage pads its lines to four bytes: a row of 2053 statuses takes
    // 2056. Without the padding, images with different line lengths can be compared byte for byte.
    static QByteArray bytesOf(const QImage& statuses)
    {
        QByteArray bytes;
        for (int y = 0; y < statuses.height(); ++y)
            bytes.append(reinterpret_cast<const char*>(statuses.constScanLine(y)), statuses.width());
        return bytes;
    }

    static int highlightedPixels()
    {
        overlay().waitForHighlight();
        // With a byte a pixel, each element equal to 1 is one highlighted pixel. The count runs
        // over whole lines, padding included; the 64 pixel wide picture has none.
        const QImage bytes = overlay().highlightImage().convertToFormat(QImage::Format_Indexed8);
        return static_cast<int>(std::count(bytes.constBits(), bytes.constBits() + bytes.sizeInBytes(), 1));
    }

    QImage picture{64, 64, QImage::Format_ARGB32};
};

TEST_F(Overlay, ColoursEachStatusAndFollowsTheOpacity)
{
    struct SliderHost : DocumentHost {
        // A QSlider runs from 0 to 99 by default, so this gives an opacity from 0 to 1.
        double maskOpacity() const override { return slider.value() / 99.0; }
        QAbstractSlider* opacitySlider() const override { return &slider; }
        mutable QSlider slider;
    } sliderHost;
    sliderHost.slider.setValue(99);
    DocumentHost::install(&sliderHost);
    open(picture);
    // One status for each of the first eight pixels. The last three carry further bits: 0x12 is 2
    // with 0x10 and is still green in the overlay, yet grey in the trimap, where only a plain 2 is
    // white and a plain 4 is black.
    writeStatuses({0, 1, 2, 4, 8, 0x12, 0x22, 0xC4});
    overlay().refreshFromEngine();

    const QRgb white = 0xFFFFFFFF, green = 0xFF00FF00, red = 0xFFFF0000, blue = 0xFF0000FF, grey = 0xFF808080;
    const QRgb masks[] = {white, 0, green, red, blue, green, white, red};
    const QRgb trimap[] = {grey, grey, white, 0xFF000000, grey, grey, grey, grey};
    for (int x = 0; x < 8; ++x) {
        EXPECT_EQ(overlay().overlayImage().pixel(x, 0), masks[x]) << x;
        EXPECT_EQ(overlay().trimapImage().pixel(x, 0), trimap[x]) << x;
    }

    // 25 / 99 of 255 is 64.4, hence the alpha of 64. No refresh follows, so moving the slider must
    // by itself be enough to change the colours of both images.
    sliderHost.slider.setValue(25);
    EXPECT_EQ(overlay().overlayImage().pixel(2, 0), qRgba(127, 255, 127, 64));
    EXPECT_EQ(qAlpha(overlay().highlightImage().color(1)), 226);
    // The fixture's host is put back before sliderHost goes out of scope, because install was
    // handed its address. The checks above are all EXPECT, so a failing one does not skip this.
    DocumentHost::install(&host());
}

TEST_F(Overlay, ShowsWhatTheEngineWritesOnlyAfterTheCommand)
{
    open(picture);
    QSignalSpy presence(&overlay(), &WkStatusArray::statusesPresentChanged);
    writeStatuses({PxStForeground});
    // The point (0.9, 0.9) belongs to pixel (0, 0): rounding it would look at (1, 1), which was
    // not written.
    EXPECT_EQ(overlay().statusAt({0.9, 0.9}), PxStUnassigned);

    overlay().refreshFromEngine();
    // The second refresh finds nothing new, so the signal must still have come only once.
    overlay().refreshFromEngine();
    EXPECT_EQ(overlay().statusAt({0.9, 0.9}), PxStForeground);
    EXPECT_EQ(overlay().statusesPresent(), PxStUnassigned | PxStForeground);
    EXPECT_EQ(presence.count(), 1);
    // Cutting -0.5 towards zero would give column 0 and wrongly land inside; 64 is the first
    // column past the edge; 1e30 does not fit an int, so the range has to be checked before any
    // conversion.
    for (const QPointF outside : {QPointF(-0.5, 0), QPointF(64, 0), QPointF(0, 1e30)})
        EXPECT_EQ(overlay().statusAt(outside), PxStOutside);

    model().closeImage();
    EXPECT_EQ(overlay().statusesPresent(), 0);
    EXPECT_TRUE(overlay().statusImage().isNull());
    // The overlay shares the snapshot's pixels, a byte a working pixel: a closed document keeps none.
    EXPECT_TRUE(overlay().overlayImage().isNull());
    EXPECT_EQ(model().statusOverlayImage(), nullptr);
}

TEST_F(Overlay, LoadedStatusesAreWhatIsSavedUntilTheEngineHasThem)
{
    open(picture);
    QImage loaded = overlay().statusImage();
    // QImage shares its pixels until one side writes. The fill therefore gives `loaded` a buffer
    // of its own and leaves the overlay's statuses as they were.
    loaded.fill(PxStBackground);

    // The statuses are handed over while the second opening is under way, so there is a time when
    // the overlay has them and the engine does not.
    startOpening(picture);
    overlay().loadStatusImage(loaded);
    int checks = 0;
    // Declared after `checks` so that it is destroyed first, which drops the connection before the
    // counter that the lambda refers to is gone.
    QObject listener;
    QObject::connect(&overlay(), &WkStatusArray::statusChanged, &listener, [&] {
        EXPECT_EQ(overlay().statusImageToSave().pixelIndex(5, 5), PxStBackground);
        ++checks;
    });
    waitUntilIdle();
    // More than one signal has to come, so that what would be saved is looked at in more than one
    // state of the opening.
    EXPECT_GT(checks, 1);
    EXPECT_EQ(countStatus(PxStBackground), 64 * 64);
}

TEST_F(Overlay, HighlightsTheChosenColoursAmongTheChosenStatuses)
{
    open(picture);
    writeStatuses({PxStForeground, PxStForeground, PxStForeground});
    overlay().refreshFromEngine();

    QSignalSpy repaints(&model(), &WkModel::rectDirty);
    highlightHue(0);
    EXPECT_FALSE(overlay().hasHighlight()) << "a run must not write what is being painted";
    // wait runs the event loop, which is where the finished highlight is taken over and its
    // repaint announced.
    ASSERT_TRUE(repaints.wait());
    EXPECT_TRUE(overlay().hasHighlight());
    EXPECT_EQ(highlightedPixels(), 2048);

    highlightHue(170);
    // Asked for straight after another highlight, without waiting: the later request must win. Hue
    // 0 among foreground pixels leaves the three written above, while the blue half would have
    // given 2048.
    highlightHue(0, PxStForeground);
    EXPECT_EQ(highlightedPixels(), 3);

    QImage lookup(channelValueCount, channelValueCount, QImage::Format_Mono);
    lookup.fill(0);
    // The column is the first channel's value and the row the second's. With red and blue this
    // point is red 0 and blue 255, so it selects the right half of the picture.
    lookup.setPixel(0, 255, 1);
    overlay().highlightChanged(lookup, red, lightness, PxStClasses);
    EXPECT_EQ(highlightedPixels(), 3) << "channels of two colour spaces make no plane";
    overlay().highlightChanged(lookup, red, blue, PxStClasses);
    EXPECT_EQ(highlightedPixels(), 2048);
    EXPECT_EQ(overlay().highlightImage().pixelIndex(32, 0), 1);

    highlightHue(0);
    // Called while the highlight may still be under way. A run that finishes later must not bring
    // its result back, which is why the count below waits before it looks.
    overlay().unHighlight();
    EXPECT_EQ(highlightedPixels(), 0);
    EXPECT_FALSE(overlay().hasHighlight());
}

TEST_F(Overlay, WithoutAThreadToSpareTheHighlightIsFoundAtOnce)
{
    open(picture);
    QSignalSpy repaints(&model(), &WkModel::rectDirty);
    // Holds until the end of the test and is made after the picture is open, so that it applies to
    // the highlights and not to the opening. Their results are then read with no wait and no event
    // loop.
    const ScopedThreadRefusal noThreads;
    highlightHue(0);
    EXPECT_TRUE(overlay().hasHighlight());
    EXPECT_FALSE(repaints.isEmpty());
    EXPECT_EQ(overlay().highlightImage().pixelIndex(0, 0), 1);
    EXPECT_EQ(overlay().highlightImage().pixelIndex(32, 0), 0);

    repaints.clear();
    QImage lookup(channelValueCount, channelValueCount, QImage::Format_Mono);
    lookup.fill(0);
    lookup.setPixel(0, 255, 1);
    overlay().highlightChanged(lookup, red, blue, PxStClasses);
    EXPECT_FALSE(repaints.isEmpty());
    EXPECT_EQ(overlay().highlightImage().pixelIndex(0, 0), 0);
    EXPECT_EQ(overlay().highlightImage().pixelIndex(32, 0), 1);
    EXPECT_EQ(highlightedPixels(), 2048);
}

// The highlight's thread runs no event loop, but was started with the toolkit's dispatcher, which opens a
// file on the new thread after the check that one may be opened: where another took the last one in between,
// the run ended with a signal. It now starts there, each time it is asked.
TEST_F(Overlay, TheHighlightStartsWhereTheLastFileWentAfterTheCheck)
{
    if (harness::sanitizersWatch)
        GTEST_SKIP() << "the sanitizers need files of their own to open";
    // In this style the child process runs the test afresh from its start, instead of going on as
    // a fork of a process that already has threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    open(picture);
    const auto highlight = [] {
        harness::leaveDescriptorsFree(64);
        std::vector<int> found;
        // No pixel has hue 85, so the middle run must find 0. That also shows that the last 2048
        // was found anew and not left over from the first run.
        for (const int value : {0, 85, 0}) {
            // Made anew in each round and alive until the round's highlight has been waited for,
            // so each of the three starts meets the same shortage.
            const ScopedFilesTakenAfterCheck lastFileGone;
            highlightHue(value);
            found.push_back(highlightedPixels());
        }
        std::fprintf(stderr, "highlighted %d, %d, %d\n", found[0], found[1], found[2]);
        // Ends the child at once, without destructors or exit handlers, so the line above stays
        // the last on stderr, as the pattern below demands.
        std::_Exit(0);
    };
    EXPECT_EXIT(highlight(), testing::ExitedWithCode(0), "(^|\n)highlighted 2048, 0, 2048\n$");
}

TEST_F(Overlay, WithAnActivePatchOnlyItsPixelsAreHighlighted)
{
    open(picture);
    highlightHue(0);
    overlay().waitForHighlight();
    addRectPatch({28, 10, 10, 10});
    QSignalSpy repaints(&model(), &WkModel::rectDirty);
    highlightHue(170);
    // The patch covers columns 28 to 37, of which 32 to 37 are blue: 6 columns by 10 rows. The red
    // highlight found before the patch was added has to be gone from the whole picture.
    EXPECT_EQ(highlightedPixels(), 60);
    // Waiting for the highlight does not announce its repaint; that comes with the event loop.
    // wait counts only signals that arrive after it is called, so the order of these two checks
    // matters.
    ASSERT_TRUE(repaints.wait());
    EXPECT_EQ(repaints.last().at(0).value<ImageRectF>(), model().imageRect())
        << "what was cleared is repainted";
}

/// Every tool that is chosen asks for a highlight of nothing. Over a clear highlight that is answered at
/// once, repaint and all, without a run that holds the snapshot or has a patch's mask drawn on the window's
/// thread while its sub-session's beginning makes it; over a highlight shown, it still clears it.
TEST_F(Overlay, AHighlightOfNothingOverAClearOneIsAnsweredAtOnce)
{
    open(picture);
    QImage noPlane(channelValueCount, channelValueCount, QImage::Format_Mono);
    noPlane.fill(0);
    const std::pair<const char*, std::function<void()>> nothings[] = {
        {"one channel",
         [] { overlay().highlightChanged(std::vector<bool>(channelValueCount), hue, PxStClasses); }},
        {"two channels", [&] { overlay().highlightChanged(noPlane, red, blue, PxStClasses); }},
    };
    for (const auto& [channels, highlightNothing] : nothings) {
        SCOPED_TRACE(channels);
        highlightHue(0);
        ASSERT_EQ(highlightedPixels(), 2048);
        highlightNothing();
        EXPECT_EQ(highlightedPixels(), 0);
        EXPECT_FALSE(overlay().hasHighlight());

        auto* patch = new RectRegion({28, 10});
        patch->registerWithModel();
        patch->rectangle().moveCornerTo({38, 20});
        patch->beginSubSession();
        // The sub-session has begun but the event loop has not run since, so the mask is still to
        // be made. Waiting for anything between these steps would lose the state that the test
        // needs.
        ASSERT_TRUE(patch->isMaskPending());
        QSignalSpy repaints(&model(), &WkModel::rectDirty);
        highlightNothing();
        // Counted before any event is processed: the one repaint must have been sent from within
        // the call itself.
        EXPECT_EQ(repaints.count(), 1);
        EXPECT_EQ(patch->shape()->pixelState().mask(), nullptr) << "drawn on this thread";
        EXPECT_EQ(highlightedPixels(), 0);
        // Lets the beginning of the sub-session finish before its region is removed. The second
        // wait below does the same for the removal, so that the next round starts from an idle
        // document.
        waitUntilIdle();
        QCoreApplication::processEvents();
        model().removeRegion(patch);
        waitUntilIdle();
    }
}

TEST_F(Overlay, ARectangleReadAgainShowsWhatAWholeSnapshotWould)
{
    // Large enough that a rectangle of most of it is read in bands on several threads; no multiple of eight
    // wide, nor of a band high.
    openLarge();
    const auto write = [&](const QRect& area, uchar status) {
        // QRect's bottom is the last row inside it, hence the `<=`; the same holds for right in
        // the loops below.
        for (int y = area.top(); y <= area.bottom(); ++y)
            std::memset(rowOf(y) + area.left(), status, std::size_t(area.width()));
    };
    // Runs of every short length at every offset within a word, on the rows either side of the bands' edges.
    std::mt19937 random(3);
    const uchar statuses[] = {PxStForeground, PxStBackground, PxStComplex, PxStUnassigned,
                              PxStForeground | PxStProtected};
    const auto scatterRuns = [&](const QRect& within) {
        for (const int y : {0, 1, 62, 63, 64, 65, 127, 128, 1023, 1024, height - 2, height - 1}) {
            if (y < within.top() || y > within.bottom())
                continue;
            for (int x = within.left(); x <= within.right();) {
                // Runs are 1 to 20 pixels long and cut at the right side: from x = 2050 in the
                // whole picture at most 3 are left. The gap that follows is 0 to 23 pixels, so
                // runs may also touch.
                const int length = std::min(int(random() % 20) + 1, within.right() + 1 - x);
                write({x, y, length, 1}, statuses[random() % std::size(statuses)]);
                x += length + int(random() % 24);
            }
        }
    };
    const QRect whole(0, 0, width, height);
    // Covers columns 1 to 2051 and rows 3 to 2097, leaving out a column on either side, three rows
    // at the top and two at the bottom. Neither its start nor its width is a multiple of eight.
    const QRect offCorner(1, 3, width - 2, height - 5);
    // Each edit returns the rectangle that is then read again, and must write nothing outside it,
    // since the comparison covers the whole picture. The edits build on one another: the one that
    // takes Blend away relies on the complex pixels left by those before it.
    const std::pair<const char*, std::function<QRect()>> edits[] = {
        {"the corners and the sides",
         [&] {
             write({0, 0, 1, 1}, PxStForeground);
             write({width - 1, 0, 1, 1}, PxStBackground);
             write({0, height - 1, 1, 1}, PxStComplex);
             write({width - 1, height - 1, 1, 1}, PxStForeground);
             write({0, 5, 1, height - 10}, PxStBackground);
             write({3, height - 1, width - 6, 1}, PxStForeground);
             return whole;
         }},
        {"short runs across the bands",
         [&] {
             scatterRuns(whole);
             return whole;
         }},
        {"a rectangle off the corner, changed up to its sides",
         [&] {
             scatterRuns(offCorner);
             write({offCorner.left(), 700, 1, 300}, PxStComplex);
             write({offCorner.right(), 700, 1, 300}, PxStComplex);
             write({offCorner.left(), offCorner.top(), offCorner.width(), 1}, PxStBackground);
             write({offCorner.left(), offCorner.bottom(), offCorner.width(), 1}, PxStBackground);
             return offCorner;
         }},
        {"Blend taken away everywhere",
         [&] {
             // Removes a status altogether, so its bit must leave statusesPresent. Merely adding
             // the bits found in the rectangle to those already present would not pass.
             for (int y = 0; y < height; ++y)
                 std::replace(rowOf(y), rowOf(y) + width, uchar{PxStComplex}, uchar{PxStUnassigned});
             return whole;
         }},
        {"a small rectangle",
         [&] {
             // Changes 20 by 20 pixels in the middle of the 40 by 40 that are reported, so a
             // margin of 10 unchanged pixels is read as well.
             write({40, 40, 20, 20}, PxStComplex);
             return QRect(30, 30, 40, 40);
         }},
    };
    for (const auto& [name, edit] : edits) {
        SCOPED_TRACE(name);
        const QRect changed = edit();
        EXPECT_TRUE(overlay().refreshFromEngine(changed)) << "an edit that changed statuses";
        const QByteArray expected = engineBytes();
        // Compared inside EXPECT_TRUE, so that a failure prints the message and not more than four
        // million bytes.
        EXPECT_TRUE(bytesOf(overlay().overlayImage()) == expected) << "the overlay differs from the engine";
        EXPECT_FALSE(overlay().refreshFromEngine(changed)) << "the same rectangle, now as the engine has it";
        PxPixelStatus present = 0;
        // The cast keeps a status of 0x80 or more from being extended with set high bits where
        // char is signed.
        for (const char status : expected)
            present |= static_cast<uchar>(status);
        EXPECT_EQ(overlay().statusesPresent(), present);

        overlay().refreshFromEngine();
        EXPECT_TRUE(bytesOf(overlay().overlayImage()) == expected) << "a whole snapshot differs";
        EXPECT_EQ(overlay().statusesPresent(), present);
    }
}

// The snapshot that a command takes where the engine wrote the masks, over a large picture, rather than one
// that the window's thread copies as the command finishes.
TEST_F(Overlay, ASnapshotTakenByTheCommandIsShownAsItIsWithItsCounts)
{
    openLarge(); // read in bands on several threads
    const PxImage& engine = *overlay().engineImage();
    std::mt19937 random(5);
    const uchar statuses[] = {PxStForeground, PxStBackground, PxStComplex, PxStUnassigned};
    for (int y = 0; y < height; y += 1 + int(random() % 90))
        std::memset(rowOf(y), statuses[random() % std::size(statuses)], std::size_t(width));
    // Puts complex pixels in the last row whatever the random rows hold, at bytes 7 to 9, across
    // the edge of a word of eight.
    std::memset(rowOf(height - 1) + 7, PxStComplex, 3);
    const QByteArray expected = engineBytes();
    const QList<QRgb> colours = overlay().overlayImage().colorTable();

    // A room of another size is left alone.
    EXPECT_EQ(takeStatusSnapshot(engine, QImage(width, 8, QImage::Format_Indexed8)).image.size(),
              QSize(width, height));
    QImage room(width, height, QImage::Format_Indexed8);
    const uchar* const roomBits = room.constBits();
    // Moved in so that no second reference to the buffer remains; writing to a shared QImage would
    // copy it, and the address check below would fail.
    StatusSnapshot snapshot = takeStatusSnapshot(engine, std::move(room));
    ASSERT_EQ(snapshot.image.constBits(), roomBits);

    // One of masks that have gone since is not shown.
    StatusSnapshot stale = takeStatusSnapshot(engine);
    const PxImage gone = engine;
    // A snapshot is matched to its masks by address, not by contents: `gone` equals the engine's
    // image in all its fields and must still be refused. The overlay then copies the statuses
    // itself.
    stale.of = &gone;
    const uchar* const staleBits = stale.image.constBits();
    overlay().refreshFromEngine(std::move(stale));
    EXPECT_NE(overlay().statusImage().constBits(), staleBits);

    overlay().refreshFromEngine(std::move(snapshot));
    // The overlay already shows these same statuses after the refused snapshot, so only the
    // buffer's address can tell that this one was taken over.
    EXPECT_EQ(overlay().statusImage().constBits(), roomBits) << "copied again as the command finished";
    EXPECT_TRUE(bytesOf(overlay().overlayImage()) == expected);
    EXPECT_EQ(overlay().statusesPresent(), PxStForeground | PxStBackground | PxStComplex | PxStUnassigned);
    // The room was made without a colour table, so the overlay has to supply its own when it takes
    // the buffer.
    EXPECT_EQ(overlay().overlayImage().colorTable(), colours) << "shown without the masks' colours";

    // Its counts go on: the statuses that the next edit takes away are gone from those present.
    for (int y = 0; y < height; ++y)
        std::replace(rowOf(y), rowOf(y) + width, uchar{PxStComplex}, uchar{PxStBackground});
    EXPECT_TRUE(overlay().refreshFromEngine(QRect(0, 0, width, height)));
    EXPECT_EQ(overlay().statusesPresent(), PxStForeground | PxStBackground | PxStUnassigned);
}

TEST_F(Overlay, AfterEachEditShowsTheEnginesStatusesAndRepaintsAllThatChanged)
{
    // With a divisor of 2 a status stands for 2 by 2 pixels of the picture, so repaints and
    // statuses use different coordinates.
    for (const int divisor : {1, 2}) {
        SCOPED_TRACE(divisor);
        openAnalysed(harness::grainyDiscPicture(), divisor);
        const int width = overlay().statusImage().width();
        // Run in this order on one document: the first undo takes back the deletion, redo brings
        // it back, and the last undo takes back the fill.
        const std::pair<const char*, std::function<void()>> edits[] = {
            {"Keep in the disc",
             [&] {
                 paint(PxStForeground, {76, 60}, {84, 60}, PxSelectLocal);
             }},
            {"Delete beside it",
             [&] {
                 paint(PxStBackground, {20, 60}, {40, 60}, PxSelectLocal);
             }},
            {"undo", [&] { run(new PxCmdUndo(&model())); }},
            {"redo", [&] { run(new PxCmdRedo(&model())); }},
            {"Auto-Fill",
             [&] {
                 model().autoFillImageSlot();
                 waitUntilIdle();
             }},
            {"its undo", [&] { run(new PxCmdUndo(&model())); }},
        };
        QSignalSpy repaints(&model(), &WkModel::rectDirty);
        for (const auto& [name, edit] : edits) {
            SCOPED_TRACE(name);
            const QByteArray before = statusBytes();
            // Shares the overlay's buffer. An update that wrote into it in place would change this
            // copy too, which the comparison with `before` would show.
            const QImage held = overlay().statusImage(); // as a highlight under way holds it
            repaints.clear();
            edit();

            const QByteArray after = statusBytes();
            // An edit that changed no status would make the checks below pass without testing
            // anything.
            ASSERT_NE(after, before);
            EXPECT_TRUE(after == engineBytes()) << "the overlay differs from the engine";
            PxPixelStatus present = 0;
            for (const char status : after)
                present |= static_cast<uchar>(status);
            EXPECT_EQ(overlay().statusesPresent(), present);
            EXPECT_TRUE(bytesOf(held) == before) << "a copy taken before keeps what it showed";

            QRegion repainted;
            for (const QList<QVariant>& repaint : repaints)
                repainted += repaint.at(0).value<ImageRectF>().toAlignedRect();
            int missed = 0;
            for (int i = 0; i < after.size(); ++i) {
                // Turns a position in the row by row bytes into picture coordinates. With divisor
                // 2, the fourth status of the second row is the square from (6, 2) to (7, 3).
                const QRect pixel(i % width * divisor, i / width * divisor, divisor, divisor);
                // A changed status counts as missed if even a part of its square lies outside the
                // repainted area. The regions are worked out only for statuses that changed.
                missed += after[i] != before[i] && !QRegion(pixel).subtracted(repainted).isEmpty();
            }
            EXPECT_EQ(missed, 0) << "changed pixels that were not repainted";
        }
    }
}

} // namespace
