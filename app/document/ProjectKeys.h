#pragma once

#include <QString>

/// The entries of the document's map in a project file.
namespace ProjectKeys {

inline const QString Source = QStringLiteral("segImg_");
inline const QString Output = QStringLiteral("blendImg_");
inline const QString Statuses = QStringLiteral("statusArray_");
inline const QString ImageSmeg = QStringLiteral("imageSmeg_");
inline const QString ImageBlendage = QStringLiteral("imageBlendage_");
inline const QString Resolution = QStringLiteral("resolution_");
inline const QString ArrowTargets = QStringLiteral("arrowTargetList");
/// True where the output holds previews over what it held before, and missing otherwise, as in the files of
/// releases that did not tell, which ignore it.
inline const QString OutputHoldsPreviews = QStringLiteral("outputPreviews_");
/// The name that a picture which came without a file was shown by; missing where the picture has a file's
/// name, or nothing is known of it.
inline const QString PictureName = QStringLiteral("pictureName_");

} // namespace ProjectKeys
