#pragma once

#include "document/commands/PxSessionCommand.h"

#include <QByteArray>

/// Sets one of the engine's tuning variables to a fraction of its range.
class PxCmdSetVariable : public PxSessionCommand {
    Q_OBJECT

public:
    PxCmdSetVariable(WkModel* model, const QString& name, float fraction);

    void execute() override;
    void finish() override;

private:
    QByteArray name_;
    float fraction_;
};
