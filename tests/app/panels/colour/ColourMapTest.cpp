#include "app/harness/DocumentFixture.h"
#include "app/harness/ScriptedCommand.h"
#include "document/PelluxThread.h"
#include "panels/colour/ChannelHistogram.h"
#include "panels/colour/ColourCount.h"
#include "panels/colour/ColourCountCommand.h"
#include "support/ThreadStart.h"

#include <QWidget>

#include <array>
#include <atomic>
#include <optional>
#include <random>

using namespace Nb::colour;

namespace {

using Counts = std::map<std::pair<int, int>, std::array<std::uint64_t, 4>>;

Counts plain(const ColourMap::Cells& cells)
{
    Counts counts;
    for (const auto& [key, cell] : cells)
        counts[{key.horizontal, key.vertical}] = {cell.hist, cell.third, cell.green, cell.blue};
    return counts;
}

Counts countSlowly(const CountedPixels& pixels, channel horizontal, channel vertical, int shift)
{
    Counts counts;
    for (int i = 0; i < pixels.picture.width() * pixels.picture.height(); ++i) {
        const QPoint point(i % pixels.picture.width(), i / pixels.picture.width());
        const QPoint inMask = point - pixels.mask.offset();
        const bool inside =
            pixels.mask.isNull() || (pixels.mask.valid(inMask) && pixels.mask.pixelIndex(inMask));
        if (!inside || !(pixels.statuses.pixelIndex(point) & pixels.classes))
            continue;
        const QRgb colour = pixels.picture.pixel(point);
        auto& cell =
            counts[{channelValue(colour, horizontal) >> shift, channelValue(colour, vertical) >> shift}];
        ++cell[0];
        for (channel part : {red, green, blue}) {
            if (isHlsChannel(horizontal))
                cell[1 + part - red] += channelValue(colour, part);
            else if (part != horizontal && part != vertical)
                cell[1] += channelValue(colour, part);
        }
    }
    for (auto& [key, cell] : counts)
        cell = {cell[0], cell[1] / cell[0], cell[2] / cell[0], cell[3] / cell[0]};
    return counts;
}

QImage noise(QSize size, QImage::Format format, uchar bits)
{
    std::mt19937 random(size.width() + bits);
    QImage image(size, format);
    std::generate_n(image.bits(), image.sizeInBytes(), [&] { return random() & bits; });
    return image;
}

QImage rowOf(const QList<QRgb>& colours)
{
    QImage image(colours.size(), 1, QImage::Format_ARGB32);
    for (int x = 0; x < colours.size(); ++x)
        image.setPixel(x, 0, colours[x]);
    return image;
}

QImage plotOf(ColourMap& map, ColourMap::Mode mode, const QColor& background = Qt::white)
{
    QImage plot(256, 256, QImage::Format_RGB32);
    QPainter painter(&plot);
    map.draw(painter, mode, background);
    return plot;
}

/// The words that a map draws in place of its cells are black, which no cell of a map of noise is.
int blackPixels(const QImage& plot)
{
    int count = 0;
    for (int y = 0; y < plot.height(); ++y)
        for (int x = 0; x < plot.width(); ++x)
            count += plot.pixel(x, y) == qRgb(0, 0, 0);
    return count;
}

class ColourMapDrawing : public harness::DocumentFixture {
protected:
    /// Lets the map ask for its count, and waits for it.
    void countIn()
    {
        QCoreApplication::processEvents();
        waitUntilIdle();
    }
};

} // namespace

TEST(ColourCounting, AgreesWithThePlainWayForEveryPairOfAxes)
{
    CountedPixels pixels{noise({41, 29}, QImage::Format_ARGB32, 0xFF),
                         noise({41, 29}, QImage::Format_Indexed8, 0x3F),
                         {},
                         PxStForeground | PxStComplex};
    QImage overhanging = noise({30, 40}, QImage::Format_Indexed8, 0x03);
    overhanging.setOffset({17, -3});

    for (int pair = 0; pair < 36; ++pair) {
        const auto horizontal = channel(pair / 6), vertical = channel(pair % 6);
        const bool isPlane = horizontal != vertical && horizontal / 3 == vertical / 3;
        for (const auto& [shift, mask] : {std::pair(0, QImage()), {3, overhanging}, {7, QImage()}}) {
            pixels.mask = mask;
            EXPECT_EQ(plain(countColours(pixels, horizontal, vertical, shift)),
                      isPlane ? countSlowly(pixels, horizontal, vertical, shift) : Counts())
                << horizontal << " by " << vertical << ", shift " << shift;
        }
    }
}

TEST(ColourCounting, APictureCountedInBandsAgreesWithThePlainWay)
{
    // Tall enough to be cut into bands of rows wherever there are processors to count them.
    constexpr QSize size(300, 1800);
    CountedPixels pixels{noise(size, QImage::Format_ARGB32, 0xFF), noise(size, QImage::Format_Indexed8, 0x3F),
                         noise({260, 1750}, QImage::Format_Indexed8, 0x01), PxStBackground | PxStComplex};
    pixels.mask.setOffset({25, 31});
    for (const auto& [horizontal, vertical] : {std::pair(red, green), {hue, lightness}}) {
        for (const int shift : {3, 7}) {
            EXPECT_EQ(plain(countColours(pixels, horizontal, vertical, shift)),
                      countSlowly(pixels, horizontal, vertical, shift))
                << horizontal << " by " << vertical << ", shift " << shift;
        }
    }
}

TEST(ColourCounting, ALargePlainGroundKeepsItsColour)
{
    constexpr QSize size(4200, 4100); // Its sums need 33 bits.
    CountedPixels pixels{{size, QImage::Format_RGB32}, {size, QImage::Format_Indexed8}, {}, PxStClasses};
    pixels.picture.fill(Qt::white);
    pixels.statuses.fill(PxStUnassigned);
    EXPECT_EQ(plain(countColours(pixels, red, green, 3)), (Counts{{{31, 31}, {4200 * 4100, 255, 0, 0}}}));
}

// A count that is no longer wanted, as its document closes, ends at once: a Quit waited for it.
TEST(ColourCounting, EndsWithinARowOnceAskedToStop)
{
    constexpr QSize size(300, 1800);
    const CountedPixels pixels{noise(size, QImage::Format_ARGB32, 0xFF),
                               noise(size, QImage::Format_Indexed8, 0x3F),
                               {},
                               PxStClasses};
    for (const int allowed : {0, 40}) {
        std::atomic<int> asked = 0;
        const auto stopped = [&] { return ++asked > allowed; };
        EXPECT_TRUE(countColours(pixels, red, green, 3, stopped).empty()) << allowed;
        // Every counting thread asks once more and stops; a count that went on would ask for every row.
        EXPECT_LT(asked, allowed + 64) << allowed;
    }
    const auto never = [] { return false; };
    EXPECT_EQ(plain(countColours(pixels, red, green, 3, never)), plain(countColours(pixels, red, green, 3)));
}

TEST_F(ColourMapDrawing, TheMapShowsEachCellAsABlockWithTheVerticalAxisUpwards)
{
    ColourMap map;
    map.refresh(false);
    EXPECT_EQ(plotOf(map, ColourMap::Mode::Map).pixel(4, 124), qRgb(255, 255, 255)) << "no picture";

    open(rowOf({qRgb(128, 128, 128), qRgb(241, 7, 130)}));
    map.refresh(false);
    QImage plot = plotOf(map, ColourMap::Mode::Map);
    EXPECT_EQ(plot.pixel(0, 120), qRgb(128, 128, 128));
    EXPECT_EQ(plot.pixel(7, 127), qRgb(128, 128, 128));
    EXPECT_EQ(plot.pixel(7, 128), qRgb(255, 255, 255));
    EXPECT_EQ(plotOf(map, ColourMap::Mode::Map, Qt::cyan).pixel(7, 128), qRgb(0, 255, 255));

    // On RGB axes a cell has the colour of its place, and only the third channel is a mean.
    map.setChannels(blue, red);
    map.setBitsPerAxis(4);
    EXPECT_EQ(plotOf(map, ColourMap::Mode::Map).pixel(136, 8), qRgb(255, 7, 136));
}

TEST_F(ColourMapDrawing, TheHistogramStacksCellsByTheSquareRootOfTheirCounts)
{
    const QRgb lower = qRgb(0, 0, 0), upper = qRgb(0, 255, 0), common = qRgb(255, 0, 0);
    open(rowOf(QList<QRgb>{lower, upper, upper, upper} + QList<QRgb>(16, common)));
    ColourMap map;
    map.setChannels(red, green);
    const QImage plot = plotOf(map, ColourMap::Mode::Histogram);
    EXPECT_EQ(plot.pixel(4, 200), lower);
    EXPECT_EQ(plot.pixel(4, 186), upper);
    EXPECT_EQ(plot.pixel(4, 130), upper);
    EXPECT_EQ(plot.pixel(4, 120), qRgb(255, 255, 255));
    EXPECT_EQ(plot.pixel(252, 0), common);
}

/// A map of many pixels is counted on the engine's queue, not in the paint that asks: that paint draws the
/// map as it was, the queue holds the document still until the count is in, and the count is the one made at
/// once. A setting changed meanwhile has the map counted again with it.
TEST_F(ColourMapDrawing, AMapOfManyPixelsIsCountedOnTheQueueToTheSameCells)
{
    constexpr QSize size(2048, 2048);
    open(noise(size, QImage::Format_RGB32, 0xFF));
    ColourMap map;
    map.setChannels(red, green);
    const auto countNow = [](int shift) {
        return plain(countColours({model().workingImage(), *model().statusImage(), {}, PxStClasses}, red,
                                  green, shift));
    };

    plotOf(map, ColourMap::Mode::Map);
    EXPECT_TRUE(map.cells().empty()) << "counted in the paint";
    QCoreApplication::processEvents();
    EXPECT_FALSE(queue().isIdle());
    countIn();
    EXPECT_EQ(plain(map.cells()), countNow(3));

    map.setBitsPerAxis(8);
    plotOf(map, ColourMap::Mode::Map);
    QCoreApplication::processEvents();
    map.setBitsPerAxis(4);
    plotOf(map, ColourMap::Mode::Map);
    countIn();
    EXPECT_TRUE(map.cells().empty()) << "the count of 8 bits an axis taken, or cells of another grid kept";
    plotOf(map, ColourMap::Mode::Map);
    countIn();
    EXPECT_EQ(plain(map.cells()), countNow(4));
}

/// Cells of the old grid would be read on the new axes: while a changed grid of many pixels is counted, the
/// map says so in words rather than stand empty, in either mode. A refresh of the same grid keeps the map as
/// it was meanwhile.
TEST_F(ColourMapDrawing, AChangedGridSaysThatItIsCountedUntilItsCountIsIn)
{
    open(noise({2048, 2048}, QImage::Format_RGB32, 0xFF));
    QImage blank(256, 256, QImage::Format_RGB32);
    blank.fill(Qt::white);

    for (const ColourMap::Mode mode : {ColourMap::Mode::Map, ColourMap::Mode::Histogram}) {
        ColourMap map;
        map.setChannels(red, green);
        plotOf(map, mode);
        countIn();
        const QImage counted = plotOf(map, mode);
        ASSERT_NE(counted, blank);
        map.refresh(false);
        EXPECT_EQ(plotOf(map, mode), counted) << "a refresh drew the map as it was";
        countIn();

        const std::pair<const char*, std::function<void()>> changes[] = {
            {"axes", [&] { map.setChannels(green, blue); }},
            {"bits", [&] { map.setBitsPerAxis(4); }},
        };
        for (const auto& [name, change] : changes) {
            change();
            const QImage waiting = plotOf(map, mode);
            EXPECT_TRUE(map.isCounting()) << name;
            EXPECT_GT(blackPixels(waiting), 0) << name << ": no words while the count is under way";
            countIn();
            const QImage drawn = plotOf(map, mode);
            EXPECT_FALSE(map.isCounting()) << name;
            EXPECT_NE(drawn, blank) << name;
            EXPECT_EQ(blackPixels(drawn), 0) << name << ": the words outlast the count";
        }
    }
}

/// Cancel ends a count under way: the map then says in words that its colors are not counted, asks for no
/// other count until something changes, and is counted then as before. A count that waits behind other work
/// is not Cancel's to end: it counts the masks that the work cancelled ahead of it leaves.
TEST_F(ColourMapDrawing, CancelEndsACountUnderWayAndTheMapSaysItIsNotCounted)
{
    open(noise({2048, 2048}, QImage::Format_RGB32, 0xFF));
    ColourMap map;
    map.setChannels(red, green);
    plotOf(map, ColourMap::Mode::Map);
    countIn();
    const QImage counted = plotOf(map, ColourMap::Mode::Map);
    ASSERT_EQ(blackPixels(counted), 0);

    {
        const harness::QueueBlocker busy;
        map.refresh(false);
        plotOf(map, ColourMap::Mode::Map);
        QCoreApplication::processEvents();
        queue().cancelCommandsSlot();
        EXPECT_TRUE(map.isCounting()) << "a count that waits was withdrawn";
    }
    countIn();
    EXPECT_EQ(plotOf(map, ColourMap::Mode::Map), counted);

    // The user's Cancel as the count begins on the engine's thread.
    std::optional<bool> couldCancel;
    const QObject watcher;
    QObject::connect(&queue(), &PelluxThread::stateChanged, &watcher, [&] {
        if (!couldCancel && qobject_cast<ColourCountCommand*>(queue().currentCommand())) {
            couldCancel = queue().canCancel();
            queue().cancelCommandsSlot();
        }
    });
    map.refresh(false);
    plotOf(map, ColourMap::Mode::Map);
    countIn();
    EXPECT_EQ(couldCancel, true);
    EXPECT_GT(blackPixels(plotOf(map, ColourMap::Mode::Map)), 0) << "no words where the count was cancelled";
    EXPECT_GT(blackPixels(plotOf(map, ColourMap::Mode::Histogram)), 0) << "no words in the histogram";
    QCoreApplication::processEvents();
    EXPECT_FALSE(map.isCounting()) << "counted again with nothing changed";
    EXPECT_TRUE(queue().isIdle());

    map.refresh(false);
    plotOf(map, ColourMap::Mode::Map);
    countIn();
    EXPECT_EQ(plotOf(map, ColourMap::Mode::Map), counted);
}

/// A count that the system gave no thread ended the engine for the rest of the run. It now says so in words,
/// the map says that its colors are not counted, and the next change has them counted where there is a
/// thread.
TEST_F(ColourMapDrawing, ACountThatFindsNoThreadSaysSoAndTheEngineGoesOn)
{
    open(noise({2048, 2048}, QImage::Format_RGB32, 0xFF));
    ColourMap map;
    map.setChannels(red, green);
    {
        const ScopedThreadRefusal noThreads;
        plotOf(map, ColourMap::Mode::Map);
        countIn();
    }
    EXPECT_FALSE(queue().isLibraryDead());
    EXPECT_EQ(host().failures,
              QStringList("Out of memory: the system could not start a thread while performing "
                          "the operation: Counting Colors..."));
    EXPECT_TRUE(map.cells().empty());
    EXPECT_GT(blackPixels(plotOf(map, ColourMap::Mode::Map)), 0) << "no words where nothing was counted";
    QCoreApplication::processEvents();
    EXPECT_FALSE(map.isCounting()) << "counted again with nothing changed";

    map.refresh(false);
    plotOf(map, ColourMap::Mode::Map);
    countIn();
    EXPECT_EQ(plain(map.cells()),
              plain(countColours({model().workingImage(), *model().statusImage(), {}, PxStClasses}, red,
                                 green, 3)));
}

TEST(ChannelHistogram, CountsAndDrawsRedOnly)
{
    struct Plot : QWidget {
        void paintEvent(QPaintEvent*) override { histogram.draw(this); }
        ChannelHistogram histogram;
    } plot;
    plot.histogram.rebuild();
    EXPECT_TRUE(plot.histogram.counts().empty());

    const QImage image = rowOf({qRgb(10, 1, 2), qRgb(10, 3, 4), qRgb(200, 0, 0)});
    plot.histogram.setImage(&image);
    EXPECT_EQ(plot.histogram.counts(), (ChannelHistogram::Counts{{10, 2}, {200, 1}}));
    plot.resize(512, 100);
    const QImage drawn = plot.grab().toImage();
    EXPECT_EQ(drawn.pixel(20, 0), qRgb(0, 0, 0));
    EXPECT_EQ(drawn.pixel(400, 55), qRgb(0, 0, 0));
    EXPECT_NE(drawn.pixel(400, 45), qRgb(0, 0, 0));

    ChannelHistogram other(green);
    other.setImage(&image);
    EXPECT_TRUE(other.counts().empty());
}
