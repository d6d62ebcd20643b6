#include "app/window/WindowFixture.h"
#include "document/PelluxThread.h"
#include "files/FileHost.h"
#include "image/NamedImage.h"

#include <QFileDialog>
#include <QScopeGuard>
#include <QStatusBar>
#include <QUrl>

namespace {

/// A picture of a size of its own, so that the new document is told apart.
QImage stripes()
{
    QImage picture(90, 60, QImage::Format_ARGB32);
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, (x / 10) % 2 ? 0xff2040c0 : 0xffe0d060);
    }
    return picture;
}

const QString busy = "Busy - %1 was not opened. Please try again in a moment.";

FileHandler& files()
{
    return *OvMainWindow::instance()->fileHandler();
}

class LoadWords : public WindowFixture {
protected:
    LoadWords()
    {
        start();
        open();
    }

    static QString statusLine() { return window().statusBar()->currentMessage(); }
};

} // namespace

// A picture that came without a file is told by the name that it came by: in the note once it is open, and
// where it is turned away because the window is busy.
TEST_F(LoadWords, APictureWithoutAFileIsToldByTheNameItCameBy)
{
    const struct {
        const char* door;
        NamedImage image;
        QString shown;
    } received[] = {
        {"Dropped bytes with a name", NamedImage(stripes()).shownAs("kitten.png"), "kitten.png"},
        {"Dropped bytes without one", NamedImage(stripes()).shownAs("dropped picture"), "dropped picture"},
        {"Download", NamedImage(stripes(), QUrl("https://example.com/photos/kitten.png")), "kitten.png"},
    };
    for (const auto& picture : received) {
        SCOPED_TRACE(picture.door);
        // With no document open, nothing waits for the end of its session.
        files().fileCloseSlot();
        settle();
        {
            // The engine's words for the new document would take the note's place as they come.
            PelluxThread::instance()->setHeld(true);
            const auto released = qScopeGuard([] { PelluxThread::instance()->setHeld(false); });
            files().loadImage(picture.image, FileHandler::SkipLoseWorkCheck);
            ASSERT_EQ(model().sourceImage()->size(), stripes().size());
            EXPECT_EQ(statusLine().toStdString(), picture.shown.toStdString());

            // Until its session has begun, the next picture is turned away by each door.
            files().loadImage(picture.image, FileHandler::SkipLoseWorkCheck);
            EXPECT_EQ(statusLine().toStdString(), busy.arg(picture.shown).toStdString());
            window().statusBar()->clearMessage();
            FileHost::current().receiveImage(picture.image);
            EXPECT_EQ(statusLine().toStdString(), busy.arg(picture.shown).toStdString());
        }
        settle();
    }
}

// A picture opened by a path from the working folder, as the command line gives it, is saved beside its file,
// wherever the last folder has gone since.
TEST_F(LoadWords, APictureOpenedByAPathFromTheWorkingFolderIsSavedBesideIt)
{
    ASSERT_TRUE(stripes().save(path("near.png")));
    const QString before = QDir::currentPath();
    QDir::setCurrent(QFileInfo(path("near.png")).absolutePath());
    const auto back = qScopeGuard([&] { QDir::setCurrent(before); });
    const QString beside = QDir::current().absoluteFilePath("nearCutout");
    files().loadFile("near.png");
    settle();
    ASSERT_EQ(model().sourceImage()->filename(), "near.png");
    FileHandler::setLastImageDir(QDir(QDir::tempPath()).filePath("elsewhere/x"));

    QStringList suggested;
    const harness::DialogAnswerer user([&](QDialog& dialog) {
        if (auto* chooser = qobject_cast<QFileDialog*>(&dialog))
            suggested << chooser->selectedFiles().value(0);
        dialog.reject();
    });
    action("Save As...").trigger();
    EXPECT_EQ(suggested.join(", ").toStdString(), beside.toStdString());
}
