// Times the edits of a 100-megapixel picture worked on at its own size: from the release of a stroke, or the
// press of Auto-Fill, Undo or Redo, to the masks drawn anew in a 1920 x 1080 view, without a display.
//
//   stroke_bench [--row] [PICTURE MARKS]
//
// The picture, or the made-up scene, is resized to 10000 x 10000 with a little noise and analysed at
// divisor 1. A Keep stroke then follows the inside of the object's outline. What is timed, three times over:
// a Delete stroke of 200 pixels across the object's edge nearest the centre, its undo and its redo, and
// Auto-Fill of the whole image and its undo. Each is timed with the whole picture in view and at 100 % over
// the stroke; the worse of the two counts. Then the Keep stroke is taken back, and the Delete stroke timed
// again after a single exact Keep stroke across the middle of the object, which leaves most of the picture
// unmarked. With --row only the rows of speed_bench's table are printed.

#include "QuietApplication.h"
#include "document/DocumentHost.h"
#include "document/PelluxThread.h"
#include "document/SegmentationStuff.h"
#include "document/WkModel.h"
#include "document/commands/PxCmdRedo.h"
#include "document/commands/PxCmdSelect.h"
#include "document/commands/PxCmdUndo.h"
#include "document/shapes/WkBrushing.h"
#include "image/NamedImage.h"
#include "image/OvSourceImage.h"
#include "support/Png.h"
#include "support/Scene.h"
#include "view/ImageView.h"
#include "view/ViewHost.h"
#include "view/WkZoomWidget.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int pictureSide = 10000;
constexpr QSize viewSize(1920, 1080);
constexpr int brushSide = 40;
constexpr int strokeLength = 200;
constexpr int runsToTime = 3;

struct Window : DocumentHost, ViewHost {
    int brushSize() const override { return brushSide; }
};

/// Counts the canvas's repaints, so that a timing that caused none is not taken for a quick one.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget& canvas) { canvas.installEventFilter(this); }
    int count = 0;

private:
    bool eventFilter(QObject*, QEvent* event) override
    {
        count += event->type() == QEvent::Paint;
        return false;
    }
};

QImage toQImage(const bench::ColourImage& picture)
{
    QImage image(picture.width, picture.height, QImage::Format_ARGB32);
    for (int y = 0; y < picture.height; ++y)
        std::memcpy(image.scanLine(y), &picture.at(0, y), std::size_t(picture.rowBytes()));
    return image;
}

QImage toMask(const bench::GreyImage& marked)
{
    QImage mask(marked.width, marked.height, QImage::Format_Mono);
    mask.fill(0);
    for (int y = 0; y < marked.height; ++y) {
        uchar* bits = mask.scanLine(y);
        for (int x = 0; x < marked.width; ++x) {
            if (marked.at(x, y))
                bits[x >> 3] |= 0x80 >> (x & 7);
        }
    }
    return mask;
}

/// The Delete pixel nearest the centre, which lies on the edge of the object.
QPoint edgeNearCentre(const bench::GreyImage& marks)
{
    QPoint best(0, 0);
    const auto offCentre = [&](QPoint point) {
        return std::abs(2 * point.x() - marks.width) + std::abs(2 * point.y() - marks.height);
    };
    for (int y = 0; y < marks.height; ++y) {
        for (int x = 0; x < marks.width; ++x) {
            if (marks.at(x, y) == bench::deleteMark && offCentre({x, y}) < offCentre(best))
                best = {x, y};
        }
    }
    return best;
}

/// A line across the middle half of the marked object, at the height of its centre.
std::pair<QPoint, QPoint> lineAcrossObject(const bench::GreyImage& marks)
{
    int left = marks.width, right = -1, top = marks.height, bottom = -1;
    for (int y = 0; y < marks.height; ++y) {
        for (int x = 0; x < marks.width; ++x) {
            if (marks.at(x, y) == bench::keepMark) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    const int y = (top + bottom) / 2, quarter = (right - left) / 4;
    return {QPoint(left + quarter, y), QPoint(right - quarter, y)};
}

/// Where the time of one edit went, in seconds from its submission.
struct Timing {
    double started = 0;  ///< The command has been prepared, and the engine begins.
    double finished = 0; ///< The engine has ended, and the model is about to be told.
    double drawn = 0;    ///< The canvas has painted what changed.
};

/// From the submission until the queue has drained and the canvas has painted what changed.
Timing timeUntilDrawn(PaintCounter& paints, const std::function<void()>& submit)
{
    PelluxThread& queue = *PelluxThread::instance();
    QApplication::processEvents();
    const int paintsBefore = paints.count;
    Timing timing;
    QElapsedTimer timer;
    const auto now = [&] { return timer.nsecsElapsed() / 1e9; };
    const QMetaObject::Connection starts =
        QObject::connect(&queue, &PelluxThread::commandStarted, [&] { timing.started = now(); });
    const QMetaObject::Connection finishes =
        QObject::connect(&queue, &PelluxThread::commandFinished, [&] { timing.finished = now(); });
    timer.start();
    submit();
    queue.waitUntilIdle();
    QApplication::processEvents();
    timing.drawn = now();
    QObject::disconnect(starts);
    QObject::disconnect(finishes);
    if (paints.count == paintsBefore)
        throw std::runtime_error("An edit was not drawn");
    return timing;
}

enum Edit { Stroke, UndoStroke, RedoStroke, AutoFill, UndoAutoFill, editCount };
constexpr std::array<const char*, editCount> editNames{"stroke", "undo", "redo", "Auto-Fill", "its undo"};
using Timings = std::array<Timing, editCount>;

/// Each edit once, leaving the masks as they were.
Timings timeEdits(PaintCounter& paints, QPoint edge)
{
    WkModel& model = *WkModel::theModel();
    PelluxThread& queue = *PelluxThread::instance();
    const auto undo = [&] { queue.submit(new PxCmdUndo(&model)); };
    Timings seconds{};
    // Painted before the release, as the brush paints while it moves.
    auto* stroke = new WkBrushing(Qt::red);
    stroke->brushing().beginStroke(edge - QPoint(strokeLength / 2, 0));
    stroke->brushing().strokeTo(edge + QPoint(strokeLength / 2, 0));
    seconds[Stroke] = timeUntilDrawn(paints, [&] {
        queue.submit(new PxCmdSelect(&model, stroke, PxStClasses, PxStBackground, PxSelectLocal, false));
    });
    seconds[UndoStroke] = timeUntilDrawn(paints, undo);
    seconds[RedoStroke] = timeUntilDrawn(paints, [&] { queue.submit(new PxCmdRedo(&model)); });
    seconds[AutoFill] = timeUntilDrawn(paints, [&] { model.autoFillImageSlot(); });
    seconds[UndoAutoFill] = timeUntilDrawn(paints, undo);
    undo();
    queue.waitUntilIdle();
    return seconds;
}

std::string inSeconds(double seconds)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f s", seconds);
    return text;
}

} // namespace

int main(int argc, char** argv)
{
    const QuietApplication application(argc, argv);

    QStringList arguments = QApplication::arguments();
    const bool asRow = arguments.removeOne("--row");
    if (arguments.size() != 1 && arguments.size() != 3) {
        std::fprintf(stderr, "usage: stroke_bench [--row] [PICTURE MARKS]\n");
        return 1;
    }
    const bench::Scene scene = bench::resized(
        arguments.size() == 3 ? bench::readScene(arguments[1].toStdString(), arguments[2].toStdString())
                              : bench::madeUpScene(),
        pictureSide, pictureSide);

    Window window;
    DocumentHost::install(&window);
    ViewHost::install(&window);
    PelluxThread queue;
    WkModel& model = *WkModel::theModel();
    model.setImage(WkSession::SettingsPreservation::TakeEngines, WkSession::LoadKind::Image,
                   new OvSourceImage(NamedImage(toQImage(scene.picture))), nullptr);
    model.setResolution(1);
    queue.waitUntilIdle();
    model.imageSegmentationStuff()->analyseImage();
    queue.waitUntilIdle();

    auto* keep = new WkBrushing(Qt::green);
    keep->brushing().setMask(toMask(bench::outlineStroke(scene.marks, bench::keepMark, brushSide)));
    queue.submit(new PxCmdSelect(&model, keep, PxStClasses, PxStForeground, PxSelectLocal, false));
    queue.waitUntilIdle();

    ImageView view;
    view.resize(viewSize);
    view.show();
    PaintCounter paints(*view.findChild<WkZoomWidget*>());
    const QPoint edge = edgeNearCentre(scene.marks);
    std::array<std::vector<double>, editCount> times;
    for (int run = 0; run < runsToTime; ++run) {
        view.fitImageOnScreenSlot();
        const Timings whole = timeEdits(paints, edge);
        view.zoomTo100PercentSlot();
        view.centreViewportOnSlot(edge);
        const Timings close = timeEdits(paints, edge);
        for (int edit = 0; edit < editCount; ++edit) {
            for (const auto& [view, timing] :
                 {std::pair("whole", whole[edit]), std::pair("100 %", close[edit])}) {
                if (!asRow)
                    std::printf("Run %d, %-13s %-6s prepared %.3f, engine done %.3f, drawn %.3f s\n", run + 1,
                                editNames[edit], view, timing.started, timing.finished, timing.drawn);
            }
            times[edit].push_back(std::max(whole[edit].drawn, close[edit].drawn));
        }
    }
    std::array<double, editCount> medians{};
    for (int edit = 0; edit < editCount; ++edit) {
        std::ranges::sort(times[edit]);
        medians[edit] = times[edit][runsToTime / 2];
    }

    std::printf("| Stroke of 200 pixels across, 100 MP at 1:1, to the masks drawn | 0.3 s | %s |\n",
                inSeconds(medians[Stroke]).c_str());
    std::printf("| Undo; redo of that | 0.3 s | %s; %s |\n", inSeconds(medians[UndoStroke]).c_str(),
                inSeconds(medians[RedoStroke]).c_str());
    std::printf("| Auto-Fill, 100 MP at 1:1; its undo | 0.3 s | %s; %s |\n",
                inSeconds(medians[AutoFill]).c_str(), inSeconds(medians[UndoAutoFill]).c_str());
    std::fflush(stdout);

    // Most of the picture is now unmarked, and Auto complex floods it as one region.
    queue.submit(new PxCmdUndo(&model));
    auto* across = new WkBrushing(Qt::green);
    const auto [from, to] = lineAcrossObject(scene.marks);
    across->brushing().beginStroke(from);
    across->brushing().strokeTo(to);
    queue.submit(new PxCmdSelect(&model, across, PxStClasses, PxStForeground, PxSelectExact, false));
    queue.waitUntilIdle();
    view.fitImageOnScreenSlot();
    std::vector<double> strokes;
    for (int run = 0; run < runsToTime; ++run) {
        const Timing timing = timeEdits(paints, edge)[Stroke];
        if (!asRow)
            std::printf("Run %d, stroke after one Keep stroke, whole: engine done %.3f, drawn %.3f s\n",
                        run + 1, timing.finished, timing.drawn);
        strokes.push_back(timing.drawn);
    }
    std::ranges::sort(strokes);
    std::printf("| The same stroke after a single Keep stroke across the object | 0.3 s | %s |\n",
                inSeconds(strokes[runsToTime / 2]).c_str());
    std::fflush(stdout);

    model.closeImage();
    queue.waitUntilIdle();
}
