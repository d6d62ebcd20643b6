#pragma once

#include <QByteArray>
#include <QFile>
#include <QSettings>

namespace harness {

/// The bytes of the settings file as they are on the disk; empty when there is none.
inline QByteArray settingsFileBytes()
{
    QFile file(QSettings().fileName());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

/// Adds a comment to the settings file, as a user might, which a rewrite of the file would drop, and has the
/// store read the file again. Answers the bytes that the file then holds, or nothing where it could not.
inline QByteArray markSettingsFile()
{
    QSettings().sync(); // which makes the folder
    {
        QFile file(QSettings().fileName());
        if (!file.open(QIODevice::Append) || file.write("; left as it was\n") < 0)
            return {};
    }
    QSettings().sync();
    return settingsFileBytes();
}

} // namespace harness
