#pragma once

#include "host/HandOff.h"
#include "support/FileStamp.h"

#include <QCoreApplication>

#include <optional>

/// The host names one PNG or TIFF file, and finds the cut-out in its place, in the same container and depth,
/// and a TIFF stored in the same orientation and packed the same way where that keeps the cut-out whole.
class ExternalEditorHandOff : public HandOff {
    Q_DECLARE_TR_FUNCTIONS(ExternalEditorHandOff)

public:
    /// Refuses a file that could not go back as it came, and tells the user why before it throws.
    explicit ExternalEditorHandOff(const QString& path);

    /// Asks before a file that has been changed, replaced or removed since it was opened is written over.
    QString questionBeforeWriting() const override;
    void writeBack() override;

private:
    void requireWayBack(const OvSourceImage& picture) const;

    QString path_;
    std::optional<FileStamp> stamp_; ///< Taken before the picture was read, and again after each write-back.
};
