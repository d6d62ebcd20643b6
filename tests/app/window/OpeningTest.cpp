#include "app/harness/Files.h"
#include "app/window/HeldWrites.h"
#include "app/window/WindowFixture.h"
#include "document/ForcedEdge.h"
#include "document/RectRegion.h"
#include "document/SegmentationStuff.h"
#include "document/overlay/WkStatusArray.h"
#include "image/NamedImage.h"
#include "support/OvAppPrefsStore.h"

#include <QAbstractButton>
#include <QFileDialog>
#include <QLineEdit>
#include <QProgressBar>
#include <QSemaphore>
#include <QStatusBar>
#include <QThread>
#include <QUrl>

namespace {

class Opening : public WindowFixture {
protected:
    Opening()
    {
        start();
        open();
        maskDisc();
    }

    static FileHandler& files() { return *window().fileHandler(); }
    /// The picture of a file dropped or pasted, as the window receives it.
    static void receive(const QString& path)
    {
        files().loadImage(NamedImage(stripes(), QUrl::fromLocalFile(path), harness::contentsOf(path)),
                          FileHandler::SkipLoseWorkCheck);
    }
    static QString statusLine() { return window().statusBar()->currentMessage(); }
    static bool showsProgress()
    {
        const auto* bar = window().statusBar()->findChild<QProgressBar*>();
        return bar && bar->isVisible();
    }

    /// A stroke, Undo, Save, Open, Close and a picture that arrives, each of which would change the document
    /// or write.
    static void tryToChangeTheDocument()
    {
        files().loadImage(
            NamedImage(QImage(30, 20, QImage::Format_ARGB32), QUrl("https://example.com/late.png")),
            FileHandler::SkipLoseWorkCheck);
        QTest::mousePress(&canvas(), Qt::LeftButton, {}, onCanvas({48, 8}));
        QTest::mouseMove(&canvas(), onCanvas({48, 56}));
        QTest::mouseRelease(&canvas(), Qt::LeftButton, {}, onCanvas({48, 56}));
        QTest::keyClick(&canvas(), Qt::Key_Z, Qt::ControlModifier);
        action("Save Project").trigger();
        action("Open...").trigger();
        action("Close").trigger();
    }
};

struct Door {
    const char* name;
    const char* file;
    std::function<void(const QString& path)> open;
    bool isProject = false;
};

} // namespace

TEST_F(Opening, TheWindowDrawsAndSaysWhatItLoadsWhileInputChangesNothing)
{
    const Door doors[] = {
        {"Open", "stripes.png", [](const QString&) { files().fileOpenSlot(); }},
        {"Command line", "named.png", [](const QString& path) { files().loadFile(path); }},
        {"Recent file", "recent.png", [](const QString& path) { files().openRecentFileSlot(path); }},
        {"Recent project", "stripes.ovpj", [](const QString& path) { files().openRecentProjectSlot(path); },
         true},
        {"Drop or paste", "dropped.png", receive},
    };
    for (const Door& door : doors) {
        SCOPED_TRACE(door.name);
        open();
        maskDisc();
        const QString target = path(door.file);
        if (door.isProject) {
            open(stripes(), "stripes.png");
            ASSERT_TRUE(files().writeProjectFile(target));
            open();
            maskDisc();
        } else {
            ASSERT_TRUE(stripes().save(target, "PNG"));
        }
        const harness::DialogAnswerer user([&](QDialog& dialog) {
            if (auto* chooser = qobject_cast<QFileDialog*>(&dialog)) {
                chooser->findChild<QLineEdit*>("fileNameEdit")->setText(target);
                return dialog.accept();
            }
            if (auto* box = qobject_cast<QMessageBox*>(&dialog); box && box->button(QMessageBox::Discard))
                return box->button(QMessageBox::Discard)->click();
            dialog.reject();
        });
        const unsigned submitted = PelluxThread::instance()->numCmdsSubmitted();
        const QImage statuses = model().statusArray()->statusImageToSave().copy();

        QString shown;
        bool progress = false;
        QSize sizeMeanwhile;
        unsigned submittedMeanwhile = 0;
        QImage statusesMeanwhile;
        HeldWrites held([&] {
            shown = statusLine();
            progress = showsProgress();
            window().update();
            QTest::qWait(50);
            tryToChangeTheDocument();
            QTest::qWait(50);
            sizeMeanwhile = model().sourceImage() ? model().sourceImage()->size() : QSize();
            submittedMeanwhile = PelluxThread::instance()->numCmdsSubmitted();
            statusesMeanwhile = model().statusArray()->statusImageToSave().copy();
        });
        door.open(target);
        settle();

        EXPECT_TRUE(held.ranWhileHeld);
        EXPECT_GT(held.paintsWhileHeld, 0);
        EXPECT_EQ(shown.toStdString(), "Loading file " + QFileInfo(target).fileName().toStdString());
        EXPECT_TRUE(progress);
        EXPECT_EQ(held.writes, 1);
        EXPECT_EQ(sizeMeanwhile, harness::discPicture().size());
        EXPECT_EQ(submittedMeanwhile, submitted);
        EXPECT_EQ(statusesMeanwhile, statuses);
        ASSERT_TRUE(model().sourceImage());
        EXPECT_EQ(model().sourceImage()->size(), stripes().size());
        EXPECT_TRUE(window().windowTitle().contains(QFileInfo(target).completeBaseName()))
            << window().windowTitle().toStdString();
        EXPECT_FALSE(showsProgress());
        EXPECT_NE(statusLine().toStdString(), shown.toStdString());
    }
}

// What comes before the reading, the file's checks and the release of the open document's edges, may take a
// moment at 100 megapixels: the first frame that the window draws once a door has begun a load says what it
// loads, and so does every frame up to the reading but those in which the engine says what it does.
TEST_F(Opening, TheFirstFrameOfALoadSaysWhatItLoads)
{
    const Door doors[] = {
        {"Open", "stripes.png", [](const QString&) { files().fileOpenSlot(); }},
        {"Command line", "named.png", [](const QString& path) { files().loadFile(path); }},
        {"Load Project", "stripes.ovpj", [](const QString&) { files().projectLoadSlot(); }, true},
        {"Recent project", "stripes.ovpj", [](const QString& path) { files().openRecentProjectSlot(path); },
         true},
        {"Drop or paste", "dropped.png", receive},
    };
    for (const Door& door : doors) {
        SCOPED_TRACE(door.name);
        const QString target = path(door.file);
        if (door.isProject) {
            open(stripes(), "stripes.png");
            ASSERT_TRUE(files().writeProjectFile(target));
        } else {
            ASSERT_TRUE(stripes().save(target, "PNG"));
        }
        open();
        maskDisc();
        // Painted frames of the status line, from the start of the door to the start of the reading.
        bool begun = false;
        bool reading = false;
        QStringList frames;
        struct Frames : QObject {
            std::function<void()> painted;
            bool eventFilter(QObject*, QEvent* event) override
            {
                if (event->type() == QEvent::Paint)
                    painted();
                return false;
            }
        } watch;
        watch.painted = [&] {
            if (begun && !reading)
                frames << statusLine();
        };
        window().statusBar()->installEventFilter(&watch);
        // The window may draw as soon as the engine's command for the load ends, before the reading begins
        // (a busy machine, a slow build): here it does.
        const QMetaObject::Connection drawnAtTheEnd =
            QObject::connect(PelluxThread::instance(), &PelluxThread::commandFinished, [&] {
                if (begun && !reading)
                    window().statusBar()->repaint();
            });
        const harness::DialogAnswerer user([&](QDialog& dialog) {
            if (auto* chooser = qobject_cast<QFileDialog*>(&dialog)) {
                chooser->findChild<QLineEdit*>("fileNameEdit")->setText(target);
                dialog.accept();
                begun = true;
                return;
            }
            if (auto* box = qobject_cast<QMessageBox*>(&dialog); box && box->button(QMessageBox::Discard))
                return box->button(QMessageBox::Discard)->click();
            dialog.reject();
        });
        HeldWrites held([&] { reading = true; });
        // A door without a dialog begins at once.
        begun = door.name != std::string("Open") && door.name != std::string("Load Project");
        door.open(target);
        settle();
        window().statusBar()->removeEventFilter(&watch);
        QObject::disconnect(drawnAtTheEnd);

        EXPECT_TRUE(held.ranWhileHeld);
        ASSERT_EQ(model().sourceImage()->size(), stripes().size());
        const QString loading = "Loading file " + QFileInfo(target).fileName();
        ASSERT_FALSE(frames.isEmpty());
        EXPECT_EQ(frames.first(), loading) << frames.join(" | ").toStdString();
        for (const QString& frame : frames)
            EXPECT_TRUE(frame == loading || frame.endsWith("...")) << frames.join(" | ").toStdString();
    }
}

// At 100 megapixels the working copy takes a good part of a second. Here it waits for the window's thread to
// answer a call, or for three seconds, and the window's thread must answer meanwhile.
TEST_F(Opening, TheWindowsThreadAnswersWhileTheWorkingCopyIsMade)
{
    QStringList asked;
    const harness::DialogAnswerer user([&](QDialog& dialog) {
        asked.append(dialog.windowTitle());
        dialog.reject();
    });
    OvAppPrefsStore::instance()->setPersistOptions(true);
    open(stripes(), "stripes.png");
    model().setResolution(2);
    settle();
    ASSERT_TRUE(files().writeProjectFile(path("halved.ovpj")));
    const Door doors[] = {
        {"Picture", "stripes.png", [](const QString& path) { files().loadFile(path); }},
        {"Project", "halved.ovpj", [](const QString& path) { files().openRecentProjectSlot(path); }, true},
        {"Received picture", "stripes.png", receive},
    };
    for (const Door& door : doors) {
        SCOPED_TRACE(door.name);
        open();
        ASSERT_EQ(model().resolution(), 2);
        QSemaphore answer;
        int made = 0;
        bool answered = false;
        QThread* maker = nullptr;
        OvSourceImage::setSamplingSeam([&](const std::function<void()>& sample) {
            if (made++ == 0) {
                maker = QThread::currentThread();
                QMetaObject::invokeMethod(
                    qApp, [&] { answer.release(); }, Qt::QueuedConnection);
                answered = answer.tryAcquire(1, 3000);
            }
            sample();
        });
        door.open(path(door.file));
        settle();
        OvSourceImage::setSamplingSeam({});

        EXPECT_EQ(made, 1);
        EXPECT_TRUE(answered);
        EXPECT_NE(maker, qApp->thread());
        ASSERT_TRUE(model().sourceImage());
        EXPECT_EQ(model().sourceImage()->size(), stripes().size());
        EXPECT_EQ(model().sourceImage()->sampledImage().size(), QSize(45, 30));
        ASSERT_TRUE(model().outputImage());
        EXPECT_EQ(model().outputImage()->thread(), qApp->thread());
        EXPECT_TRUE(window().windowTitle().contains("stripes.png")) << window().windowTitle().toStdString();
    }
    EXPECT_EQ(asked, QStringList());
    OvAppPrefsStore::instance()->setPersistOptions(false);
}

// A picture that cannot be read is told as before, once the reading has ended, and the open document stays.
TEST_F(Opening, AFailedLoadIsToldAsBeforeAndKeepsTheDocument)
{
    const QString target = path("broken.png");
    QByteArray bytes = harness::contentsOf(path("disc.png"));
    bytes.truncate(20);
    harness::writeFile(target, bytes);
    QStringList told;
    const harness::DialogAnswerer user([&](QDialog& dialog) {
        auto* box = qobject_cast<QMessageBox*>(&dialog);
        if (box && box->button(QMessageBox::Discard))
            return box->button(QMessageBox::Discard)->click();
        if (box)
            told.append(box->text());
        dialog.reject();
    });
    HeldWrites held([] {});
    files().openRecentFileSlot(target);
    settle();

    EXPECT_TRUE(held.ranWhileHeld);
    ASSERT_EQ(told.size(), 1) << told.join("; ").toStdString();
    EXPECT_TRUE(told[0].startsWith("Sorry - could not open file " + target)) << told[0].toStdString();
    ASSERT_TRUE(model().sourceImage());
    EXPECT_EQ(model().sourceImage()->size(), harness::discPicture().size());
}

// What a project holds is made on the thread that reads it; the document's objects must all end on the
// window's, or what is posted to them would wait for a thread that has gone.
TEST_F(Opening, AProjectsPicturesAndObjectsBelongToTheWindowsThread)
{
    auto* patch = new RectRegion(ImagePointF(5, 5));
    patch->registerWithModel();
    patch->rectangle().moveCornerTo(ImagePointF(40, 40));
    patch->beginSubSession();
    auto* edge = new ForcedEdge(ImagePointF(10, 50), 3);
    edge->polygon().addVertex(ImagePointF(60, 50));
    edge->beginEngineWork();
    edge->activate();
    settle();
    const QString target = path("objects.ovpj");
    ASSERT_TRUE(files().writeProjectFile(target));
    open();

    files().openRecentProjectSlot(target);
    settle();
    ASSERT_EQ(model().regions().size(), 1);
    ASSERT_EQ(model().forcedEdges().size(), 1);
    QThread* const windows = QCoreApplication::instance()->thread();
    EXPECT_EQ(model().sourceImage()->thread(), windows);
    EXPECT_EQ(model().outputImage()->thread(), windows);
    EXPECT_EQ(model().imageSegmentationStuff()->thread(), windows);
    EXPECT_EQ(model().regions()[0]->thread(), windows);
    EXPECT_EQ(model().regions()[0]->segmentationStuff().thread(), windows);
    EXPECT_EQ(model().forcedEdges()[0]->thread(), windows);
}

// A picture whose working copy finds no room is not open: neither the status line, nor the title, nor the
// recent files say otherwise, while the box tells of it or after, and the open document stays.
TEST_F(Opening, APictureThatFindsNoRoomToOpenIsNamedNowhereAsOpen)
{
    OvAppPrefsStore::instance()->setPersistOptions(true);
    open(stripes(), "stripes.png");
    model().setResolution(2);
    settle();
    const Door doors[] = {
        {"Open", "chosen.png", [](const QString&) { files().fileOpenSlot(); }},
        {"Command line", "named.png", [](const QString& path) { files().loadFile(path); }},
        {"Recent file", "recent.png", [](const QString& path) { files().openRecentFileSlot(path); }},
        {"Drop or paste", "dropped.png", receive},
    };
    for (const Door& door : doors) {
        SCOPED_TRACE(door.name);
        open();
        ASSERT_EQ(model().resolution(), 2);
        const QString target = path(door.file);
        ASSERT_TRUE(stripes().save(target, "PNG"));
        const QString title = window().windowTitle();
        QStringList told;
        QStringList shownMeanwhile;
        const harness::DialogAnswerer user([&](QDialog& dialog) {
            if (auto* chooser = qobject_cast<QFileDialog*>(&dialog)) {
                chooser->findChild<QLineEdit*>("fileNameEdit")->setText(target);
                return dialog.accept();
            }
            auto* box = qobject_cast<QMessageBox*>(&dialog);
            if (box && box->button(QMessageBox::Discard))
                return box->button(QMessageBox::Discard)->click();
            told.append(box ? box->text() : dialog.windowTitle());
            shownMeanwhile.append(statusLine());
            dialog.reject();
        });
        OvSourceImage::setSamplingSeam([](const std::function<void()>&) {});
        door.open(target);
        settle();
        OvSourceImage::setSamplingSeam({});

        ASSERT_EQ(told.size(), 1);
        EXPECT_TRUE(told[0].contains("Out of memory")) << told[0].toStdString();
        for (const QString& shown : shownMeanwhile << statusLine())
            EXPECT_FALSE(shown.contains(door.file)) << shown.toStdString();
        EXPECT_EQ(window().windowTitle(), title);
        EXPECT_FALSE(files().recentFiles().contains(target));
        ASSERT_TRUE(model().sourceImage());
        EXPECT_EQ(model().sourceImage()->size(), harness::discPicture().size());
    }
    OvAppPrefsStore::instance()->setPersistOptions(false);
}

// A picture that came without a file, or with none that it keeps the path of, is shown by the name that it
// came by, as dropped bytes, a download or a dropped file: in the title and in the names that the saves
// suggest, in the folder of the last file, never the working folder; and so again once the project saved from
// it has been opened.
TEST_F(Opening, APictureWithoutAFileKeepsTheNameItCameByInItsProject)
{
    const QString dropped = path("kitten.png");
    ASSERT_TRUE(stripes().save(dropped));
    const struct {
        const char* door;
        NamedImage image;
    } received[] = {
        {"Dropped bytes", NamedImage(stripes()).shownAs("kitten.png")},
        {"Download", NamedImage(stripes(), QUrl("https://example.com/photos/kitten.png"))},
        // Kept by its bare name too.
        {"Drop of a file", NamedImage(stripes(), QUrl::fromLocalFile(dropped), harness::contentsOf(dropped))},
    };
    QStringList suggested;
    const harness::DialogAnswerer user([&](QDialog& dialog) {
        if (auto* chooser = qobject_cast<QFileDialog*>(&dialog))
            suggested << chooser->selectedFiles().value(0);
        dialog.reject();
    });
    const auto expectNamed = [&](const char* when) {
        SCOPED_TRACE(when);
        EXPECT_TRUE(window().windowTitle().startsWith("Orvale 3: kitten.png (90 x 60) @ "))
            << window().windowTitle().toStdString();
        suggested.clear();
        action("Save As...").trigger();
        action("Save Project As...").trigger();
        const QString folder = FileHandler::lastImageDir() + '/';
        EXPECT_EQ(suggested.join(", ").toStdString(),
                  QStringList({folder + "kittenCutout", folder + "kitten.ovpj"}).join(", ").toStdString());
    };
    for (const auto& picture : received) {
        SCOPED_TRACE(picture.door);
        open();
        files().loadImage(picture.image, FileHandler::SkipLoseWorkCheck);
        settle();
        expectNamed("as it came");

        const QString project = path("kitten.ovpj");
        ASSERT_TRUE(files().writeProjectFile(project));
        open();
        files().openRecentProjectSlot(project);
        settle();
        ASSERT_EQ(model().sourceImage()->size(), stripes().size());
        expectNamed("from its project");
    }
}
