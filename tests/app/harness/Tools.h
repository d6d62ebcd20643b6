#pragma once

#include "platform/ToolRunner.h"

#include <climits>

namespace harness {

/// Takes the place of the tool runner while it lives. It plays pkexec and the user in front of its prompt;
/// the tools themselves really run, with the test's own rights.
class RecordingToolRunner : public ToolRunner {
public:
    RecordingToolRunner() { install(this); }
    ~RecordingToolRunner() override { install(nullptr); }

    int run(const QString& tool, const QStringList& arguments) override
    {
        commands.append(QStringList(tool) + arguments);
        if (!tool.endsWith("/pkexec"))
            return ToolRunner::run(tool, arguments);
        if (++prompts > promptsGranted)
            return refusalStatus;
        return ToolRunner::run(arguments.at(1), arguments.mid(2));
    }

    int promptsGranted = INT_MAX;
    int refusalStatus = 126;

    QList<QStringList> commands;
    int prompts = 0;
};

} // namespace harness
