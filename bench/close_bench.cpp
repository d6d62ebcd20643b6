// Times how long the window's thread goes without turning its event loop while a document of 100 megapixels
// closes, its edges found at 1:8: as it closes now, where the pictures give their memory back on the
// engine's thread, and as it closed before, where that memory went back on the window's thread as the
// command that ended the sessions was deleted. For that, the bench holds the pictures' pixels until then and
// lets them go there; it checks that they then gave their memory back. Each way three times in turn. It also
// gives how long the bar of that command showed 100 % before the command ended, and how much of the masks'
// overlay, a byte a working pixel, the window still holds once the document has closed.
//
//   close_bench

#include "ProcessStatus.h"
#include "QuietApplication.h"
#include "document/DocumentHost.h"
#include "document/PelluxThread.h"
#include "document/SegmentationStuff.h"
#include "document/WkModel.h"
#include "document/commands/PxCmdEndSession.h"
#include "image/NamedImage.h"
#include "image/OvSourceImage.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <vector>

namespace {

constexpr QSize largeSize(10000, 10000);
constexpr int divisor = 8;
constexpr int runs = 3;

/// Opens a made-up picture of 100 MP, with noise that no compression would spare, and finds its edges.
void openLargeDocument()
{
    QImage picture(largeSize, QImage::Format_ARGB32);
    if (picture.isNull())
        throw std::runtime_error("No memory for the picture");
    std::uint32_t seed = 1;
    for (int y = 0; y < picture.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < picture.width(); ++x)
            row[x] = (seed = seed * 1664525 + 1013904223) | 0xFF000000;
    }
    WkModel& model = *WkModel::theModel();
    model.setImage(WkSession::SettingsPreservation::TakeEngines, WkSession::LoadKind::Image,
                   new OvSourceImage(NamedImage(picture)), nullptr);
    model.setResolution(divisor);
    PelluxThread::instance()->waitUntilIdle();
    model.imageSegmentationStuff()->analyseImage();
    PelluxThread::instance()->waitUntilIdle();
    if (!model.sourceImage() || model.sourceImage()->size() != largeSize || !model.outputImage())
        throw std::runtime_error("The picture did not open");
}

struct Closing {
    double longest = 0;   ///< Seconds of the longest stretch without a turn of the event loop.
    double givenBack = 0; ///< Megabytes that the pictures held by the bench gave back, as before.
    /// Seconds from the first report of 100 % by the command that ends the sessions to its end.
    double fullBeforeEnd = 0;
    double overlayBefore = 0; ///< Megabytes of the masks' overlay while the document was open.
    double overlayAfter = 0;  ///< The same once it has closed.
};

double overlayMegabytes()
{
    const QImage* overlay = WkModel::theModel()->statusOverlayImage();
    return overlay ? double(overlay->sizeInBytes()) / 1e6 : 0;
}

/// Closes the document as File > Close does, and keeps a tick on the window's thread every millisecond until
/// the engine is idle and a tenth of a second more. `asBefore` holds the pictures' pixels until the command
/// that ended the sessions is deleted.
Closing close(bool asBefore)
{
    WkModel& model = *WkModel::theModel();
    PelluxThread& queue = *PelluxThread::instance();
    std::vector<QImage> held;
    if (asBefore) {
        for (const OvSourceImage* picture : {model.sourceImage(), model.outputImage()})
            held.insert(held.end(), {picture->image(), picture->sampledImage()});
    }
    Closing closing;
    const QMetaObject::Connection finished =
        QObject::connect(&queue, &PelluxThread::commandFinished, [&](PelluxCommand* command) {
            if (held.empty() || !qobject_cast<PxCmdEndSession*>(command))
                return;
            QObject::connect(command, &QObject::destroyed, [&] {
                const double resident = statusMegabytes("VmRSS:");
                held.clear();
                closing.givenBack = resident - statusMegabytes("VmRSS:");
            });
        });

    // The reports come on the engine's thread, as the bar hears them; the end of the command on this one.
    using Clock = std::chrono::steady_clock;
    std::optional<Clock::time_point> full;
    std::optional<Clock::time_point> ended;
    const QMetaObject::Connection reports = QObject::connect(
        &queue, &PelluxThread::commandProgress, &queue,
        [&](int percent) {
            if (percent == 100 && !full && qobject_cast<PxCmdEndSession*>(queue.currentCommand()))
                full = Clock::now();
        },
        Qt::DirectConnection);
    const QMetaObject::Connection ends =
        QObject::connect(&queue, &PelluxThread::commandFinished, [&](PelluxCommand* command) {
            if (!ended && qobject_cast<PxCmdEndSession*>(command))
                ended = Clock::now();
        });

    QElapsedTimer clock;
    qint64 last = 0, longest = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - last);
        last = now;
    });
    closing.overlayBefore = overlayMegabytes();
    tick.start();
    clock.start();
    model.closeImage();
    queue.waitUntilIdle();
    QEventLoop settling;
    QTimer::singleShot(100, &settling, &QEventLoop::quit);
    settling.exec();
    tick.stop();
    QObject::disconnect(finished);
    QObject::disconnect(reports);
    QObject::disconnect(ends);
    if (model.sourceImage() || !held.empty() || !full || !ended)
        throw std::runtime_error("The document did not close");
    closing.overlayAfter = overlayMegabytes();
    closing.longest = double(longest) / 1e9;
    closing.fullBeforeEnd = std::chrono::duration<double>(*ended - *full).count();
    return closing;
}

} // namespace

int main(int argc, char** argv)
try {
    const QuietApplication application(argc, argv);
    DocumentHost window;
    DocumentHost::install(&window);
    PelluxThread queue;

    std::vector<double> now, before, full;
    double givenBack = 0, overlayBefore = 0, overlayAfter = 0;
    for (int run = 0; run < runs; ++run) {
        openLargeDocument();
        const Closing closed = close(false);
        now.push_back(closed.longest);
        full.push_back(closed.fullBeforeEnd);
        overlayBefore = std::max(overlayBefore, closed.overlayBefore);
        overlayAfter = std::max(overlayAfter, closed.overlayAfter);
        openLargeDocument();
        const Closing closing = close(true);
        before.push_back(closing.longest);
        givenBack = std::max(givenBack, closing.givenBack);
    }
    // The two pictures of 8 bits a pixel take 800 MB: as before, they went back on the window's thread.
    if (givenBack < 600) {
        std::fprintf(stderr, "close_bench: the pictures held as before gave back only %.0f MB\n", givenBack);
        return 1;
    }
    std::ranges::sort(now);
    std::ranges::sort(before);
    std::ranges::sort(full);
    std::printf("| Close a document of 100 MP at 1:%d: the window's thread's longest stretch | 0.1 s | as "
                "before, the pictures given back on that thread (%.0f MB), %.3f to %.3f s; now %.3f to "
                "%.3f s |\n",
                divisor, givenBack, before.front(), before.back(), now.front(), now.back());
    std::printf("| Close a document of 100 MP at 1:%d: how long Ending Session's bar shows 100 %% before the "
                "command ends | a moment | %.1f to %.1f ms |\n",
                divisor, full.front() * 1e3, full.back() * 1e3);
    std::printf(
        "| Close a document of 100 MP at 1:%d: the masks' overlay that the window still holds | none | "
        "%.2f MB while open, %.2f MB once closed |\n",
        divisor, overlayBefore, overlayAfter);
    return 0;
} catch (const std::exception& error) {
    std::fprintf(stderr, "close_bench: %s\n", error.what());
    return 1;
}
