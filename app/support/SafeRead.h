#pragma once

#include <QString>

class QFile;

/// Opens `file` for reading by its name, which must name a regular file. A pipe, a device, a socket or a
/// folder is refused without being waited for: opening a pipe that nobody writes to would block, and reading
/// a device might never end. Answers why it could not be opened, in words for the user, or an empty text
/// when it is open.
QString openRegularFile(QFile& file);
