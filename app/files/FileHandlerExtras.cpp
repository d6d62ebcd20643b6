// The operations that are in no menu.

#include "files/FileHandler.h"

#include "document/DocumentHost.h"
#include "document/ForcedEdge.h"
#include "document/WkModel.h"
#include "document/overlay/WkStatusArray.h"
#include "files/FileDialogs.h"
#include "files/FileWrite.h"
#include "files/SavePaths.h"
#include "files/ScreenGrab.h"
#include "files/WaitCursor.h"
#include "support/FileTypes.h"
#include "support/LaunchMode.h"
#include "support/MainFrame.h"
#include "support/SafeWrite.h"

#include <QMessageBox>
#include <QPainter>

namespace {

WriteResult savePng(const QString& what, const QImage& image, const QString& path)
{
    // `QImage::save` answers false for a null image, so a picture that `flattened` could not
    // allocate is passed on here as a failed write.
    return FileWrite::writeSafely(what, path, [&](QIODevice& file) { return image.save(&file, "PNG"); });
}

// The result has no alpha channel: the tile is painted first and shows wherever `image` is
// transparent. A null image comes back when `image` has no size or memory runs out.
QImage flattened(const QImage& image, const QPixmap& backgroundTile)
{
    QImage flat(image.size(), QImage::Format_RGB32);
    // A null image cannot be painted on. The block also ends the painter before `flat` is
    // returned.
    if (!flat.isNull()) {
        QPainter painter(&flat);
        painter.drawTiledPixmap(flat.rect(), backgroundTile);
        painter.drawImage(flat.rect(), image);
    }
    return flat;
}

void setWindowVisible(bool visible)
{
    if (QWidget* window = dialogParent())
        window->setVisible(visible);
}

} // namespace

void FileHandler::cutoutNewSlot()
{
    fileOpenSlot();
}

void FileHandler::cutoutDiscardSlot()
{
    closeDocument();
}

void FileHandler::cutoutRecentSlot(const QString& path)
{
    openRecentFileSlot(path);
}

QString FileHandler::askImageFilename(QWidget* parent)
{
    if (!leavesRoomForFileDialog(tr("Choosing a picture"), lastImageDir()))
        return {};
    const QString path = askForPicture(parent, tr("Choosing a picture"), {});
    setLastImageDir(path);
    return path;
}

bool FileHandler::saveSnapshot(QIODevice& file)
{
    DocumentHost::current().finishDrag();
    if (!mayWrite("save a snapshot"))
        return false;
    // Has to come before the wait, so that the engine has worked the edges into the masks by the
    // time they are stored; `saveProject` does not wait by itself.
    resubmitForcedEdges();
    return waitForEngine(tr("Saving waits for the work in progress:")) && saveProject(file);
}

bool FileHandler::loadSnapshot(QFile& file)
{
    // This overload sets no project path, as `openProject` does. When it fails the previous
    // document is still open, so its path has to stay.
    if (!loadProject(file))
        return false;
    projectPath_.clear(); // Or Save Project would write this document over the previous one's file.
    return true;
}

bool FileHandler::loadCopyOf(const OvSourceImage& image)
{
    if (isHostMode())
        return false;
    auto copy = std::make_unique<OvSourceImage>(image);
    // A valid picture whose copy is invalid ran out of memory; one that was invalid from the start
    // is not reported as that.
    if (image.isValid() && !copy->isValid())
        image.reportOutOfMemory();
    return adoptImage(std::move(copy), Origin::Received);
}

void FileHandler::setScreenGrab(std::unique_ptr<ScreenGrab> grab)
{
    screenGrab_ = std::move(grab);
    if (screenGrab_)
        connect(screenGrab_.get(), &ScreenGrab::grabbedPixmap, this, &FileHandler::grabbedPixmapSlot);
}

void FileHandler::screenGrabSlot()
{
    if (!screenGrab_ || !confirmLoseWork())
        return;
    // Only `grabbedPixmapSlot` shows the window again, so a grabber has to emit `grabbedPixmap`
    // even when nothing was grabbed, with a null pixmap.
    setWindowVisible(false);
    screenGrab_->begin();
}

void FileHandler::grabbedPixmapSlot(const QPixmap& pixmap)
{
    setWindowVisible(true);
    // `screenGrabSlot` asked about unsaved work before the grab began, so it is not asked again.
    if (!pixmap.isNull())
        loadImage(NamedImage(pixmap.toImage()).shownAs(tr("screen grab")), SkipLoseWorkCheck);
}

namespace {

/// How a trimap's save went, in a box of its own: "OK", or "Failed" with the reason where there is one.
void reportTrimapSave(const QString& title, const QString& path, const WriteResult& saved)
{
    const QString outcome = saved || saved.reason.isEmpty() ? QString(saved ? "OK" : "Failed")
                                                            : QString("Failed: %1").arg(saved.reason);
    // Both values go into one `arg` call, so a "%2" within the path is not taken for a
    // placeholder.
    QMessageBox box(QMessageBox::Information, title, QString("Save trimap to\n%1\n\n%2").arg(path, outcome),
                    QMessageBox::Ok, dialogParent());
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

} // namespace

void FileHandler::saveTrimapSlot()
{
    const WkModel* model = WkModel::theModel();
    if (!model->sourceImage() || !mayWrite("save the trimap"))
        return;
    const QString title = "Save Trimap";
    const QString path = pathBesidePicture("_trimap.png");
    const auto notSaved = [&](const QString& why) {
        reportTrimapSave(title, path, {WriteResult::NotOpened, QFileDevice::OpenError, why});
    };
    // The path comes from the picture's name and not from a dialog, so no dialog has asked about
    // replacing a file there.
    if (!mayOverwrite(path, title, notSaved))
        return;

    if (!waitForEngine(tr("Saving the trimap waits for the work in progress:")))
        return;
    // The masks are read only after the wait, when queued commands are done. The wait cursor ends
    // with the lambda, before any box opens.
    const QImage trimap = [&] {
        const WaitCursor waiting;
        return model->statusArray()->trimapImage();
    }();
    reportTrimapSave(title, path,
                     savePng(tr("Saving trimap %1...").arg(QFileInfo(path).fileName()), trimap, path));
}

void FileHandler::exportCutout(const QImage& image, const QString& name)
{
    if (!mayWrite("export the cut-out"))
        return;
    const QString title = tr("Save cutout");
    const QString start = pathBeside(name, defaultCutoutSuffix());
    if (!leavesRoomForFileDialog(tr("Saving the cut-out"), start))
        return;
    QString filter;
    const QString chosen = askForFileToSave(dialogParent(), tr("Saving the cut-out"), title, start,
                                            tr("Cutouts (*.png)"), &filter);
    if (chosen.isEmpty())
        return;
    const QString path = withFilterExtension(chosen, filter);
    if (!mayWriteInstead(chosen, path, title, [&](const QString& why) { reportUnsavedCutout(path, why); }))
        return;
    const QImage flat = [&] {
        const WaitCursor waiting;
        return flattened(image, checkerPixmap());
    }();
    // Neither `cutoutPath_` nor a saved mark changes, so an export does not count as saving the
    // work.
    const WriteResult saved = savePng(tr("Saving cut-out %1...").arg(QFileInfo(path).fileName()), flat, path);
    if (!saved)
        reportUnsavedCutout(path, saved.reason);
}

// The tile is 80 by 80 pixels, with dark squares of 40 at (40, 0) and (0, 40) and white ones at
// (0, 0) and (40, 40), so repeats join without a seam.
QPixmap FileHandler::checkerPixmap()
{
    constexpr int square = 40;
    QPixmap tile(2 * square, 2 * square);
    tile.fill(Qt::white);
    QPainter painter(&tile);
    painter.fillRect(square, 0, square, square, Qt::darkGray);
    painter.fillRect(0, square, square, square, Qt::darkGray);
    // Otherwise the painter would still be active on `tile` while it is returned.
    painter.end();
    return tile;
}
