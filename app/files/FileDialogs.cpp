#include "files/FileDialogs.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>

namespace {

class PlainFileIcons : public QFileIconProvider {
public:
    QIcon icon(IconType type) const override { return QFileIconProvider::icon(type); }

    QIcon icon(const QFileInfo& info) const override
    {
        if (info.isDir())
            return QFileIconProvider::icon(Folder);
        return QFileIconProvider::icon(File);
    }

    QString type(const QFileInfo& info) const override
    {
        if (!info.isFile())
            return QFileIconProvider::type(info);
        if (info.suffix().isEmpty())
            return QCoreApplication::translate("FileDialogs", "File");
        return QCoreApplication::translate("FileDialogs", "%1 File").arg(info.suffix());
    }
};

QString ask(QWidget* parent, const QString& title, const QString& start, const QString& filters,
            QString* filter, QFileDialog::AcceptMode mode)
{
    PlainFileIcons icons;
    QFileDialog dialog(parent, title, start, filters);
    dialog.setIconProvider(&icons);
    dialog.setFileMode(mode == QFileDialog::AcceptSave ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // Named at once, as it would be in the name field, so that what the user types there takes its place.
    if (const QFileInfo suggested(start); !start.isEmpty() && !suggested.isDir())
        dialog.selectFile(suggested.fileName());
    dialog.setAcceptMode(mode);
    if (filter && !filter->isEmpty())
        dialog.selectNameFilter(*filter);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    if (filter)
        *filter = dialog.selectedNameFilter();
    return dialog.selectedFiles().value(0);
}

} // namespace

QString askForFileToSave(QWidget* parent, const QString& title, const QString& suggestion,
                         const QString& filters, QString* filter)
{
    return ask(parent, title, suggestion, filters, filter, QFileDialog::AcceptSave);
}

QString askForFileToOpen(QWidget* parent, const QString& title, const QString& folder, const QString& filters,
                         QString* filter)
{
    return ask(parent, title, folder, filters, filter, QFileDialog::AcceptOpen);
}
