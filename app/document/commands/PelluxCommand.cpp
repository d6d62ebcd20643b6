#include "document/commands/PelluxCommand.h"

#include <QDebug>

#include <utility>

PelluxCommand::PelluxCommand(WkModel* model, QString text) : model_(model), text_(std::move(text)) {}

void PelluxCommand::checkResult(int code, const QString& description)
{
    switch (code) {
    case PxOutOfMemory:
    case PxFatalOutOfMemory:
        throw Error{code, tr("Out of memory")};
    case PxFaulted:
        throw Error{code, tr("Pellux library fault")};
    case PxUnexpectedFailure:
    case PxBadSession:
    case PxBadContext:
    case PxBadStatusImage:
    case PxNotAnalysed:
        qDebug() << QStringLiteral("%1 unexpected return value: %2").arg(description, QString::number(code));
        break;
    default:
        break;
    }
}

void PelluxCommand::checkHandle(const void* handle) const
{
    if (executed_ && !handle)
        checkResult(PxOutOfMemory, text());
}

QString PelluxCommand::handleText(const void* handle)
{
    return QStringLiteral("0x%1").arg(reinterpret_cast<quintptr>(handle), 0, 16);
}
