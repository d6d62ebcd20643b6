#pragma once

#include <QByteArray>
#include <QFile>

/// A figure of /proc/self/status in megabytes, such as "VmRSS:" or "VmHWM:"; 0 where there is none.
inline double statusMegabytes(const QByteArray& field)
{
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(field.size()).trimmed().split(' ').value(0).toDouble() / 1024;
    }
    return 0;
}
