#pragma once

#include <QString>

struct FileType {
    QString extension;   ///< without the dot
    QString description; ///< translated
};

FileType projectFileType();

/// What is added to a picture's name to propose a name for its cut-out.
QString defaultCutoutSuffix();

/// The file dialog's filter for saving a cut-out: PNG, then TIFF.
QString cutoutSaveFilter();
