#pragma once

#include <QSettings>
#include <QString>
#include <QVariant>

/// Stores `value` under `key` unless `settings` holds it already. Each value stored has the whole settings
/// file written again and synced to the disk, and a window that closes keeps dozens of values, most of them
/// as they were: on a busy disk that took seconds after the window had gone.
template <typename T>
void storeSetting(QSettings& settings, const QString& key, const T& value)
{
    if (!settings.contains(key) || settings.value(key).template value<T>() != value)
        settings.setValue(key, value);
}
