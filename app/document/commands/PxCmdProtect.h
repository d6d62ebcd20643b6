/*
 * Holds the patch weakly and shares its mask's pixels: a patch gone before prepare() ends the
 * command, and execute() needs only the mask.
 */
#pragma once

#include "document/commands/PxSessionCommand.h"

#include <QPointer>

class WkRegion;

/// Marks the pixels of a patch as protected.
class PxCmdProtect : public PxSessionCommand {
    Q_OBJECT

public:
    PxCmdProtect(WkModel* model, WkRegion* patch);

    bool prepare() override;
    void execute() override;
    void finish() override;
    bool mayBeOwed() const override { return true; }

private:
    QPointer<WkRegion> patch_;
    QImage mask_;
};
