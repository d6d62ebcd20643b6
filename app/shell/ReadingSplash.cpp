/*
 * Keeps a splash up to date while a file is read on another thread. The calling thread runs a
 * local event loop, in which a timer rewrites the message; the reader keeps what was thrown and
 * then asks the loop to quit.
 */
#include "shell/ReadingSplash.h"

#include "files/FileRead.h"
#include "files/ReadingPosition.h"
#include "support/DistributorConfig.h"

#include <QEventLoop>
#include <QIcon>
#include <QSplashScreen>
#include <QTimer>

#include <exception>
#include <optional>
#include <system_error>
#include <thread>

namespace {

/// How often the splash looks how far the reading has got.
constexpr int PollMilliseconds = 100;

/// Stays up when clicked, as the reading goes on.
class ReadingSplashScreen : public QSplashScreen {
public:
    using QSplashScreen::QSplashScreen;

protected:
    void mousePressEvent(QMouseEvent*) override {}
};

} // namespace

void readUnderSplash(const QString& name, const QFileDevice* file, const std::function<void()>& read,
                     const ThreadStart& start)
{
    const QString picture = DistributorConfig::instance().splashFile();
    ReadingSplashScreen splash(QIcon(picture).pixmap(QPixmap(picture).size()));
    const QString loading = FileRead::loadingText(name);
    std::optional<ReadingPosition> position;
    if (file)
        position.emplace(*file);
    const auto tell = [&] {
        // At 40 percent the loading text is followed by "(40 %)"; without a file it stands alone.
        splash.showMessage(position ? QString("%1 (%2 %)").arg(loading).arg(position->percent()) : loading,
                           Qt::AlignTop | Qt::AlignLeft, Qt::white);
    };
    tell();
    splash.show();

    QEventLoop loop;
    std::exception_ptr thrown;
    const auto work = [&] {
        try {
            read();
        } catch (...) {
            thrown = std::current_exception();
        }
        // Queued, so that a read that is over before the loop starts still ends it: a direct quit
        // would be lost then.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    };
    std::thread reader;
    try {
        reader = start(work);
    } catch (const std::system_error&) {
        // No loop runs on this path, so the splash gets its chance to be drawn here, and its
        // message stays as first written.
        QCoreApplication::processEvents();
        read();
        return;
    }
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &splash, tell);
    poll.start(PollMilliseconds);
    // Only the splash is drawn meanwhile: there is no window yet to take input.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    // Joined before thrown is looked at, as the reader writes it, and before the loop that it
    // posts to is destroyed.
    reader.join();
    if (thrown)
        std::rethrow_exception(thrown);
}
