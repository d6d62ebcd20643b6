#pragma once

#include <QString>

/// The product's fixed strings. None is translated.
namespace ProductStrings {
inline const QString name = QStringLiteral("Orvale");
inline const QString displayName = QStringLiteral("Orvale 3");
inline const QString version = QStringLiteral("3.0.0");
inline const QString makerShortName = QStringLiteral("Haldor");
/// The application's name in the settings store.
inline const QString settingsName = QStringLiteral("Orvale3");
} // namespace ProductStrings

namespace Product {
/// The translated one-line description of the product.
QString translatedDesc();
} // namespace Product
