#pragma once

#include <QString>

class QIODevice;

// Whether a file is opened as a project or as a picture. Its contents decide, whatever its name: its name
// only tells which of the two to call what is neither.

/// Whether the name ends in the project's suffix, in whatever case.
bool isNamedAsProject(const QString& path);

/// Whether `file`, open for reading, is to be read as a project: it begins as one, or one is expected and
/// the toolkit knows no picture that begins as it does. Only peeks.
bool holdsProject(QIODevice& file, bool projectExpected);
