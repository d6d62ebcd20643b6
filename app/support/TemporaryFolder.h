#pragma once

#include <QString>

/// The folder for the run's temporary files, the log's folder among them: the one that TMPDIR names, where it
/// is a folder that we may write to, and otherwise the system's own, "/tmp". Its absolute path, or empty
/// where neither is such a folder: nothing temporary is then written anywhere, and `temporaryFolderRefusal`
/// tells why. Never the current folder, and never the root of the file system, unless TMPDIR names them.
/// Where TMPDIR names a folder by bytes that are no text, the name by which the toolkit reaches it, as
/// `toolkitNameOfFolder` gives it.
QString temporaryFolder();

/// In words for the user, why there is no temporary folder; empty where there is one.
QString temporaryFolderRefusal();
