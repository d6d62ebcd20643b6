// Times the opening of a 48-megapixel picture and of a project made of it in the main window, without a
// display: from the request to the first frame whose status line says "Loading file", and to the title
// that names the new document; the longest stall of the window's thread, the longest stand of the bar, and
// the longest that the status line stood empty before the document was set up, as drawn and as set.
//
//   open_bench [--row] [--keep FOLDER] [--size WIDTHxHEIGHT] [--download-memory | --cut | --received]
//              [PICTURE]
//
// The picture is enlarged to 8000 x 6000 (or the size asked for) with a little noise and written as a PNG;
// without one a scene is made up. The project is saved from the window with that picture open. Each figure is
// the median of three openings in the same process, so that the file comes from the system's cache. With
// --row only the rows of speed_bench's table are printed. --keep leaves the picture and the project,
// large.png and large.ovpj, in the folder, to be opened by hand.
//
// --download-memory tells instead what the picture adds to the peak of the process when it is opened and
// when it is downloaded from a server on the loopback interface, in turn, each over what was resident just
// before it, with the peak set back to that, and the longest that the event loop stood still meanwhile; each
// figure is the smaller of two. The made-up picture of 100 MP is a PNG larger than a download takes.
//
// --received times instead, as for a file, a drop of the picture's bytes and a download of it from a server
// on the loopback interface, each until the title names the new document, the status line watched until then.
//
// --cut tells instead how long the telling of a cut file from a damaged one takes: the picture as a PNG and
// as a JPEG, each cut at half its length, and each so cut with the mark that ends its format put back after
// the cut, as a damaged file has it; and the whole PNG with the length of its first chunk of pixels damaged.
// For each, the seconds that weighing its end takes on the calling thread, and what its Open in the window
// takes, to its box, medians of three, with the longest that the window's thread stood still in any of them
// and the medians of the longest that the status line stood empty before the box, as drawn and as set.

#include "ProcessStatus.h"
#include "QuietApplication.h"
#include "StallWatch.h"
#include "document/PelluxThread.h"
#include "files/FileHandler.h"
#include "files/ReceivedImages.h"
#include "image/FileEnds.h"
#include "support/Png.h"
#include "support/Scene.h"
#include "window/OvMainWindow.h"

#include <QDir>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QEvent>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressBar>
#include <QStatusBar>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <malloc.h>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int defaultWidth = 8000, defaultHeight = 6000;
constexpr int runsToTime = 3;

/// Seconds from the request to the first frame that says what is loaded, and to the title that names it;
/// and the longest that the window's event loop stood still from the request until the engine is idle.
struct Opening {
    std::optional<double> firstFrame;
    double title = 0;
    double longestStall = 0;
    double longestStand = 0;
    QString standsAt;
    double longestDrawnEmpty = 0;
    double longestHeldEmpty = 0;
};

/// The longest time that the status bar's progress bar stood at one share under the same words, from the
/// request until the engine is idle, looked at every 5 ms on the window's thread: a stall of that thread
/// counts as standing, since the bar cannot be repainted meanwhile.
class BarWatch {
public:
    explicit BarWatch(QStatusBar& bar) : bar_(bar), progress_(bar.findChild<QProgressBar*>())
    {
        if (!progress_)
            throw std::runtime_error("The status bar has no progress bar");
        QObject::connect(&timer_, &QTimer::timeout, [this] { look(); });
        clock_.start();
        timer_.start(5);
    }
    /// Takes the last look.
    void stop()
    {
        timer_.stop();
        look();
    }

    double longest = 0;
    QString where; ///< The words and the share of the longest stand.

private:
    void look()
    {
        const bool shown = progress_->isVisibleTo(bar_.window());
        const QString now = shown ? bar_.currentMessage() + QStringLiteral(" at ") +
                                        QString::number(progress_->value()) + QStringLiteral(" %")
                                  : QString();
        const double at = clock_.nsecsElapsed() / 1e9;
        if (!shown_.isEmpty() && at - since_ > longest) {
            longest = at - since_;
            where = shown_;
        }
        if (now != shown_) {
            shown_ = now;
            since_ = at;
        }
    }

    QStatusBar& bar_;
    QProgressBar* progress_;
    QTimer timer_;
    QElapsedTimer clock_;
    QString shown_;
    double since_ = 0;
};

/// The longest that the status line stood empty, as it was last drawn and as it was last set: from a frame
/// that drew it empty, or a change that emptied it, to the next that gave it words, or to `stop`. A stall of
/// the window's thread after an empty frame counts whole, since that frame is what the user sees meanwhile.
class EmptyWatch : public QObject {
public:
    /// With `toABox`, the watch stops as the first box is drawn, which the user then reads.
    explicit EmptyWatch(QStatusBar& bar, bool toABox = false) : bar_(bar), toABox_(toABox)
    {
        qApp->installEventFilter(this);
        changes_ = connect(&bar, &QStatusBar::messageChanged, this, [this](const QString& text) {
            if (!stopped_)
                held.look(text.isEmpty(), clock_);
        });
        clock_.start();
    }
    ~EmptyWatch() override { qApp->removeEventFilter(this); }

    bool eventFilter(QObject* target, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && target == &bar_ && !stopped_)
            drawn.look(bar_.currentMessage().isEmpty(), clock_);
        if (event->type() == QEvent::Paint && toABox_ && qobject_cast<QMessageBox*>(target))
            stop();
        return false;
    }
    void stop()
    {
        if (std::exchange(stopped_, true))
            return;
        drawn.look(false, clock_);
        held.look(false, clock_);
    }

    struct Span {
        double longest = 0;
        std::optional<double> emptySince;

        void look(bool empty, const QElapsedTimer& clock)
        {
            const double at = clock.nsecsElapsed() / 1e9;
            if (emptySince && !empty) {
                longest = std::max(longest, at - *emptySince);
                emptySince.reset();
            } else if (!emptySince && empty) {
                emptySince = at;
            }
        }
    };
    Span drawn, held;

private:
    QStatusBar& bar_;
    bool toABox_;
    QElapsedTimer clock_;
    QMetaObject::Connection changes_;
    bool stopped_ = false;
};

/// Notes when the status line is first painted saying "Loading file".
class FrameWatch : public QObject {
public:
    FrameWatch(QStatusBar& bar, const QElapsedTimer& clock) : bar_(bar), clock_(clock)
    {
        bar.installEventFilter(this);
    }

    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !seen && bar_.currentMessage().startsWith("Loading file"))
            seen = clock_.nsecsElapsed() / 1e9;
        return false;
    }

    std::optional<double> seen;

private:
    QStatusBar& bar_;
    const QElapsedTimer& clock_;
};

Opening open(OvMainWindow& window, const QString& named, const std::function<void()>& request,
             bool emptyUntilTitled);

Opening open(OvMainWindow& window, const QString& path, const QString& named)
{
    return open(
        window, named, [&] { window.fileHandler()->loadFile(path); }, false);
}

/// With `emptyUntilTitled`, the status line is watched until the title names the document, for a request
/// that hands the picture on later; otherwise until `request` returns.
Opening open(OvMainWindow& window, const QString& named, const std::function<void()>& request,
             bool emptyUntilTitled)
{
    window.fileHandler()->fileCloseSlot();
    PelluxThread::instance()->waitUntilIdle();
    QElapsedTimer clock;
    FrameWatch watch(*window.statusBar(), clock);
    std::optional<double> titled;
    const QMetaObject::Connection titles = QObject::connect(&window, &QWidget::windowTitleChanged, [&] {
        if (!titled && window.windowTitle().contains(named))
            titled = clock.nsecsElapsed() / 1e9;
    });
    EmptyWatch empty(*window.statusBar());
    const QMetaObject::Connection emptyTitled = QObject::connect(&window, &QWidget::windowTitleChanged, [&] {
        if (emptyUntilTitled && window.windowTitle().contains(named))
            empty.stop();
    });
    clock.start();
    const StallWatch stalls;
    BarWatch bar(*window.statusBar());
    // The request comes from the event loop, as a menu's would.
    QTimer::singleShot(0, window.fileHandler(), [&] {
        request();
        if (!emptyUntilTitled)
            empty.stop();
    });
    while (!(titled && PelluxThread::instance()->isIdle()) && clock.elapsed() < 120'000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QObject::disconnect(titles);
    QObject::disconnect(emptyTitled);
    if (!titled)
        throw std::runtime_error("No title named " + named.toStdString());
    PelluxThread::instance()->waitUntilIdle();
    bar.stop();
    return {watch.seen,          *titled,           stalls.longest, bar.longest, bar.where,
            empty.drawn.longest, empty.held.longest};
}

Opening median(const std::function<Opening()>& open)
{
    std::vector<Opening> runs;
    for (int run = 0; run < runsToTime; ++run)
        runs.push_back(open());
    Opening middle;
    std::ranges::sort(runs, {}, &Opening::title);
    middle.title = runs[runs.size() / 2].title;
    std::ranges::sort(runs, {}, &Opening::longestStall);
    middle.longestStall = runs[runs.size() / 2].longestStall;
    std::ranges::sort(runs, {}, &Opening::longestStand);
    middle.longestStand = runs[runs.size() / 2].longestStand;
    middle.standsAt = runs[runs.size() / 2].standsAt;
    std::ranges::sort(runs, {}, &Opening::longestDrawnEmpty);
    middle.longestDrawnEmpty = runs[runs.size() / 2].longestDrawnEmpty;
    std::ranges::sort(runs, {}, &Opening::longestHeldEmpty);
    middle.longestHeldEmpty = runs[runs.size() / 2].longestHeldEmpty;
    std::vector<double> frames;
    for (const Opening& run : runs) {
        if (run.firstFrame)
            frames.push_back(*run.firstFrame);
    }
    // A frame that comes in some runs and not in others is no frame to count on.
    if (frames.size() == runs.size()) {
        std::ranges::sort(frames);
        middle.firstFrame = frames[frames.size() / 2];
    }
    return middle;
}

std::string figures(const Opening& opening)
{
    char text[320];
    if (opening.firstFrame)
        std::snprintf(text, sizeof text,
                      "%.0f ms to the first frame that says so, %.2f s to the title, longest stall %.2f s",
                      *opening.firstFrame * 1000, opening.title, opening.longestStall);
    else
        std::snprintf(text, sizeof text, "no frame says so, %.2f s to the title, longest stall %.2f s",
                      opening.title, opening.longestStall);
    char stand[320];
    std::snprintf(
        stand, sizeof stand,
        ", the bar standing at most %.2f s (%s), the status line empty at most %.1f ms as drawn and "
        "%.1f ms as set",
        opening.longestStand, qPrintable(opening.standsAt), opening.longestDrawnEmpty * 1000,
        opening.longestHeldEmpty * 1000);
    return text + std::string(stand);
}

/// Serves one file over HTTP to every request, from the disk a piece at a time, so that it holds no more
/// of it in memory than a piece.
class FileServer {
public:
    explicit FileServer(const QString& path) : path_(path)
    {
        if (!listener_.listen(QHostAddress::LocalHost))
            throw std::runtime_error("No server");
        QObject::connect(&listener_, &QTcpServer::newConnection, [this] {
            QTcpSocket* client = listener_.nextPendingConnection();
            QObject::connect(client, &QTcpSocket::readyRead, client, [this, client] { hear(*client); });
            QObject::connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
        });
    }

    QString address() const
    {
        return QString("http://127.0.0.1:%1/%2").arg(listener_.serverPort()).arg(QFileInfo(path_).fileName());
    }

private:
    void hear(QTcpSocket& client)
    {
        while (client.canReadLine()) {
            const QByteArray line = client.readLine().trimmed();
            if (line.startsWith("HEAD ") || line.startsWith("GET "))
                withBody_ = line.startsWith("GET ");
            else if (line.isEmpty())
                answer(client);
        }
    }

    void answer(QTcpSocket& client)
    {
        auto file = std::make_shared<QFile>(path_);
        if (!file->open(QIODevice::ReadOnly))
            throw std::runtime_error("No picture to serve");
        client.write("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: " +
                     QByteArray::number(file->size()) + "\r\n\r\n");
        if (!withBody_)
            return;
        constexpr qint64 piece = 1 << 20;
        const auto more = [&client, file] {
            while (client.bytesToWrite() < piece && !file->atEnd())
                client.write(file->read(piece));
        };
        QObject::connect(&client, &QTcpSocket::bytesWritten, &client, more);
        more();
    }

    QString path_;
    QTcpServer listener_;
    bool withBody_ = false;
};

/// What `bring` adds to the peak of the process over what is resident before it, with what was freed before
/// given back to the system and the peak set back to the resident set; and the longest stall of the event
/// loop. Ends when the title names `named`; `door` names the way in for a failure.
std::pair<double, double> addedToPeak(OvMainWindow& window, const QString& named, const std::string& door,
                                      const std::function<void()>& bring)
{
    window.fileHandler()->fileCloseSlot();
    PelluxThread::instance()->waitUntilIdle();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    malloc_trim(0);
    QFile clear("/proc/self/clear_refs");
    if (!clear.open(QIODevice::WriteOnly) || clear.write("5") != 1)
        throw std::runtime_error("The peak of the process cannot be set back");
    clear.close();
    const double resident = statusMegabytes("VmRSS:");
    QElapsedTimer clock;
    clock.start();
    const StallWatch stalls;
    QTimer::singleShot(0, window.fileHandler(), bring);
    while (!(window.windowTitle().contains(named) && PelluxThread::instance()->isIdle()) &&
           clock.elapsed() < 120'000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    if (!window.windowTitle().contains(named))
        throw std::runtime_error("No title named " + named.toStdString() + " after " + door);
    PelluxThread::instance()->waitUntilIdle();
    return {statusMegabytes("VmHWM:") - resident, stalls.longest};
}

void printDownloadMemory(OvMainWindow& window, const QString& picture, const QString& megapixels)
{
    const FileServer server(picture);
    const QByteArray address = server.address().toUtf8();
    std::pair opened{1e300, 1e300}, downloaded{1e300, 1e300};
    const auto least = [](std::pair<double, double>& figures, std::pair<double, double> run) {
        figures = {std::min(figures.first, run.first), std::min(figures.second, run.second)};
    };
    for (int run = 0; run < 2; ++run) {
        least(opened,
              addedToPeak(window, "large.png", "Open", [&] { window.fileHandler()->loadFile(picture); }));
        least(downloaded, addedToPeak(window, "large.png", "a download",
                                      [&] { servicesStringDropped(address.constData()); }));
    }
    std::printf(
        "| Download a %s MP picture | adds no more to the peak than Open | %.0f MB, longest stall %.2f s; "
        "Open %.0f MB, %.2f s |\n",
        qPrintable(megapixels), downloaded.first, downloaded.second, opened.first, opened.second);
    std::fflush(stdout);
}

/// The picture's bytes dropped as another program drops them, and the picture downloaded from a server on
/// the loopback interface: each until the document is set up.
void printReceived(OvMainWindow& window, const QString& picture, const QString& megapixels)
{
    QFile file(picture);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("Cannot read the picture");
    const QByteArray bytes = file.readAll();
    const Opening dropped = median([&] {
        return open(
            window, "dropped picture",
            [&] {
                QMimeData data;
                data.setImageData(QImage(1, 1, QImage::Format_RGB32));
                data.setData("image/png", bytes);
                QDropEvent event({}, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
                imageViewDrop(&event, {});
            },
            true);
    });
    const FileServer server(picture);
    const QByteArray address = server.address().toUtf8();
    const Opening downloaded = median([&] {
        return open(
            window, "large.png", [&] { servicesStringDropped(address.constData()); }, true);
    });
    std::printf("| Drop a %s MP picture's bytes | the first frame says so | %s |\n", qPrintable(megapixels),
                figures(dropped).c_str());
    std::printf("| Download a %s MP picture | the first frame says so | %s |\n", qPrintable(megapixels),
                figures(downloaded).c_str());
    std::fflush(stdout);
}

/// A copy of `path` cut at half its length, with `mark` after the cut where one is given.
QString cutCopy(const QString& path, const QString& to, const QByteArray& mark)
{
    QFile whole(path);
    QFile cut(to);
    if (!whole.open(QIODevice::ReadOnly) || !cut.open(QIODevice::WriteOnly))
        throw std::runtime_error("Cannot cut " + path.toStdString());
    const QByteArray half = whole.read(whole.size() / 2);
    if (cut.write(half + mark) != half.size() + mark.size())
        throw std::runtime_error("Cannot write " + to.toStdString());
    return to;
}

/// A copy of the PNG at `path` whose first chunk of pixels claims to run far past the end of the file, as
/// one damaged byte makes it: the file ends with its end chunk, and all that follows the damage is read to
/// tell that.
QString damagedLengthCopy(const QString& path, const QString& to)
{
    QFile whole(path);
    QFile damaged(to);
    if (!whole.open(QIODevice::ReadOnly) || !damaged.open(QIODevice::WriteOnly))
        throw std::runtime_error("Cannot damage " + path.toStdString());
    QByteArray bytes = whole.readAll();
    const qsizetype type = bytes.indexOf("IDAT");
    if (type < 4)
        throw std::runtime_error("No pixels in " + path.toStdString());
    bytes[type - 4] = 0x7F;
    if (damaged.write(bytes) != bytes.size())
        throw std::runtime_error("Cannot write " + to.toStdString());
    return to;
}

double medianSeconds(const std::function<double()>& run)
{
    std::vector<double> times;
    for (int count = 0; count < runsToTime; ++count)
        times.push_back(run());
    std::ranges::sort(times);
    return times[times.size() / 2];
}

/// Weighs the end of each cut file on this thread, and opens it in the window as a user would.
void printCutFiles(OvMainWindow& window, const QString& png, const QString& folder, const QString& megapixels)
{
    const QString jpeg = folder + "/large.jpg";
    QImageWriter writer(jpeg, "jpeg");
    writer.setQuality(90);
    QImageReader reader(png);
    reader.setAllocationLimit(0);
    if (!writer.write(reader.read()))
        throw std::runtime_error("Cannot write the JPEG");
    const struct {
        const char* what;
        QString path;
        QByteArray format;
    } files[] = {
        {"PNG, cut", cutCopy(png, folder + "/cut.png", {}), "png"},
        {"PNG, cut and ended",
         cutCopy(png, folder + "/ended.png", QByteArray("\0\0\0\0IEND\xAE\x42\x60\x82", 12)), "png"},
        {"PNG, a length damaged", damagedLengthCopy(png, folder + "/damaged.png"), "png"},
        {"JPEG, cut", cutCopy(jpeg, folder + "/cut.jpg", {}), "jpeg"},
        {"JPEG, cut and ended", cutCopy(jpeg, folder + "/ended.jpg", "\xFF\xD9"), "jpeg"},
    };
    std::printf("| %s MP file | Weighing its end | Its end | Open to its box | Longest stall "
                "| Status line empty before the box, drawn / set |\n|---|---|---|---|---|---|\n",
                qPrintable(megapixels));
    for (const auto& file : files) {
        FileEnd end = FileEnd::whole;
        const double weighing = medianSeconds([&] {
            QFile device(file.path);
            if (!device.open(QIODevice::ReadOnly))
                throw std::runtime_error("Cannot read " + file.path.toStdString());
            QElapsedTimer clock;
            clock.start();
            end = fileEndOf(device, file.format);
            return clock.nsecsElapsed() / 1e9;
        });
        double stall = 0;
        std::vector<double> drawnEmpty, heldEmpty;
        const double opening = medianSeconds([&] {
            window.fileHandler()->fileCloseSlot();
            PelluxThread::instance()->waitUntilIdle();
            bool done = false;
            QElapsedTimer clock;
            clock.start();
            const StallWatch stalls;
            EmptyWatch empty(*window.statusBar(), true);
            QTimer::singleShot(0, window.fileHandler(), [&] {
                window.fileHandler()->loadFile(file.path);
                empty.stop();
                done = true;
            });
            while (!done && clock.elapsed() < 120'000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            const double seconds = clock.nsecsElapsed() / 1e9;
            PelluxThread::instance()->waitUntilIdle();
            stall = std::max(stall, stalls.longest);
            drawnEmpty.push_back(empty.drawn.longest);
            heldEmpty.push_back(empty.held.longest);
            return seconds;
        });
        const char* ends[] = {"whole", "cut", "damaged", "may be cut"};
        std::ranges::sort(drawnEmpty);
        std::ranges::sort(heldEmpty);
        std::printf("| %s | %.3f s | %s | %.2f s | %.2f s | %.1f ms / %.1f ms |\n", file.what, weighing,
                    ends[int(end)], opening, stall, drawnEmpty[drawnEmpty.size() / 2] * 1000,
                    heldEmpty[heldEmpty.size() / 2] * 1000);
        std::fflush(stdout);
    }
}

} // namespace

int main(int argc, char** argv)
try {
    const QuietApplication application(argc, argv);
    QStringList arguments = QApplication::arguments();
    const bool asRow = arguments.removeOne("--row");
    const bool downloadMemory = arguments.removeOne("--download-memory");
    const bool cutFiles = arguments.removeOne("--cut");
    const bool received = arguments.removeOne("--received");
    const qsizetype keepAt = arguments.indexOf("--keep");
    const QString kept = keepAt > 0 ? arguments.value(keepAt + 1) : QString();
    if (keepAt > 0)
        arguments.remove(keepAt, std::min<qsizetype>(2, arguments.size() - keepAt));
    int width = defaultWidth, height = defaultHeight;
    if (const qsizetype sizeAt = arguments.indexOf("--size"); sizeAt > 0) {
        const QStringList sides = arguments.value(sizeAt + 1).split('x');
        width = sides.value(0).toInt();
        height = sides.value(sides.size() == 2 ? 1 : -1).toInt();
        if (width <= 0 || height <= 0)
            throw std::invalid_argument("--size wants WIDTHxHEIGHT");
        arguments.remove(sizeAt, std::min<qsizetype>(2, arguments.size() - sizeAt));
    }
    const QString megapixels = QString::number(qRound(width * double(height) / 1e6));

    bench::Scene scene = bench::madeUpScene();
    if (arguments.size() > 1) {
        scene.picture = bench::readColourPng(arguments[1].toStdString());
        scene.marks = bench::GreyImage(scene.picture.width, scene.picture.height);
    }
    const QTemporaryDir folder;
    const QDir into(kept.isEmpty() ? folder.path() : kept);
    const QString picture = into.filePath("large.png");
    const QString project = into.filePath("large.ovpj");
    bench::writePng(picture.toStdString(), bench::resized(scene, width, height).picture);

    auto* window = new OvMainWindow;
    window->show();
    // Nothing is left unsaved that a dialog would ask about, but a box must never wait for a user.
    QTimer boxes;
    QObject::connect(&boxes, &QTimer::timeout, [] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
            box->reject();
    });
    boxes.start(100);
    if (cutFiles) {
        printCutFiles(*window, picture, into.path(), megapixels);
        window->fileHandler()->fileCloseSlot();
        delete window;
        return EXIT_SUCCESS;
    }
    if (received) {
        if (!asRow)
            std::printf("| Work | Target | Measured |\n|---|---|---|\n");
        printReceived(*window, picture, megapixels);
        window->fileHandler()->fileCloseSlot();
        delete window;
        return EXIT_SUCCESS;
    }
    if (downloadMemory) {
        if (!asRow)
            std::printf("| Work | Target | Measured |\n|---|---|---|\n");
        printDownloadMemory(*window, picture, megapixels);
        window->fileHandler()->fileCloseSlot();
        delete window;
        return EXIT_SUCCESS;
    }
    window->fileHandler()->loadFile(picture);
    PelluxThread::instance()->waitUntilIdle();
    if (!window->fileHandler()->writeProjectFile(project))
        throw std::runtime_error("Cannot save the project");

    const Opening ofPicture = median([&] { return open(*window, picture, "large.png"); });
    const Opening ofProject = median([&] { return open(*window, project, "large.png"); });
    if (!asRow)
        std::printf("| Work | Target | Measured |\n|---|---|---|\n");
    std::printf("| Open a %s MP picture | the first frame says so | %s |\n", qPrintable(megapixels),
                figures(ofPicture).c_str());
    std::printf("| Open a %s MP project | the first frame says so | %s |\n", qPrintable(megapixels),
                figures(ofProject).c_str());
    std::fflush(stdout);
    window->fileHandler()->fileCloseSlot();
    delete window;
    return EXIT_SUCCESS;
} catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return EXIT_FAILURE;
}
