#pragma once

#include <QString>

#include <functional>

/// The absolute path of a file beside `path`: "/a/photo.jpg" and "Cutout" give "/a/photoCutout".
QString pathBeside(const QString& path, const QString& ending);

/// Adds the extension of a dialog's filter, such as "Pictures (*.png)", to a name that has none.
QString withFilterExtension(const QString& path, const QString& filter);

/// Told why nothing was saved, in the words of the save's other failures.
using NotSaved = std::function<void(const QString& reason)>;

/// True when `path` names no folder, which no save replaces; otherwise `notSaved` is told so.
bool isNoFolder(const QString& path, const NotSaved& notSaved);

/// True when there is no such file, or the user agrees to lose it. A folder is refused before anything is
/// asked, and `notSaved` is told so.
bool mayOverwrite(const QString& path, const QString& title, const NotSaved& notSaved);

/// A save dialog has only asked about the name that was `chosen`, as the toolkit writes it; this asks again
/// when `path` is another, or names the file by other bytes.
bool mayWriteInstead(const QString& chosen, const QString& path, const QString& title,
                     const NotSaved& notSaved);
