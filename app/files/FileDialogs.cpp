#include "files/FileDialogs.h"

#include "files/FileHost.h"
#include "support/MemoryShortage.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QScreen>

#include <dirent.h>

#include <algorithm>
#include <cstdlib>
#include <optional>

namespace {

/// The toolkit's record of a file or folder that a file dialog lists: its node, its details and its row.
constexpr std::size_t FileDialogEntryBytes = std::size_t(2) << 10;

/// The folder that a file dialog opening at `start` lists.
QString listedFolder(const QString& start)
{
    if (start.isEmpty())
        return QDir::currentPath();
    const QFileInfo info(start);
    return info.isDir() ? info.absoluteFilePath() : info.absolutePath();
}

/// The entries of `folder`, counted without holding their names, as a large folder is what the count is for.
std::size_t entriesOf(const QString& folder)
{
    DIR* listing = ::opendir(QFile::encodeName(folder).constData());
    if (!listing)
        return 0;
    std::size_t entries = 0;
    while (::readdir(listing))
        ++entries;
    ::closedir(listing);
    return entries;
}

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

/// Lets a dialog grow only where the room beside the run holds a frame twice as wide and as high as the
/// screen beside the one it has; elsewhere it keeps the size it opens with. Made larger, it takes a frame of
/// its new size while it holds the old one, in allocations of the toolkit that end the run where they find no
/// room.
class GrowsWithinItsRoom : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && watched->isWidgetType())
            limit(*static_cast<QWidget*>(watched));
        return false;
    }

private:
    static void limit(QWidget& dialog)
    {
        const QSize screen = dialog.screen() ? dialog.screen()->availableVirtualSize() : dialog.size();
        const QSize widest = (2 * screen).expandedTo(dialog.size());
        const double bytesAPixel = 4.0 * dialog.devicePixelRatioF() * dialog.devicePixelRatioF();
        const auto frameOf = [&](QSize size) { return double(size.width()) * size.height() * bytesAPixel; };
        if (leavesRoomBeside(std::size_t(frameOf(dialog.size()) + frameOf(widest))))
            dialog.setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        else
            dialog.setMaximumSize(dialog.size());
    }
};

/// What the toolkit takes as it makes a window of its own with `icon`, in allocations that it does not check:
/// each size of the icon drawn and converted in turn, and every size's pixels in one list, grown by a copy.
std::size_t iconOfANewWindowBytes(const QIcon& icon)
{
    constexpr std::size_t bytesAPixel = 4;
    std::size_t listed = 0;
    std::size_t largest = 0;
    for (const QSize size : icon.availableSizes()) {
        const std::size_t pixels = std::size_t(size.width()) * std::size_t(size.height());
        listed += pixels + 2;
        largest = std::max(largest, pixels);
    }
    return bytesAPixel * (2 * listed + 2 * largest);
}

/// Whether the dialog, built but not yet shown, can be given a window of its own: its icon's conversion,
/// sought at once and given back. Its contents are not counted: a modal window is drawn where the windows
/// behind it give back the room of theirs, and one that finds none waits for it and says so.
bool roomToShow(const QWidget& dialog)
{
    void* volatile probe = std::malloc(iconOfANewWindowBytes(dialog.windowIcon()));
    if (!probe)
        return false;
    std::free(probe);
    return true;
}

/// What a dialog asks for.
enum class Asked { FileToOpen, FileToSave, Folder };

/// The file or folder chosen, empty where the user cancelled; none where the dialog found no room to be
/// shown.
std::optional<QString> askIfThereIsRoom(QWidget* parent, const QString& title, const QString& start,
                                        const QString& filters, QString* filter, Asked asked)
{
    PlainFileIcons icons;
    GrowsWithinItsRoom room;
    // Opened at the folder, and the file named only once the icons are ours: a dialog opened at a file looks
    // that file up at once, with the toolkit's icons, which read the system's register of types in
    // allocations that end the run where they find no room.
    const QFileInfo suggested(start);
    const bool namesFile = !start.isEmpty() && !suggested.isDir();
    QFileDialog dialog(parent, title, namesFile ? suggested.absolutePath() : start, filters);
    dialog.installEventFilter(&room);
    dialog.setIconProvider(&icons);
    dialog.setFileMode(asked == Asked::FileToSave ? QFileDialog::AnyFile
                       : asked == Asked::Folder   ? QFileDialog::Directory
                                                  : QFileDialog::ExistingFile);
    if (asked == Asked::Folder)
        dialog.setOption(QFileDialog::ShowDirsOnly);
    // Named at once, as it would be in the name field, so that what the user types there takes its place.
    if (namesFile) {
        dialog.selectFile(suggested.fileName());
        // Named twice, as it was where the toolkit's dialog opened at the file and named it, and then this
        // named it again: named once, the name that a user types at once did not take its place.
        dialog.selectFile(suggested.fileName());
    }
    dialog.setAcceptMode(asked == Asked::FileToSave ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    if (filter && !filter->isEmpty())
        dialog.selectNameFilter(*filter);
    // Built, it holds its model, its widgets and what lists its folder, which the room sought
    // before it was built does not know of. Where the rest no longer holds its window, it goes before it is
    // shown.
    if (!roomToShow(dialog))
        return std::nullopt;
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    if (filter)
        *filter = dialog.selectedNameFilter();
    return dialog.selectedFiles().value(0);
}

QString ask(QWidget* parent, const QString& task, const QString& title, const QString& start,
            const QString& filters, QString* filter, Asked asked)
{
    if (const std::optional<QString> chosen = askIfThereIsRoom(parent, title, start, filters, filter, asked))
        return *chosen;
    // Told once the dialog is gone, in the room that it held.
    qDebug().noquote() << "No room to show a file dialog:" << task;
    noteMemoryShortage();
    FileHost::current().reportMemoryShortage(task,
                                             QCoreApplication::translate("FileDialogs", "Out of memory"));
    return {};
}

} // namespace

std::size_t fileDialogContentsBytes(const QString& start)
{
    return entriesOf(listedFolder(start)) * FileDialogEntryBytes;
}

QString askForFileToSave(QWidget* parent, const QString& task, const QString& title,
                         const QString& suggestion, const QString& filters, QString* filter)
{
    return ask(parent, task, title, suggestion, filters, filter, Asked::FileToSave);
}

QString askForFileToOpen(QWidget* parent, const QString& task, const QString& title, const QString& folder,
                         const QString& filters, QString* filter)
{
    return ask(parent, task, title, folder, filters, filter, Asked::FileToOpen);
}

QString askForFolder(QWidget* parent, const QString& task, const QString& title, const QString& start)
{
    return ask(parent, task, title, start, {}, nullptr, Asked::Folder);
}
