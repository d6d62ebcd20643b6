#include "shell/CommandLine.h"

#include "host/HostError.h"
#include "support/SystemNames.h"

#include <QFile>
#include <QProcessEnvironment>

namespace {

/// A word that starts a host launch, and the values that must follow it.
struct LaunchWord {
    const char* word;
    LaunchMode mode;
    const char* values;
    qsizetype valueCount;
};

constexpr LaunchWord launchWords[] = {
    {"--gp", LaunchMode::SharedBuffers, "RESULT_FD SOURCE_FD WIDTH HEIGHT BITS BYTE_ORDER NAME", 7},
    {"--xmlgp", LaunchMode::ControlFile, "CONTROL_FILE", 1},
    {"--aperture", LaunchMode::ExternalEditor, "PICTURE", 1},
};

} // namespace

CommandLine CommandLine::decode(int argc, const char* const* argv)
{
    QStringList words;
    for (int i = 1; i < argc; ++i)
        words << nameAsRead(argv[i]);

    CommandLine line;
    line.endOfToolkitWords = argc;
    const QString first = words.value(0);
    const QStringList values = words.mid(1);
    line.toolkitWords = words;
    if (first == "--about") {
        line.aboutOnly = true;
        line.firstToolkitWord = 2;
        line.toolkitWords = values;
        return line;
    }
    for (const auto& [word, mode, expected, count] : launchWords) {
        if (first != word)
            continue;
        // A host that gets a window, and a file named after the word, would wait for nothing.
        if (values.size() != count)
            throw HostError(QString("Usage: orvale %1 %2 (the command line gives %3 values)")
                                .arg(word, expected)
                                .arg(values.size()));
        line.mode = mode;
        line.firstToolkitWord = argc;
        line.toolkitWords.clear();
        if (mode == LaunchMode::SharedBuffers)
            line.sharedBufferValues = values;
        else
            line.file = values.first();
        return line;
    }
    line.file = first;
    // The toolkit takes any word that looks like one of its options, and leaves "--" to us.
    if (const qsizetype end = words.indexOf("--"); end >= 0) {
        line.file = words.value(end + 1);
        line.fileFollowsEndOfOptions = true;
        line.toolkitWords = words.first(end);
        line.endOfToolkitWords = int(end) + 1;
    }
    return line;
}

void CommandLine::takeFileFrom(const QStringList& leftByToolkit)
{
    if (mode == LaunchMode::StandAlone && !aboutOnly && !fileFollowsEndOfOptions)
        file = leftByToolkit.value(0);
}

QString CommandLine::whyNoDisplay(const QProcessEnvironment& environment) const
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    // The toolkit takes its options with one dash or two.
    for (const QString& word : toolkitWords) {
        if (word == "-platform" || word == "--platform" || word == "-display" || word == "--display")
            return {};
    }
    // A Wayland session also has a display of a name that the client library knows without being told.
    for (const char* variable : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET"}) {
        if (!environment.value(variable).isEmpty())
            return {};
    }
    if (environment.value("XDG_SESSION_TYPE") == "wayland")
        return {};
    return "There is no display to open a window on: neither DISPLAY nor WAYLAND_DISPLAY is set, nor "
           "QT_QPA_PLATFORM.";
#else
    Q_UNUSED(environment);
    return {};
#endif
}
