#pragma once

#include "host/HandOff.h"

#include <QCoreApplication>

/// The host names one PNG or TIFF file, and finds the cut-out in its place, in the same container and depth.
class ExternalEditorHandOff : public HandOff {
    Q_DECLARE_TR_FUNCTIONS(ExternalEditorHandOff)

public:
    /// Refuses a file that could not go back as it came, and tells the user why before it throws.
    explicit ExternalEditorHandOff(const QString& path);

    void writeBack() override;

private:
    void requireWayBack(const OvSourceImage& picture) const;

    QString path_;
};
