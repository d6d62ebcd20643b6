#include "files/SavePaths.h"

#include "support/MainFrame.h"
#include "support/SafeWrite.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>

QString pathBeside(const QString& path, const QString& ending)
{
    const QFileInfo file(path);
    return file.dir().absoluteFilePath(file.completeBaseName() + ending);
}

QString withFilterExtension(const QString& path, const QString& filter)
{
    const qsizetype dot = filter.lastIndexOf('.');
    if (dot < 0 || !QFileInfo(path).suffix().isEmpty())
        return path;
    return path + filter.sliced(dot).chopped(1);
}

bool isNoFolder(const QString& path, const NotSaved& notSaved)
{
    if (!QFileInfo(path).isDir())
        return true;
    notSaved(whyFileCannotBeWritten(path));
    return false;
}

bool mayOverwrite(const QString& path, const QString& title, const NotSaved& notSaved)
{
    if (!isNoFolder(path, notSaved))
        return false;
    if (!QFileInfo::exists(path))
        return true;
    const QString text =
        QCoreApplication::translate("FileHandler", "%1 already exists.\nDo you want to replace it?");
    QMessageBox box(QMessageBox::Warning, title, text.arg(QFileInfo(path).fileName()),
                    QMessageBox::Yes | QMessageBox::No, dialogParent());
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}
