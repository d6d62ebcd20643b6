/*
 * Sorts the engine's answers for a finishing step into an exception when the engine cannot go on,
 * a stored message when it survived a failure, and silence for the rest. Plain statuses go through
 * `checkResult` and missing handles through `checkHandle`. A failed beginning goes through
 * `checkBeginning`, which needs the two context states that `execute` took around the call. A
 * shortage that the engine survives bypasses the exception and leaves a message.
 */
#include "document/commands/PelluxCommand.h"

#include "support/MemoryShortage.h"
#include "support/ProductStrings.h"

#include <QDebug>

#include <utility>

PelluxCommand::PelluxCommand(WkModel* model, QString text) : model_(model), text_(std::move(text)) {}

void PelluxCommand::checkResult(int code, const QString& description)
{
    switch (code) {
    case PxOutOfMemory:
    case PxFatalOutOfMemory:
        throw Error{code, tr("Out of memory")};
    case PxUnexpectedFailure: // The context is faulted from now on.
    case PxFaulted:
        throw Error{code, tr("Pellux library fault")};
    case PxBadSession:
    case PxBadContext:
    case PxBadStatusImage:
    case PxNotAnalysed:
        qDebug() << QStringLiteral("%1 unexpected return value: %2").arg(description, QString::number(code));
        setFailure(failureMessage(code, description));
        break;
    default:
        break;
    }
}

QString PelluxCommand::failureMessage(int code, const QString& description)
{
    // Drops closing full stops, so that "Auto-Filling..." gives "Auto-Filling failed because ...".
    QString action = description;
    while (action.endsWith('.'))
        action.chop(1);
    action = action.trimmed();
    if (code == PxOutOfMemory)
        return tr("%1 failed because there was not enough memory for it.").arg(action);
    if (code == PxNotAnalysed)
        return tr("%1 failed because the edges have not been found yet. Press Apply in the Edge Finding "
                  "options, then try again.")
            .arg(action);
    return tr("%1 failed because of an internal error. If this happens again, save your work in a project "
              "file and restart %2.")
        .arg(action, ProductStrings::name);
}

void PelluxCommand::tellShortageOrCheck(int code, const QString& description)
{
    // PxOutOfMemory is kept from `checkResult`, which would throw for it and so end the engine.
    if (code != PxOutOfMemory) {
        checkResult(code, description);
        return;
    }
    noteShortage();
    setFailure(shortageMessage(text()));
}

bool PelluxCommand::failForLackOfRoom()
{
    noteShortage();
    setFailure(failureMessage(PxOutOfMemory, text()));
    return false;
}

void PelluxCommand::noteShortage()
{
    // The exchange answers with the old flag, so only the command's first call gets through.
    if (!std::exchange(shortageNoted_, true))
        noteMemoryShortage();
}

QString PelluxCommand::shortageMessage(const QString& operation)
{
    return tr("Out of memory while performing the operation: %1").arg(operation);
}

void PelluxCommand::checkHandle(const void* handle)
{
    // Where `execute` has not run, a null handle says nothing about memory.
    if (executed_ && !handle)
        checkResult(PxOutOfMemory, text());
}

PxStatus PelluxCommand::contextStateOf(PxSession* session)
{
    // The count is thrown away; only the status matters.
    unsigned count = 0;
    return PxNumAvailableUndo(session, &count);
}

void PelluxCommand::checkBeginning(PxStatus before, PxStatus after)
{
    // Tested first, because a context that was already faulted would otherwise be reported as
    // short of memory: PxFaulted before gives "Pellux library fault", PxOk before and PxFaulted
    // after gives "Out of memory".
    if (before == PxFaulted)
        checkResult(PxFaulted, text());
    // A beginning faults the context when it runs out of memory, and when it meets a fault of its own,
    // which the engine does not tell apart. The first is the one that happens.
    if (after == PxFaulted)
        checkResult(PxOutOfMemory, text());
}

QString PelluxCommand::handleText(const void* handle)
{
    return QStringLiteral("0x%1").arg(reinterpret_cast<quintptr>(handle), 0, 16);
}
