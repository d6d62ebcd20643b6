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

} // namespace ProjectKeys
