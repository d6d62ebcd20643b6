// Times the canvas's repaints for a 24-megapixel picture in a 1920 x 1080 view, without a display.
//
//   canvas_bench [--row] [PICTURE [DIVISOR]]
//
// The picture is enlarged to 6000 x 4000; without one a pattern is made up. QT_SCALE_FACTOR=2 gives a dense
// screen. With --row only the worst times are printed, as the last row of speed_bench's table.

#include "CutOutDocument.h"
#include "QuietApplication.h"
#include "document/DocumentHost.h"
#include "document/PelluxThread.h"
#include "document/SegmentationStuff.h"
#include "document/WkModel.h"
#include "document/commands/PxCmdSelect.h"
#include "document/shapes/WkBrushing.h"
#include "image/NamedImage.h"
#include "image/OvSourceImage.h"
#include "view/ImageView.h"
#include "view/ViewHost.h"
#include "view/WkZoomWidget.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QPainter>
#include <QSettings>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <iostream>
#include <vector>

namespace {

constexpr QSize pictureSize(6000, 4000);
constexpr QSize viewSize(1920, 1080);
// Odd, so that one time lies exactly in the middle: index 10, with ten on either side.
constexpr int framesToTime = 21;

// Serves as both hosts at once and answers only what the bench needs to set; the other calls keep
// the hosts' own defaults. Its pixmap needs the application to exist first.
struct Window : DocumentHost, ViewHost {
    int brushSize() const override { return 40; }
    bool isShowVectorEdgesChecked() const override { return showsEdges; }
    QBrush backgroundBrush() const override { return checker; }

    bool showsEdges = false;
    QPixmap checker{":/images/background_checker.png"};
};

// A small picture of 150 x 100, which main() enlarges. It has no randomness, so each run draws the
// same pixels. The remainders keep red and green below 256; blue can pass it, and qRgb() then
// keeps the low eight bits.
QImage madeUpPicture()
{
    QImage small(pictureSize / 40, QImage::Format_ARGB32);
    for (int y = 0; y < small.height(); ++y) {
        for (int x = 0; x < small.width(); ++x)
            small.setPixel(x, y, qRgb(x * y % 251, (x * 7 + y * y) % 241, (x ^ y) * 2));
    }
    return small;
}

/// The median time from a change to the end of the repaint that it causes.
double medianMilliseconds(const std::function<void(int frame)>& change)
{
    // Deals with what is still waiting, such as the repaint after a change of tab or zoom, so that
    // the first frame doesn't pay for it.
    QApplication::processEvents();
    std::vector<double> times;
    for (int frame = 0; frame < framesToTime; ++frame) {
        QElapsedTimer timer;
        timer.start();
        change(frame);
        // A widget's update() only posts a paint event; it is painted here, so the clock has to
        // run past this call.
        QApplication::processEvents();
        times.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::ranges::sort(times);
    return times[times.size() / 2];
}

// Dividing by the zoom keeps each step at 12 x 5 on the screen: at zoom 4 the stroke grows by 3 x
// 1.25 image pixels a frame, at 0.5 it would be 24 x 10. The stroke is never submitted to the
// queue and ends with this function.
double timeBrushing(double zoom)
{
    const ImagePointF middle = WkModel::theModel()->imageRect().center();
    WkBrushing stroke(Qt::green);
    stroke.brushing().beginStroke(middle);
    return medianMilliseconds(
        [&](int frame) { stroke.brushing().strokeTo(middle + QPointF(12, 5) * frame / zoom); });
}

/// Median milliseconds for one tab at one zoom.
struct Times {
    // Not copied: it must point to text that outlives the row, as the literals in timeTabs() do.
    const char* tab;
    double zoom;
    double whole;
    double panning;
    double brushing; ///< 0 where there is no brush.
};

// Adds six rows for whichever tab the view shows now. The name is only a label, so the caller must
// switch tabs first.
void timeTab(std::vector<Times>& times, ImageView& view, const char* tab)
{
    auto* canvas = view.findChild<WkZoomWidget*>();
    for (const double zoom : {0.33, 0.45, 0.6, 1.0, 4.0, 16.0}) {
        view.zoomToSlot(zoom);
        const double whole = medianMilliseconds([&](int) { canvas->update(); });
        // Even frames pan one way and odd ones back, so the view stays within one step of where it
        // began, however many frames there are.
        const double panning = medianMilliseconds(
            [&](int frame) { view.panImageViewportSlot(QPoint(15, 9) * (frame % 2 ? -1 : 1)); });
        const double brushing = view.currentViewTab() == ViewTab::Workspace ? timeBrushing(zoom) : 0;
        times.push_back({tab, zoom, whole, panning, brushing});
    }
}

std::vector<Times> timeTabs(ImageView& view, Window& window)
{
    std::vector<Times> times;
    timeTab(times, view, "Workspace");
    // Set before the second pass and left on for the tabs that follow.
    window.showsEdges = true;
    timeTab(times, view, "Workspace with edges");
    view.sourceAction()->trigger();
    timeTab(times, view, "Source");
    view.cutoutAction()->trigger();
    timeTab(times, view, "Cut-out");
    return times;
}

void printAll(const std::vector<Times>& times, const ImageView& view)
{
    std::printf(
        "Divisor %d, %g device pixels to a screen pixel. Median milliseconds:\n%-20s %7s %8s %8s %8s\n",
        WkModel::theModel()->resolution(), view.devicePixelRatio(), "", "zoom", "whole", "panning",
        "brushing");
    for (const Times& line : times) {
        // The zoom is a factor, so 0.33 prints as 33 %. Five digits, a space and the sign fill the
        // seven columns of the heading.
        std::printf("%-20s %5.0f %% %8.1f %8.1f", line.tab, line.zoom * 100, line.whole, line.panning);
        // A time of 0 means that no brush was timed, and leaves the column blank.
        if (line.brushing > 0)
            std::printf(" %8.1f", line.brushing);
        std::printf("\n");
    }
}

// The two maxima are sought separately, so they may come from different tabs and zooms. The list
// must not be empty.
void printRow(const std::vector<Times>& times)
{
    std::printf("| Repaint while brushing; panning, 24 MP, 1920 x 1080 | 16 ms | %.1f ms; %.1f ms |\n",
                std::ranges::max(times, {}, &Times::brushing).brushing,
                std::ranges::max(times, {}, &Times::panning).panning);
}

} // namespace

int main(int argc, char** argv)
{
    const QuietApplication application(argc, argv);

    QStringList arguments = QApplication::arguments();
    // Taken out before the places are counted, so PICTURE is at 1 and DIVISOR at 2 wherever the
    // option stood.
    const bool asRow = arguments.removeOne("--row");
    const QImage picture = arguments.size() > 1 ? QImage(arguments[1]) : madeUpPicture();
    if (picture.isNull()) {
        std::fprintf(stderr, "usage: canvas_bench [--row] [PICTURE [DIVISOR]]\n");
        return 1;
    }

    // Declared before the queue and the view, and so destroyed after them, since they may call
    // their host until they end.
    Window window;
    DocumentHost::install(&window);
    ViewHost::install(&window);
    PelluxThread queue;
    // Stretches any picture to the same size, whatever its proportions, so that times compare. A
    // missing or unreadable DIVISOR becomes 0, which leaves the document's own.
    openAndCutOut(NamedImage(picture.scaled(pictureSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)),
                  arguments.value(2).toInt());

    ImageView view;
    view.resize(viewSize);
    view.show();
    const std::vector<Times> times = timeTabs(view, window);
    if (asRow)
        printRow(times);
    else
        printAll(times, view);

    // Closing leaves work to the queue, which must finish before the view and the queue are
    // destroyed.
    WkModel::theModel()->closeImage();
    queue.waitUntilIdle();
}
