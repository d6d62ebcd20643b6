#pragma once

#include "support/HostSlot.h"

#include <QProcess>
#include <QStringList>

/// Runs the system's command-line tools. No shell is involved, so an argument is never taken apart.
class ToolRunner {
public:
    /// What `run` answers in place of an exit status.
    enum Failure { Crashed = -1, NotStarted = -2 };

    virtual ~ToolRunner() = default;

    static ToolRunner& current() { return HostSlot<ToolRunner>::get(); }
    /// Replaces the real runner; null brings it back. The caller keeps `runner` alive until then.
    static void install(ToolRunner* runner) { HostSlot<ToolRunner>::install(runner); }

    /// Waits for the tool, whose output goes where ours does, and answers its exit status.
    virtual int run(const QString& tool, const QStringList& arguments)
    {
        return QProcess::execute(tool, arguments);
    }
};
