#pragma once

#include "host/HandOff.h"

#include <QCoreApplication>

/// The host names one PNG or TIFF file, and finds the cut-out in its place, in the same container and depth.
class ExternalEditorHandOff : public HandOff {
    Q_DECLARE_TR_FUNCTIONS(ExternalEditorHandOff)

public:
    /// Tells the user, before it throws, why the file won't do.
    explicit ExternalEditorHandOff(const QString& path);

    void writeBack() override;

private:
    QString path_;
};
