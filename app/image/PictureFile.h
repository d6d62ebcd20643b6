#pragma once

#include <QImage>
#include <QString>

/// Reads the picture in the file `path` as `readWithinLimit` does, without turning it, and from the
/// descriptor that was checked: a path that names no regular file is never opened, so that a pipe or a device
/// is not waited for, and a file put in its place after the check is never read. Null when there is no
/// picture to read.
QImage readPictureFile(const QString& path);
