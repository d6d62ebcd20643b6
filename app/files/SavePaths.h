#pragma once

#include <QString>

/// The absolute path of a file beside `path`: "/a/photo.jpg" and "Cutout" give "/a/photoCutout".
QString pathBeside(const QString& path, const QString& ending);

/// Adds the extension of a dialog's filter, such as "Pictures (*.png)", to a name that has none.
QString withFilterExtension(const QString& path, const QString& filter);

/// True when there is no such file, or the user agrees to lose it.
bool mayOverwrite(const QString& path, const QString& title);

/// A save dialog has only asked about the name that was `chosen`; this asks again when `path` is another.
inline bool mayWriteInstead(const QString& chosen, const QString& path, const QString& title)
{
    return path == chosen || mayOverwrite(path, title);
}
