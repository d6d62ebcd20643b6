// Times the canvas's repaints for a 24-megapixel picture in a 1920 x 1080 view, without a display.
//
//   canvas_bench [PICTURE [DIVISOR]]
//
// The picture is enlarged to 6000 x 4000; without one a pattern is made up. QT_SCALE_FACTOR=2 gives a dense
// screen.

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
#include <vector>

namespace {

constexpr QSize pictureSize(6000, 4000);
constexpr QSize viewSize(1920, 1080);
constexpr int framesToTime = 21;

struct Window : DocumentHost, ViewHost {
    int brushSize() const override { return 40; }
    bool isShowVectorEdgesChecked() const override { return showsEdges; }
    QBrush backgroundBrush() const override { return checker; }

    bool showsEdges = false;
    QPixmap checker{":/images/background_checker.png"};
};

QImage madeUpPicture()
{
    QImage small(pictureSize / 40, QImage::Format_ARGB32);
    for (int y = 0; y < small.height(); ++y) {
        for (int x = 0; x < small.width(); ++x)
            small.setPixel(x, y, qRgb(x * y % 251, (x * 7 + y * y) % 241, (x ^ y) * 2));
    }
    return small;
}

void openAndCutOut(const QImage& picture, int divisor)
{
    WkModel& model = *WkModel::theModel();
    PelluxThread& queue = *PelluxThread::instance();
    const QImage large = picture.scaled(pictureSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    model.setImage(WkSession::SettingsPreservation::TakeEngines, WkSession::LoadKind::Image,
                   new OvSourceImage(NamedImage(large)), nullptr);
    if (divisor != 0)
        model.setResolution(divisor);
    queue.waitUntilIdle();
    model.imageSegmentationStuff()->analyseImage();
    queue.waitUntilIdle();

    auto* stroke = new WkBrushing(Qt::red);
    stroke->brushing().beginStroke({0, 0});
    stroke->brushing().strokeTo({pictureSize.width() * 1.0, pictureSize.height() * 1.0});
    queue.submit(new PxCmdSelect(&model, stroke, PxStUnassigned, PxStBackground, PxSelectLocal, false));
    queue.waitUntilIdle();
    model.autoFillImageWithKeepSlot();
    model.generateMaskSlot();
    queue.waitUntilIdle();
}

/// The median time from a change to the end of the repaint that it causes.
double medianMilliseconds(const std::function<void(int frame)>& change)
{
    QApplication::processEvents();
    std::vector<double> times;
    for (int frame = 0; frame < framesToTime; ++frame) {
        QElapsedTimer timer;
        timer.start();
        change(frame);
        QApplication::processEvents();
        times.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::ranges::sort(times);
    return times[times.size() / 2];
}

double timeBrushing(double zoom)
{
    const ImagePointF middle = WkModel::theModel()->imageRect().center();
    WkBrushing stroke(Qt::green);
    stroke.brushing().beginStroke(middle);
    return medianMilliseconds(
        [&](int frame) { stroke.brushing().strokeTo(middle + QPointF(12, 5) * frame / zoom); });
}

void printTimes(ImageView& view, const char* name)
{
    auto* canvas = view.findChild<WkZoomWidget*>();
    for (const double zoom : {0.33, 0.45, 0.6, 1.0, 4.0, 16.0}) {
        view.zoomToSlot(zoom);
        const double whole = medianMilliseconds([&](int) { canvas->update(); });
        const double panning = medianMilliseconds(
            [&](int frame) { view.panImageViewportSlot(QPoint(15, 9) * (frame % 2 ? -1 : 1)); });
        std::printf("%-20s %5.0f %% %8.1f %8.1f", name, zoom * 100, whole, panning);
        if (view.currentViewTab() == ViewTab::Workspace)
            std::printf(" %8.1f", timeBrushing(zoom));
        std::printf("\n");
    }
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const QApplication application(argc, argv);
    const QTemporaryDir settings;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
    QLoggingCategory::setFilterRules("default.debug=false\ndefault.warning=false");

    const QStringList arguments = QApplication::arguments();
    const QImage picture = arguments.size() > 1 ? QImage(arguments[1]) : madeUpPicture();
    if (picture.isNull()) {
        std::fprintf(stderr, "usage: canvas_bench [PICTURE [DIVISOR]]\n");
        return 1;
    }

    Window window;
    DocumentHost::install(&window);
    ViewHost::install(&window);
    PelluxThread queue;
    openAndCutOut(picture, arguments.value(2).toInt());

    ImageView view;
    view.resize(viewSize);
    view.show();
    std::printf(
        "Divisor %d, %g device pixels to a screen pixel. Median milliseconds:\n%-20s %7s %8s %8s %8s\n",
        WkModel::theModel()->resolution(), view.devicePixelRatio(), "", "zoom", "whole", "panning",
        "brushing");
    printTimes(view, "Workspace");
    window.showsEdges = true;
    printTimes(view, "Workspace with edges");
    view.sourceAction()->trigger();
    printTimes(view, "Source");
    view.cutoutAction()->trigger();
    printTimes(view, "Cut-out");

    WkModel::theModel()->closeImage();
    queue.waitUntilIdle();
}
