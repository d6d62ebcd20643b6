#pragma once

#include "app/harness/ScriptedCommand.h"
#include "common/FailingAllocations.h"

/// A command that runs the engine out of memory as it begins a sub-session, which leaves the context
/// faulted, and that tells nobody: what the next command finds.
inline harness::ScriptedCommand* newSilentFault(PxSession* rootSession)
{
    auto* command = new harness::ScriptedCommand(QStringLiteral("silent fault"));
    command->work = [rootSession] {
        const PxSelection corner{0, 0, 8, 8, 0, PxPixelByte, nullptr};
        const StarvedThread noMemory;
        PxBeginSubSession(rootSession, &corner, false, nullptr, nullptr, nullptr);
    };
    return command;
}
