#pragma once

#include "host/HandOff.h"

/// The host names two PNG files in a control file, which becomes the current `GasPipe`. Whatever kind of
/// PNG comes in, 8-bit RGBA goes back.
class ControlFileHandOff : public HandOff {
public:
    explicit ControlFileHandOff(const QString& controlFilePath);

    /// A control file that arrives while a job runs becomes the current `GasPipe`, and the document stays,
    /// when it is checked as one at the start would be (but for its picture). Otherwise throws `HostError`
    /// with the reason, and the current control file and its paths stay as they were.
    static void adoptArriving(const QString& controlFilePath);

    void writeBack() override;
};

/// Reads the current control file again, as `ControlFileHandOff::adoptArriving` does. A refusal, or lack of
/// memory, keeps what was published, and is only logged.
void rereadControlFile();
