// Drives the main window, without a display, through a session on a picture of 100 megapixels worked at 1:1,
// and gives for each action the longest time that the window's event loop stood still, from the action to
// the end of its work (the engine idle, no file read or written) and a tenth of a second more, as a timer
// that asks for every turn of the loop sees it.
//
//   session_bench [--row] [--only NAME,NAME...] [--stacks MS] [--settings-on-disk] [--side N] [PICTURE]
//
// The picture is enlarged to 10000 x 10000 (N x N with --side) with a little noise and written as a PNG;
// without one a scene is made up. Each action comes once, in the order of a user's session: open, the
// Workspace Resolution to 1:1, a stroke of each brush, Auto-Fill, Undo, Redo, a rectangle patch over the
// whole picture and a change of its blending, Create Cut-Out, each tab, zoom and pan, Save, Save Project,
// Load Project, Revert Project, the resolution to 1:2 and back, a stroke and a forced edge across the whole
// picture, Revert All, Close, Load Project again, and Quit just after a change of the Color Workspace's bits
// has its map of the whole picture counted on the engine's thread. Every dialog is answered as by a user who
// saves, and each file goes to a temporary folder. --only prints the rows of the actions whose names begin so
// alone (the session is the same); --row leaves out the table's head; --stacks writes to standard error the
// stacks of the window's thread through each stretch longer than MS milliseconds;
// --settings-on-disk has the window write its settings where they are kept, as it did before they were kept
// in memory and copied there on a thread of their own. Beside
// Load Project is the copy of the masks that the window's thread made before the engine's thread made it,
// timed there in the same run; beside Quit, how long the window took to go.

#include "QuietApplication.h"
#include "StallStacks.h"
#include "StallWatch.h"
#include "document/ForcedEdge.h"
#include "document/PelluxThread.h"
#include "document/WkModel.h"
#include "document/overlay/WkStatusArray.h"
#include "files/FileHandler.h"
#include "files/FileWrite.h"
#include "panels/RegionalProperties.h"
#include "panels/ViewOptions.h"
#include "panels/colour/ColourCountCommand.h"
#include "panels/colour/ColourWorkspace.h"
#include "support/Png.h"
#include "support/Scene.h"
#include "support/SettingsMirror.h"
#include "view/WkZoomWidget.h"
#include "window/OvMainWindow.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QGroupBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QScrollBar>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <time.h>
#include <vector>

namespace {

/// The actions' points are given on a picture of this side, and moved onto the picture of `side`.
constexpr int frame = 10000;
int side = frame;

QPointF onPicture(QPointF point)
{
    return point * (double(side) / frame);
}

/// Answers each dialog as a user who saves to `target`, or opens it: names it in a file dialog, and presses
/// the first of Discard, Yes and OK that a box has.
class User {
public:
    User()
    {
        QObject::connect(&poll_, &QTimer::timeout, [this] { answer(); });
        poll_.start(5);
    }

    QString target;

private:
    void answer()
    {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        if (auto* chooser = qobject_cast<QFileDialog*>(dialog)) {
            chooser->setOption(QFileDialog::DontConfirmOverwrite);
            chooser->findChild<QLineEdit*>("fileNameEdit")->setText(target);
            return dialog->accept();
        }
        const auto* box = qobject_cast<QMessageBox*>(dialog);
        for (const QMessageBox::StandardButton button :
             {QMessageBox::Discard, QMessageBox::Yes, QMessageBox::Ok}) {
            if (box && box->button(button))
                return box->button(button)->click();
        }
        dialog->reject();
    }

    QTimer poll_;
};

OvMainWindow& window()
{
    return *OvMainWindow::instance();
}

WkZoomWidget& canvas()
{
    return *window().findChild<WkZoomWidget*>();
}

QAction& action(const QString& text)
{
    for (QAction* candidate : window().actions()) {
        if (candidate->text().remove('&') == text)
            return *candidate;
    }
    throw std::runtime_error("No action " + text.toStdString());
}

bool isBusy()
{
    const PelluxThread* engine = PelluxThread::instance();
    return (engine && !engine->isIdle()) || FileWrite::isRunning() || QApplication::activeModalWidget();
}

/// Runs `work` from the event loop, as a menu or the mouse would, and gives the longest stall from then until
/// the work has ended and a tenth of a second more.
double longestStall(const std::function<void()>& work)
{
    const StallWatch stalls;
    bool done = false;
    QTimer::singleShot(0, qApp, [&] {
        work();
        done = true;
    });
    QElapsedTimer clock;
    clock.start();
    QElapsedTimer quiet;
    quiet.start();
    while (clock.elapsed() < 600'000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (!done || isBusy())
            quiet.restart();
        else if (quiet.elapsed() > 100)
            break;
    }
    if (!done || isBusy())
        throw std::runtime_error("The work did not end");
    return stalls.longest;
}

QPoint onCanvas(QPointF point)
{
    return canvas().imageRect().topLeft() + (point * canvas().zoomFactor()).toPoint();
}

void drag(QPointF from, QPointF to)
{
    from = onPicture(from);
    to = onPicture(to);
    QTest::mousePress(&canvas(), Qt::LeftButton, {}, onCanvas(from));
    QTest::mouseMove(&canvas(), onCanvas((from + to) / 2));
    QTest::mouseMove(&canvas(), onCanvas(to));
    QTest::mouseRelease(&canvas(), Qt::LeftButton, {}, onCanvas(to));
}

void setResolution(int divisor)
{
    QComboBox* box = window().findChild<ViewOptions*>()->resolutionBox();
    box->setCurrentIndex(box->findData(divisor));
}

template <typename Control>
Control& firstIn(const QWidget& parent, const char* property, const QString& text)
{
    for (Control* control : parent.findChildren<Control*>()) {
        if (control->property(property).toString().startsWith(text))
            return *control;
    }
    throw std::runtime_error("No control says " + text.toStdString());
}

double monotonicSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

struct Row {
    QString action;
    double seconds;
};

} // namespace

int main(int argc, char** argv)
try {
    const QuietApplication application(argc, argv);
    QStringList arguments = QApplication::arguments();
    const bool asRows = arguments.removeOne("--row");
    QStringList only;
    if (const qsizetype at = arguments.indexOf("--only"); at > 0) {
        only = arguments.value(at + 1).split(',');
        arguments.remove(at, std::min<qsizetype>(2, arguments.size() - at));
    }
    // As the program keeps them, but with --settings-on-disk, which writes them where they are kept, as the
    // window's thread did before.
    std::unique_ptr<SettingsMirror> settingsMirror;
    if (!arguments.removeOne("--settings-on-disk"))
        settingsMirror = SettingsMirror::start();
    if (const qsizetype at = arguments.indexOf("--side"); at > 0) {
        side = std::clamp(arguments.value(at + 1).toInt(), 1000, 20000);
        arguments.remove(at, std::min<qsizetype>(2, arguments.size() - at));
    }
    const int megapixels = int(std::lround(double(side) * side / 1e6));
    std::unique_ptr<StallStacks> stacks;
    if (const qsizetype at = arguments.indexOf("--stacks"); at > 0) {
        stacks = std::make_unique<StallStacks>(std::chrono::milliseconds(arguments.value(at + 1).toInt()));
        arguments.remove(at, std::min<qsizetype>(2, arguments.size() - at));
    }
    bench::Scene scene = bench::madeUpScene();
    if (arguments.size() > 1) {
        scene.picture = bench::readColourPng(arguments[1].toStdString());
        scene.marks = bench::GreyImage(scene.picture.width, scene.picture.height);
    }
    const QTemporaryDir folder;
    const QDir into(folder.path());
    const QString picture = into.filePath("large.png");
    const QString project = into.filePath("large.ovpj");
    bench::writePng(picture.toStdString(), bench::resized(scene, side, side).picture);

    new OvMainWindow;
    window().resize(1600, 1000);
    window().show();
    User user;
    std::vector<Row> rows;
    // The times of the system's monotonic clock let a profile of the run be cut by action.
    const auto time = [&](const QString& name, const std::function<void()>& work) {
        const double from = monotonicSeconds();
        rows.push_back({name, longestStall(work)});
        std::fprintf(stderr, "%s: %.3f s (%.3f to %.3f)\n", qPrintable(name), rows.back().seconds, from,
                     monotonicSeconds());
    };
    const auto choose = [](const QString& text) {
        return [text] {
            QAction& chosen = action(text);
            if (!chosen.isEnabled())
                throw std::runtime_error(text.toStdString() + " is disabled");
            chosen.trigger();
        };
    };

    time("Open", [&] { window().fileHandler()->loadFile(picture); });
    time("Workspace Resolution to 1:1", [] { setResolution(1); });
    if (WkModel::theModel()->resolution() != 1)
        throw std::runtime_error("The Workspace Resolution is not 1:1");
    choose("Fit on Screen")();
    const char* brushes[] = {"Keep", "Delete", "Blend", "Erase"};
    const char* reaches[] = {"Exact", "Local", "Global"};
    int across = 0;
    for (const char* reach : reaches) {
        for (const char* brush : brushes) {
            const QString name = QString("%1 %2 Brush").arg(brush, reach);
            choose(name)();
            const double x = 800 + 700 * across++;
            time("Stroke, " + name, [x] { drag({x, 1500}, {x, 8500}); });
        }
    }
    choose("Keep Local Brush")();
    time("Stroke, Keep Local Brush again", [] { drag({5000, 3000}, {5000, 7000}); });
    choose("Delete Local Brush")();
    time("Stroke, Delete Local Brush again", [] { drag({300, 300}, {300, 9700}); });
    time("Auto-Fill", choose("Auto-Fill Image"));
    time("Undo", choose("Undo"));
    time("Redo", choose("Redo"));
    choose("Rectangle Patch")();
    time("Rectangle patch over the whole picture", [] { drag({20, 20}, {frame - 20, frame - 20}); });
    time("Its blending changed", [] {
        auto& slider = firstIn<QSlider>(
            firstIn<QGroupBox>(*window().findChild<RegionalProperties*>(), "title", "Intelligent Blending"),
            "objectName", {});
        slider.setValue(slider.value() == slider.minimum() ? slider.maximum() : slider.minimum());
    });
    time("Create Cut-Out", choose("Create Cut-Out"));
    for (const char* tab : {"Source", "Cut-out", "Workspace"})
        time(QString("%1 tab").arg(tab), choose(tab));
    time("Zoom in four times", [&] {
        for (int step = 0; step < 4; ++step)
            choose("Zoom In")();
    });
    time("Pan", [] {
        const auto scrollBars = window().findChildren<QScrollBar*>();
        for (QScrollBar* bar : scrollBars) {
            if (bar->isVisible())
                bar->setValue((bar->minimum() + bar->maximum()) / 2);
        }
    });
    time("Actual Pixels", choose("Actual Pixels"));
    time("Fit on Screen", choose("Fit on Screen"));
    user.target = into.filePath("large_cutout.png");
    time("Save", choose("Save"));
    user.target = project;
    time("Save Project", choose("Save Project"));
    time("Load Project", choose("Load Project..."));
    // The copy of the masks that the command which hands them to the engine made on the window's thread
    // before it was made on the engine's; the same size as the one it makes now.
    const double copyAsBefore = [] {
        QElapsedTimer clock;
        clock.start();
        const QImage copy = WkModel::theModel()->statusArray()->statusImage().copy();
        if (copy.isNull())
            throw std::runtime_error("No room for the copy of the masks");
        return double(clock.nsecsElapsed()) / 1e9;
    }();
    time("Revert Project", choose("Revert Project"));
    time("Workspace Resolution to 1:2", [] { setResolution(2); });
    time("Workspace Resolution back to 1:1", [] { setResolution(1); });
    choose("Keep Exact Brush")();
    time("Stroke across the whole picture", [] { drag({300, 300}, {frame - 300, frame - 300}); });
    time("Forced edge across the whole picture", [] {
        // As the tool finishes a line of two points.
        auto* edge = new ForcedEdge(onPicture({200, frame - 200}), ForcedEdge::MinWidth);
        edge->polygon().addVertex(onPicture({frame - 200, 200}));
        edge->beginEngineWork();
        edge->activate();
    });
    time("Revert All", choose("Revert All"));
    time("Close", choose("Close"));
    time("Load Project into an empty window", choose("Load Project..."));
    window().findChild<ColourWorkspace*>()->setUserVisible(true);
    time("Color Workspace shown", [] {});
    double quitSeconds = 0;
    time("Quit", [&] {
        auto& bits = *window().findChild<QSlider*>("colourBits_");
        bits.setValue(bits.value() == bits.maximum() ? bits.minimum() : bits.maximum());
        QElapsedTimer patience;
        patience.start();
        const PelluxThread& engine = *PelluxThread::instance();
        while (!qobject_cast<ColourCountCommand*>(engine.currentCommand()) && patience.elapsed() < 10'000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        if (!qobject_cast<ColourCountCommand*>(engine.currentCommand()))
            throw std::runtime_error("The Color Workspace's map was not counted on the engine's thread");
        QElapsedTimer clock;
        clock.start();
        window().close();
        delete OvMainWindow::instance();
        quitSeconds = double(clock.nsecsElapsed()) / 1e9;
    });

    if (!asRows)
        std::printf("| Work | Target | Measured |\n|---|---|---|\n");
    for (const Row& row : rows) {
        if (!only.isEmpty() &&
            std::ranges::none_of(only, [&](const QString& name) { return row.action.startsWith(name); }))
            continue;
        std::printf("| %s, %d MP at 1:1: the window's thread's longest stretch | 0.1 s | %.3f s |\n",
                    qPrintable(row.action), megapixels, row.seconds);
        // Beside it, timed on the window's thread in the same run, the copy that held it before.
        if (row.action == "Load Project")
            std::printf("| Load Project, %d MP at 1:1: the copy of the masks that the window's thread made "
                        "before | none | %.3f s |\n",
                        megapixels, copyAsBefore);
        if (row.action == "Quit")
            std::printf("| Quit, %d MP at 1:1, with the Color Workspace's map counted: until the window has "
                        "gone | none | %.3f s |\n",
                        megapixels, quitSeconds);
    }
    return EXIT_SUCCESS;
} catch (const std::exception& error) {
    std::fprintf(stderr, "session_bench: %s\n", error.what());
    return EXIT_FAILURE;
}
