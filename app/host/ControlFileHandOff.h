#pragma once

#include "host/HandOff.h"

/// The host names two PNG files in a control file, which becomes the current `GasPipe`. Whatever kind of
/// PNG comes in, 8-bit RGBA goes back.
class ControlFileHandOff : public HandOff {
public:
    explicit ControlFileHandOff(const QString& controlFilePath);

    void writeBack() override;
};
