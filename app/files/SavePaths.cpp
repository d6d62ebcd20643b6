/*
 * Works out the names of files to be saved and decides whether a save may go ahead.
 * `mayWriteInstead` chooses between a bare folder check and the full question of `mayOverwrite`,
 * which starts with that same check, so a folder is refused either way. Folders are looked for
 * under the system's own form of the name.
 */
#include "files/SavePaths.h"

#include "support/MainFrame.h"
#include "support/SafeWrite.h"
#include "support/SystemNames.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>

#include <sys/stat.h>

QString pathBeside(const QString& path, const QString& ending)
{
    // Only the last extension goes: "photo.tar.gz" and "Cutout" give "photo.tarCutout".
    const QFileInfo file(path);
    return file.dir().absoluteFilePath(file.completeBaseName() + ending);
}

QString withFilterExtension(const QString& path, const QString& filter)
{
    // For "Pictures (*.png)" the slice from the last dot is ".png)", and chopping the bracket
    // leaves ".png". Of several patterns the last one counts; "All files (*)" has no dot and adds
    // nothing.
    const qsizetype dot = filter.lastIndexOf('.');
    if (dot < 0 || !QFileInfo(path).suffix().isEmpty())
        return path;
    return path + filter.sliced(dot).chopped(1);
}

namespace {

bool isFolder(const QString& path)
{
    struct stat status {};
    // `stat` follows links, so a link to a folder counts as one; a name that leads nowhere does
    // not.
    return ::stat(systemName(path).constData(), &status) == 0 && S_ISDIR(status.st_mode);
}

} // namespace

bool isNoFolder(const QString& path, const NotSaved& notSaved)
{
    if (!isFolder(path))
        return true;
    notSaved(whyFileCannotBeWritten(path));
    return false;
}

bool mayOverwrite(const QString& path, const QString& title, const NotSaved& notSaved)
{
    if (!isNoFolder(path, notSaved))
        return false;
    if (!existsOnSystem(path))
        return true;
    const QString text =
        QCoreApplication::translate("FileHandler", "%1 already exists.\nDo you want to replace it?");
    QMessageBox box(QMessageBox::Warning, title, text.arg(QFileInfo(path).fileName()),
                    QMessageBox::Yes | QMessageBox::No, dialogParent());
    // Otherwise a file name that looks like markup could be shown as rich text.
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

bool mayWriteInstead(const QString& chosen, const QString& path, const QString& title,
                     const NotSaved& notSaved)
{
    // The dialog looked for the name as the toolkit writes it, which is not always the file's.
    const bool dialogAsked = path == chosen && systemName(path) == QFile::encodeName(path);
    // With "/a/photo" chosen and "/a/photo.png" to be written, the dialog never asked about the
    // second name, so the question is put here.
    return dialogAsked ? isNoFolder(path, notSaved) : mayOverwrite(path, title, notSaved);
}
