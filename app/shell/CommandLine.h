#pragma once

#include "support/LaunchMode.h"

#include <QStringList>

/// What the words after the program's name ask for.
struct CommandLine {
    LaunchMode mode = LaunchMode::StandAlone;
    bool aboutOnly = false;
    /// The picture or project to open, the control file, or the external editor's file. May be empty.
    QString file;
    /// The seven values after "--gp".
    QStringList sharedBufferValues;

    /// Call it before the toolkit sees the words: it removes those that it takes for its own. Throws
    /// `HostError` with the usage when a host launch word has the wrong number of values after it.
    static CommandLine decode(int argc, const char* const* argv);
};
