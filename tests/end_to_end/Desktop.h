#pragma once

#include <QImage>
#include <QProcess>
#include <QRect>
#include <QSize>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <functional>

/// A user's desktop for the real program: a display of its own with a window manager, an empty home folder,
/// and hands on keyboard and mouse. Whatever does not come about in time throws, which fails the test.
class Desktop {
public:
    /// Its screen, in pixels.
    explicit Desktop(QSize screen = {1366, 768});
    ~Desktop();

    /// A path in the user's home.
    QString path(const QString& name) const { return home_.filePath(name); }

    /// Spares later starts the first-run agreement.
    void acceptAgreementBeforehand() const;

    /// Starts the editor. It inherits the descriptors that are not marked close-on-exec.
    void start(const QStringList& arguments = {});
    /// Has the starts from now on run the editor at `path`, such as a copy beside files that it looks for
    /// in its own folder.
    void useProgram(const QString& path) { program_ = path; }
    /// Lets the editors started from now on have no more than `bytes` of address space, as a system short of
    /// memory would.
    void capAddressSpace(qint64 bytes);
    /// Lets the editors started from now on have no more than `count` files open at once.
    void limitOpenFiles(int count);
    /// Lets the editor that runs open no more files from now on, as `prlimit --pid` does: lowers its limit to
    /// the lowest descriptor that it has free. `leaveFilesToOpen` gives it back the limit it had.
    void leaveNoFilesToOpen();
    void leaveFilesToOpen();
    /// Lets the editors started from now on have stacks of no more than `bytes`, as `prlimit --stack` does.
    void limitStack(qint64 bytes);
    bool editorRuns() const { return editor_.state() != QProcess::NotRunning; }
    /// The editor's exit status. Throws when it crashed.
    int waitForExit();

    /// The title of the window that has the keyboard.
    QString windowWithKeyboard();
    /// How many windows are shown whose title is `title`.
    int windowsShown(const QString& title);
    /// Waits until a window whose title matches the regular expression has the keyboard.
    void waitForWindow(const QString& title);
    /// Waits until the engine has finished the command with this text for the `count`th time.
    void waitForEngine(const QString& commandText, int count = 1);
    void waitUntil(const QString& what, const std::function<bool()>& condition);
    /// Whether the engine begins the command with this text within `milliseconds`.
    bool engineBegins(const QString& commandText, int milliseconds);

    /// A key as xdotool spells it, such as "ctrl+shift+s".
    void press(const QString& key);
    void type(const QString& text);
    void drag(QPoint from, QPoint to);
    void click(QPoint at);
    /// Where the contents of the shown window whose title is `title` lie on the screen; empty where none is
    /// shown.
    QRect placeOf(const QString& title);

    QImage screenshot() const;
    /// The log of the latest start.
    QString log() const;
    /// What the latest start has written to standard error so far. It goes on to the test's as well.
    QString errors() const { return QString::fromUtf8(errors_); }

private:
    /// Whether `condition` holds within `milliseconds`, asked again every little while.
    static bool comesAbout(int milliseconds, const std::function<bool()>& condition);
    QString xdotool(const QStringList& arguments);
    [[noreturn]] void fail(const QString& reason);
    /// Has the editors started from now on begin under the limits set so far.
    void applyLimits();

    QTemporaryDir home_;
    QProcessEnvironment environment_;
    QProcess display_;
    QProcess windowManager_;
    QProcess editor_;
    QString program_;
    rlimit runningFiles_{};
    QByteArray errors_;
    rlim_t addressSpace_ = RLIM_INFINITY;
    rlim_t openFiles_ = RLIM_INFINITY;
    rlim_t stack_ = RLIM_INFINITY;
};
