#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

/// The system names a file by bytes, and those need not be UTF-8 text: a picture copied from an older system
/// may be called "caf\xe9.jpg". The toolkit reads every byte that is no text as the replacement character,
/// and turned back into bytes that name is another one, of no file. Each name that the program has from the
/// toolkit, as the command line's, a dialog's or a project's, is turned into the system's bytes here: each
/// part of it that holds the replacement character is looked for in its folder among the names that read the
/// same, the one that holds the character itself among them. Where one does, the part is that name.
struct SystemName {
    QByteArray bytes;
    /// More than one name in a folder reads as the same part of the path: `bytes` then hold that part as the
    /// toolkit would write it, which is not told apart from the others.
    bool isAmbiguous = false;
};

SystemName findSystemName(const QString& path);

/// The toolkit's reading of `bytes` as they stand within a path. Its reading of them alone drops a mark of
/// byte order that begins them, and would name another file.
QString nameAsRead(const QByteArray& bytes);

/// The bytes of `findSystemName`.
QByteArray systemName(const QString& path);

/// The system's bytes for where `path` leads, every link followed, as the toolkit's
/// `QFileInfo::canonicalFilePath` tells it of a name that is text; empty where it leads nowhere.
QByteArray canonicalSystemName(const QString& path);

/// Whether `path` names something, as the toolkit's `QFileInfo::exists` tells of a name that is text: a link
/// that leads nowhere names nothing.
bool existsOnSystem(const QString& path);

/// In words for the user, why a path whose name `isAmbiguous` was not opened.
QString ambiguousNameReason();

/// A name by which the toolkit reaches the folder that `path` means, for as long as the program runs: `path`
/// itself where the toolkit writes it as the system's bytes, and otherwise the name of the folder kept open,
/// which is text. It means nothing to another program, and `path` is left as it is where nothing is found.
QString toolkitFolderName(const QString& path);

/// The same for a folder that the system names by `bytes`; empty where they are no text and it cannot be
/// opened.
QString toolkitNameOfFolder(const QByteArray& bytes);

/// A "file:" address of what `path` means, in the system's bytes, for another program: where they are no
/// text, they are in it as percent escapes.
QUrl systemAddress(const QString& path);
