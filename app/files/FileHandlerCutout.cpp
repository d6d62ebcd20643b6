// Saving the cut-out.

#include "files/FileHandler.h"

#include "document/PelluxThread.h"
#include "document/WkModel.h"
#include "document/commands/PxCmdGenerateMask.h"
#include "document/overlay/WkStatusArray.h"
#include "files/FileDialogs.h"
#include "files/FileWrite.h"
#include "files/SavePaths.h"
#include "support/FileTypes.h"
#include "support/LaunchMode.h"
#include "support/MainFrame.h"
#include "support/MemoryShortage.h"
#include "support/Warning.h"

#include <QDebug>
#include <QMessageBox>

namespace {

/// Long enough to be read after the save: it tells what the file holds.
constexpr int NoticeMilliseconds = 10000;

OvSourceImage::ExportType exportTypeOf(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == "tif" || suffix == "tiff")
        return OvSourceImage::TiffExport;
    return suffix == "png" ? OvSourceImage::PngExport : OvSourceImage::NoExportType;
}

/// Turns a name of any type that cannot hold transparency into a PNG's, and tells the user so.
QString withTransparentType(const QString& path, const QString& title)
{
    if (exportTypeOf(path) != OvSourceImage::NoExportType)
        return path;

    const QString replacement = pathBeside(path, ".png");
    const auto shown = [](const QString& file) { return QFileInfo(file).fileName().toHtmlEscaped(); };
    QMessageBox::warning(
        dialogParent(), title,
        FileHandler::tr(
            "<p>To preserve the transparency of the background, cut-outs can be saved only in PNG or "
            "TIF format.</p><p>The filename: <font color=blue>%1</font> will be replaced by "
            "<font color=blue>%3</font></p>")
            .arg(shown(path), shown(replacement)));
    return replacement;
}

} // namespace

bool FileHandler::fileSaveSlot()
{
    if (!mayWrite("save the cut-out") || !WkModel::theModel()->outputImage())
        return false;
    return cutoutPath_.isEmpty() ? fileSaveAsSlot() : saveCutout();
}

bool FileHandler::fileSaveAsSlot()
{
    const OvSourceImage* source = WkModel::theModel()->sourceImage();
    return mayWrite("save the cut-out") && source && saveCutoutAs(pathBesidePicture(defaultCutoutSuffix()));
}

bool FileHandler::saveCutoutAs(const QString& suggestedPath)
{
    if (!mayWrite("save the cut-out"))
        return false;
    const QString title = tr("Save As");
    const QString start = cutoutPath_.isEmpty() ? suggestedPath : cutoutPath_;
    if (!leavesRoomForFileDialog(tr("Saving the cut-out"), start))
        return false;
    QString filter;
    const QString chosen =
        askForFileToSave(dialogParent(), tr("Saving the cut-out"), title, start, cutoutSaveFilter(), &filter);
    if (chosen.isEmpty())
        return false;
    const QString path = withTransparentType(withFilterExtension(chosen, filter), title);
    if (!mayWriteInstead(chosen, path, title, [&](const QString& why) { reportUnsavedCutout(path, why); }))
        return false;

    // A session that is still to be opened makes us forget the path, so that must be over first.
    if (!waitForEngine(tr("Saving the cut-out waits for the work in progress:")))
        return false;
    qDebug() << "Suffix: " << QFileInfo(path).suffix();
    exportFileType_ = exportTypeOf(path);
    setLastImageDir(path);
    cutoutPath_ = path;
    return saveCutout();
}

bool FileHandler::saveCutout()
{
    if (!writeCutout())
        return false;
    cutoutSavedMark_ = outputMark();
    savedCutout_.emplace(cutoutPath_);
    if (const QString notice = outputNotice(); !notice.isEmpty())
        showStatusMessage(notice, NoticeMilliseconds);
    return true;
}

std::optional<unsigned> FileHandler::outputMark() const
{
    if (holdsCutout())
        return lastCutoutSubmissionCount();
    // A picture opened on its own began with no work, and an output that shows no whole cut-out is counted as
    // holding none of what came after.
    if (WkModel::theModel()->loadKind() == WkSession::LoadKind::Image)
        return documentMark_;
    return std::nullopt;
}

QString FileHandler::outputNotice() const
{
    // Short enough for the status line beside its widgets.
    if (holdsCutout())
        return changesSince(lastCutoutSubmissionCount()) == 0
                   ? QString()
                   : tr("The saved cut-out is older than the latest changes.");
    if (outputContent() == OutputContent::Previews)
        return tr("Saved as previewed, not as a whole cut-out: Create Cut-Out makes one.");
    if (outputContent() == OutputContent::Earlier)
        return tr("Saved a cut-out of earlier masks: Create Cut-Out makes one of these.");
    // A host's output is not the project's, whose pictures are not read, until the project's own output is
    // put there.
    if (outputContent() == OutputContent::Stored ||
        (outputContent() == OutputContent::AsOpened && !isHostMode() &&
         WkModel::theModel()->loadKind() == WkSession::LoadKind::Project))
        return tr("Saved the cut-out that the project holds: none was made since it opened.");
    // Once the engine has stopped it makes none for the rest of the run, and without a Keep or a Delete mask
    // Create Cut-Out makes none either.
    const PelluxThread* queue = PelluxThread::instance();
    const bool masked =
        WkModel::theModel()->statusArray()->statusesPresent() & (PxStForeground | PxStBackground);
    if ((queue && queue->isLibraryDead()) || !masked)
        return tr("Saved without a cut-out.");
    return tr("Saved without a cut-out: Create Cut-Out makes one from the masks.");
}

/// A cut-out that a command of an earlier document finished is in that document's output.
bool FileHandler::holdsCutout() const
{
    return outputContent() == OutputContent::Cutout && lastCutoutSubmissionCount() > documentMark_;
}

bool FileHandler::writeCutout()
{
    if (!mayWrite("save the cut-out"))
        return false;
    const QString path = cutoutPath_;
    // Until the engine has finished, the picture may be out of date or only partly rendered.
    if (!waitForEngine(tr("Saving the cut-out waits for the work in progress:")))
        return false;

    OvSourceImage* output = WkModel::theModel()->outputImage();
    if (!output) {
        qDebug() << "No output image to save!";
        return false;
    }
    output->setFilename(path);
    output->setExportType(exportFileType_);
    QString why;
    bool written = false;
    // Lack of memory is told here, where words can still be found for it.
    try {
        const QString refusal = FileWrite::run(
            tr("Saving cut-out %1...").arg(QFileInfo(path).fileName()), [&](const WriteProgress& progress) {
                written = output->saveUnlessMemoryRunsOut(&why, 1, {}, progress);
            });
        if (!refusal.isEmpty())
            why = refusal;
    } catch (const std::bad_alloc&) {
        qDebug() << "Out of memory while saving" << path;
        noteMemoryShortage();
        written = false;
        why = QCoreApplication::translate("OvSourceImage", "Out of memory", "[all]");
    }
    if (!written)
        reportUnsavedCutout(path, why);
    return written;
}

void FileHandler::reportUnsavedCutout(const QString& path, const QString& reason)
{
    const QString text = tr("Could not save cut-out to file\n%1").arg(path);
    showWarning(reason.isEmpty() ? text : text + "\n\n" + reason);
}
