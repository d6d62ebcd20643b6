/*
 * Starts a virtual X display, a window manager and the editor as child processes that share a
 * temporary home, then plays the user through xdotool. What the editor does is read from outside:
 * window titles, its newest log file and the display's screen file, polled until a condition holds
 * or time runs out. Limits and environment have to be set before `start`, except for the pair of
 * methods that change the open files of a running editor. Failures end in `fail`, which throws
 * with the log and, where there is a screen, saves a picture.
 */
#include "end_to_end/Desktop.h"

#include "app/harness/Files.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QMap>
#include <QRegularExpression>
#include <QSettings>
#include <QTest>
#include <QtEndian>

#include <cstdio>
#include <fcntl.h>
#include <set>
#include <stdexcept>
#include <sys/resource.h>
#include <unistd.h>

namespace {

constexpr int PatienceMilliseconds = 60'000;
constexpr int PollMilliseconds = 25;

void stop(QProcess& process)
{
    // Asks first and kills after a tenth of the patience, 6 seconds. The last wait lets the killed
    // process be collected.
    process.terminate();
    if (!process.waitForFinished(PatienceMilliseconds / 10))
        process.kill();
    process.waitForFinished();
}

} // namespace

Desktop::Desktop(QSize screen) : environment_(QProcessEnvironment::systemEnvironment())
{
    // With `-displayfd 1` the server picks a free display number and writes it to standard output
    // once it takes connections, so the line is both the number and the sign of readiness.
    // `-fbdir` puts the screen file where `screenshot` looks for it.
    display_.start("Xvfb", {"-displayfd", "1", "-screen", "0",
                            QString("%1x%2x24").arg(screen.width()).arg(screen.height()), "-nolisten", "tcp",
                            "-noreset", "-fbdir", home_.path()});
    waitUntil("the display", [this] { return display_.canReadLine(); });

    for (const char* name : {"HOME", "TMPDIR", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"})
        environment_.insert(name, home_.path());
    // These would let the desktop or the language of whoever runs the tests show through.
    for (const char* name : {"WAYLAND_DISPLAY", "XDG_CURRENT_DESKTOP", "QT_QPA_PLATFORMTHEME",
                             "QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS", "SESSION_MANAGER", "LANGUAGE"})
        environment_.remove(name);
    environment_.insert("DISPLAY", ':' + display_.readLine().trimmed());
    environment_.insert("QT_QPA_PLATFORM", "xcb");
    environment_.insert("DBUS_SESSION_BUS_ADDRESS", "disabled:");
    environment_.insert("LC_ALL", "C.UTF-8");

    // The window manager itself creates this file when it has started up, so windows opened after
    // the wait are managed.
    const QString ready = path("window-manager-is-ready");
    windowManager_.setProcessEnvironment(environment_);
    windowManager_.start("openbox", {"--sm-disable", "--startup", "touch " + ready});
    waitUntil("the window manager", [&] { return QFile::exists(ready); });

    editor_.setProcessEnvironment(environment_);
    editor_.setStandardOutputFile(QProcess::nullDevice());
    QObject::connect(&editor_, &QProcess::readyReadStandardError, [this] {
        const QByteArray text = editor_.readAllStandardError();
        errors_ += text;
        std::fwrite(text.constData(), 1, size_t(text.size()),
                    stderr); // a sanitizer's report belongs to the test
    });
}

Desktop::~Desktop()
{
    // The editor goes before the display that it draws on. It also has to end before the members
    // do, since its handler appends to `errors_`, which is destroyed ahead of `editor_`.
    for (QProcess* process : {&editor_, &windowManager_, &display_})
        stop(*process);
}

void Desktop::acceptAgreementBeforehand() const
{
    // The temporary writes its file when it is destroyed, at the end of this statement, so the
    // next start finds the value.
    QSettings(path("Haldor/Orvale3.conf"), QSettings::IniFormat).setValue("AcceptedAgreementVersion", 1);
}

void Desktop::start(const QStringList& arguments)
{
    errors_.clear();
    editor_.start(program_.isEmpty() ? QCoreApplication::applicationDirPath() + "/orvale" : program_,
                  arguments);
    if (!editor_.waitForStarted())
        fail("The editor did not start");
}

void Desktop::capAddressSpace(qint64 bytes)
{
    // Fonts that cannot be mapped under the cap look like none, and the font cache that the editor would then
    // write, as root into the system's own folder, would leave every later program without fonts. So a capped
    // editor keeps its font cache to itself.
    QFile fonts(path("fonts.conf"));
    if (!fonts.open(QIODevice::WriteOnly) ||
        fonts.write(
            QStringLiteral("<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n"
                           "<fontconfig><cachedir>%1</cachedir>"
                           "<include ignore_missing=\"yes\">/etc/fonts/fonts.conf</include></fontconfig>\n")
                .arg(path("fontconfig"))
                .toUtf8()) < 0)
        fail("The font configuration could not be written");
    // Closing flushes the text to disk before an editor can read it.
    fonts.close();
    environment_.insert("FONTCONFIG_FILE", fonts.fileName());
    // The process holds a copy of the environment, so the new variable has to be handed over
    // again.
    editor_.setProcessEnvironment(environment_);
    addressSpace_ = rlim_t(bytes);
    applyLimits();
}

void Desktop::limitOpenFiles(int count)
{
    openFiles_ = rlim_t(count);
    applyLimits();
}

// Keeps the present limit in `runningFiles_` for `leaveFilesToOpen`, so the two have to be called
// in turn: a second call in a row would keep the lowered limit instead.
void Desktop::leaveNoFilesToOpen()
{
    const pid_t editor = pid_t(editor_.processId());
    if (::prlimit(editor, RLIMIT_NOFILE, nullptr, &runningFiles_) != 0)
        fail("Cannot read the editor's limit on open files");
    std::set<int> open;
    for (const QString& name : QDir(QString("/proc/%1/fd").arg(editor)).entryList(QDir::Files | QDir::System))
        open.insert(name.toInt());
    // A new descriptor takes the lowest free number, which has to be below the limit. With 0, 1,
    // 2, 3 and 5 open, the limit becomes 4: nothing new fits, and 5 stays usable.
    int lowestFree = 0;
    while (open.contains(lowestFree))
        ++lowestFree;
    // The hard limit stays as it was, since an ordinary process could not raise it again.
    const rlimit none{rlim_t(lowestFree), runningFiles_.rlim_max};
    if (::prlimit(editor, RLIMIT_NOFILE, &none, nullptr) != 0)
        fail("Cannot lower the editor's limit on open files");
}

void Desktop::leaveFilesToOpen()
{
    if (::prlimit(pid_t(editor_.processId()), RLIMIT_NOFILE, &runningFiles_, nullptr) != 0)
        fail("Cannot raise the editor's limit on open files again");
}

void Desktop::limitStack(qint64 bytes)
{
    stack_ = rlim_t(bytes);
    applyLimits();
}

// The modifier copies the three values, so each setter has to call this again. It sets them all
// because a new modifier takes the place of the last one; `RLIM_INFINITY` leaves the inherited
// limit alone.
void Desktop::applyLimits()
{
    // In the child, between fork and exec.
    editor_.setChildProcessModifier([addressSpace = addressSpace_, openFiles = openFiles_, stack = stack_] {
        const rlimit cap{addressSpace, RLIM_INFINITY};
        if (addressSpace != RLIM_INFINITY)
            ::setrlimit(RLIMIT_AS, &cap);
        const rlimit files{openFiles, openFiles};
        if (openFiles != RLIM_INFINITY) {
            // The limit counts from the standard three alone, whatever the test's own runner left open for
            // its children.
            for (int descriptor = 3; descriptor < 1024; ++descriptor) {
                // Fails for numbers that are not open. Descriptors marked close-on-exec are left
                // to exec. With a limit of 10, the editor thus begins with seven to spare, 3 to 9.
                const int flags = ::fcntl(descriptor, F_GETFD);
                if (flags >= 0 && !(flags & FD_CLOEXEC))
                    ::close(descriptor);
            }
            ::setrlimit(RLIMIT_NOFILE, &files);
        }
        const rlimit stackLimit{stack, stack};
        if (stack != RLIM_INFINITY)
            ::setrlimit(RLIMIT_STACK, &stackLimit);
    });
}

int Desktop::waitForExit()
{
    waitUntil("the editor's exit", [this] { return editor_.state() == QProcess::NotRunning; });
    // Asked first, because the exit code means nothing after a crash.
    if (editor_.exitStatus() == QProcess::CrashExit)
        fail("The editor crashed");
    return editor_.exitCode();
}

QString Desktop::windowWithKeyboard()
{
    return xdotool({"getwindowfocus", "getwindowname"}).trimmed();
}

int Desktop::windowsShown(const QString& title)
{
    // xdotool takes a regular expression that may match part of a title, hence the escaping and
    // the anchors. The count afterwards compares the names exactly.
    const QString names = xdotool({"search", "--onlyvisible", "--name",
                                   '^' + QRegularExpression::escape(title) + '$', "getwindowname", "%@"});
    return int(names.split('\n', Qt::SkipEmptyParts).count(title));
}

void Desktop::waitForWindow(const QString& title)
{
    const QRegularExpression pattern(title);
    // Waits for the keyboard focus, not just for the window to show, so that the keys pressed next
    // arrive there.
    waitUntil("the window " + title, [&] { return windowWithKeyboard().contains(pattern); });
}

void Desktop::waitForEngine(const QString& commandText, int count)
{
    // Counts from the beginning of the newest log, so `count` includes the runs that came before
    // this call.
    waitUntil(commandText, [&] { return log().count(commandText + " - hasFinished") >= count; });
}

bool Desktop::engineBegins(const QString& commandText, int milliseconds)
{
    return comesAbout(milliseconds, [&] { return log().contains(commandText + " - prepare"); });
}

void Desktop::waitUntil(const QString& what, const std::function<bool()>& condition)
{
    if (!comesAbout(PatienceMilliseconds, condition))
        fail("Waited in vain for " + what);
}

bool Desktop::comesAbout(int milliseconds, const std::function<bool()>& condition)
{
    const QDeadlineTimer deadline(milliseconds);
    // The condition is asked before the deadline, so even 0 milliseconds give it one chance.
    // `qWait` runs the event loop meanwhile, which keeps the editor's state and its error output
    // up to date.
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(PollMilliseconds);
    }
    return true;
}

void Desktop::press(const QString& key)
{
    xdotool({"key", key});
}

void Desktop::type(const QString& text)
{
    xdotool({"type", "--delay", "2", text});
}

void Desktop::drag(QPoint from, QPoint to)
{
    const auto moveTo = [](QPoint point) {
        return QStringList{"mousemove", QString::number(point.x()), QString::number(point.y())};
    };
    // A single xdotool run does the whole drag. The stop halfway gives the editor a move with the
    // button held before the last one: from (100, 100) to (300, 200) it is at (200, 150).
    xdotool(moveTo(from) + QStringList{"mousedown", "1"} + moveTo((from + to) / 2) + moveTo(to) +
            QStringList{"mouseup", "1"});
}

void Desktop::click(QPoint at)
{
    xdotool({"mousemove", QString::number(at.x()), QString::number(at.y()), "click", "1"});
}

QRect Desktop::placeOf(const QString& title)
{
    const QStringList windows =
        xdotool({"search", "--onlyvisible", "--name", '^' + QRegularExpression::escape(title) + '$'})
            .split('\n', Qt::SkipEmptyParts);
    if (windows.isEmpty())
        return {};
    // "X=711", "Y=209", "WIDTH=480" ..., a line each.
    QMap<QString, int> place;
    for (const QString& line : xdotool({"getwindowgeometry", "--shell", windows.first()}).split('\n')) {
        const QStringList pair = line.split('=');
        // Passes over the empty piece after the last line break.
        if (pair.size() == 2)
            place[pair[0]] = pair[1].toInt();
    }
    return {place["X"], place["Y"], place["WIDTH"], place["HEIGHT"]};
}

/// The display keeps its screen in a file: a header of big-endian words, a colour table, then the pixels.
QImage Desktop::screenshot() const
{
    enum Word { HeaderSize = 0, Width = 4, Height = 5, BytesPerLine = 12, ColourCount = 19 };
    constexpr int colourSize = 12;
    const QByteArray dump = harness::contentsOf(path("Xvfb_screen0"));
    const auto word = [&](Word index) { return qFromBigEndian<qint32>(dump.constData() + 4 * index); };
    // The pixels follow the header and the colour table: with a header of 160 bytes and 256
    // colours they start at 160 + 12 * 256 = 3232.
    const char* pixels = dump.constData() + word(HeaderSize) + colourSize * word(ColourCount);
    // This image only points into `dump`. The conversion to another format makes the copy that
    // outlives it.
    return QImage(reinterpret_cast<const uchar*>(pixels), word(Width), word(Height), word(BytesPerLine),
                  QImage::Format_RGB32)
        .convertToFormat(QImage::Format_RGB888);
}

QString Desktop::log() const
{
    QString latest; // the names begin with the time
    for (QDirIterator logs(home_.path(), {"2*.log"}, QDir::Files, QDirIterator::Subdirectories);
         logs.hasNext();)
        latest = std::max(latest, logs.next());
    // Empty until the editor has made a log, so waits that search it simply go on.
    return latest.isEmpty() ? QString() : harness::contentsOf(latest);
}

// Blocks until xdotool has ended. Its exit status is not looked at: a search that finds nothing
// gives empty output, which the callers take for no window.
QString Desktop::xdotool(const QStringList& arguments)
{
    QProcess process;
    process.setProcessEnvironment(environment_);
    process.start("xdotool", arguments);
    if (!process.waitForFinished(PatienceMilliseconds))
        fail("xdotool did not finish");
    return process.readAllStandardOutput();
}

void Desktop::fail(const QString& reason)
{
    const QString picture = QCoreApplication::applicationDirPath() + "/../failed-desktop.png";
    // The display may have failed before it made its screen file, and then the message has to do
    // without a picture.
    if (QFile::exists(path("Xvfb_screen0")))
        screenshot().save(picture);
    throw std::runtime_error(
        QString("%1. The screen is in %2. The log:\n%3").arg(reason, picture, log()).toStdString());
}
