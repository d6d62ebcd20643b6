#include "shell/CommandLine.h"

#include <QFile>

namespace {
constexpr int SharedBufferValueCount = 7;
}

CommandLine CommandLine::decode(int argc, const char* const* argv)
{
    QStringList words;
    for (int i = 1; i < argc; ++i)
        words << QFile::decodeName(argv[i]);

    CommandLine line;
    const QString first = words.value(0);
    const QStringList values = words.mid(1);
    if (first == "--about") {
        line.aboutOnly = true;
    } else if (first == "--gp" && values.size() == SharedBufferValueCount) {
        line.mode = LaunchMode::SharedBuffers;
        line.sharedBufferValues = values;
    } else if (first == "--xmlgp" && values.size() == 1) {
        line.mode = LaunchMode::ControlFile;
        line.file = values.first();
    } else if (first == "--aperture" && values.size() == 1) {
        line.mode = LaunchMode::ExternalEditor;
        line.file = values.first();
    } else {
        line.file = first;
    }
    return line;
}
