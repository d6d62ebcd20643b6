#include "files/FileHandler.h"
#include "OddFiles.h"
#include "RecordingHost.h"
#include "app/document/CancelledAtOnce.h"
#include "app/harness/Dialogs.h"
#include "app/harness/DocumentFixture.h"
#include "app/harness/Files.h"
#include "app/harness/Processes.h"
#include "app/harness/ScriptedCommand.h"
#include "app/image/CutShortFiles.h"
#include "app/image/UnreadFiles.h"
#include "common/FailingAllocations.h"
#include "document/ProjectKeys.h"
#include "document/commands/PxCmdGenerateMask.h"
#include "document/commands/PxCmdRedo.h"
#include "document/commands/PxCmdUndo.h"
#include "files/FileWrite.h"
#include "files/ProjectFile.h"
#include "files/ReceivedImages.h"
#include "files/ScreenGrab.h"
#include "image/OrderedBands.h"
#include "image/OvSourceImage.h"
#include "support/MainFrame.h"
#include "support/MemoryShortage.h"
#include "support/OvAppPrefsStore.h"
#include "support/SettingsMirror.h"
#include "support/ThreadStart.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QMainWindow>
#include <QMimeData>
#include <QPointer>
#include <QSettings>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <sched.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

/// What the stacks of the helpers with which the window paints a frame take while they run.
rlim_t paintingHelpersRoom()
{
    return rlim_t(std::max(processorCount() - 1, 0)) * helperStackBytes();
}

using harness::contentsOf;
using harness::writeFile;

/// Types `name` into every file dialog, and gives `answer` to every question.
class User : public harness::DialogAnswerer {
public:
    explicit User(const QString& name = {}, int filter = 0,
                  QMessageBox::StandardButton answer = QMessageBox::No)
        : DialogAnswerer([=, this](QDialog& dialog) {
              if (auto* chooser = qobject_cast<QFileDialog*>(&dialog))
                  return choose(*chooser, name, filter);
              const auto& box = static_cast<QMessageBox&>(dialog);
              (box.button(answer) ? box.button(answer) : box.button(QMessageBox::Ok))->click();
          })
    {}

    QStringList texts() const
    {
        QStringList texts;
        for (const Box& box : boxes())
            texts.append(box.text);
        return texts;
    }

    QStringList suggestions;

private:
    void choose(QFileDialog& chooser, const QString& name, int filter)
    {
        suggestions.append(chooser.selectedFiles().value(0));
        chooser.setOption(QFileDialog::DontConfirmOverwrite);
        chooser.selectNameFilter(chooser.nameFilters().at(filter));
        chooser.findChild<QLineEdit*>("fileNameEdit")->setText(name);
        static_cast<QDialog&>(chooser).accept();
    }
};

class Files : public harness::DocumentFixture {
protected:
    QString path(const QString& name) const { return QDir(folder.path()).canonicalPath() + '/' + name; }

    QString savedPicture(const QString& name, const QImage& picture = harness::discPicture()) const
    {
        EXPECT_TRUE(picture.save(path(name)));
        return path(name);
    }

    void openPhoto(const QImage& picture = harness::discPicture())
    {
        ASSERT_TRUE(files.loadImage(savedPicture("photo.v2.png", picture)));
        waitUntilIdle();
    }

    void edit(ImagePointF at = {10, 10}) { paint(PxStForeground, at, at + QPointF(5, 5)); }

    /// Opens the photo and edits it in a folder of files whose types a file dialog asks as it lists them;
    /// answers the changes since the project was saved.
    int editedBesideOtherFiles()
    {
        for (const char* other : {"a.png", "b.jpg", "c.tif"})
            savedPicture(other);
        openPhoto();
        edit();
        return files.changesSinceProjectSaved();
    }

    /// The rooms in which a file dialog is tried: none for a box and a frame; room for those and not for the
    /// dialog's own contents beside them, where the dialog ended the run as it was drawn; and room enough,
    /// where the dialog `works`.
    static std::array<std::pair<rlim_t, const char*>, 3> fileDialogRooms(const char* works)
    {
        return {{{rlim_t(1) << 20, "kept, and told"},
                 {rlim_t(3) << 20, "kept, and told"},
                 {rlim_t(64) << 20, works}}};
    }

    /// A door that opens a file dialog, and what the window tells where the dialog finds no room.
    struct DialogDoor {
        const char* door;
        std::function<void()> open;
        QString told;
    };

    /// Keeps the toolkit's threads, as the application does, then does `act` under a cap that leaves `room`
    /// beyond what the run holds, and lifts the cap once the engine has done. False where the threads could
    /// not be kept, and then nothing is done.
    [[nodiscard]] bool underCap(rlim_t room, const std::function<void()>& act)
    {
        if (!keepToolkitThreads())
            return false;
        harness::capAddressSpace(room);
        act();
        waitUntilIdle();
        harness::liftAddressSpaceCap();
        return true;
    }

    /// A user who looks at the folder in a file dialog for a moment and leaves it without choosing, and turns
    /// down any other dialog; `asked` tells whether a file dialog opened.
    static std::function<void(QDialog&)> looksAtTheFolderAndLeaves(bool& asked)
    {
        return [&asked, shown = QElapsedTimer()](QDialog& dialog) mutable {
            if (!qobject_cast<QFileDialog*>(&dialog))
                return dialog.reject();
            asked = true;
            if (!shown.isValid())
                shown.start();
            if (shown.elapsed() >= 300)
                dialog.reject();
        };
    }

    /// A host's launch, which hands over the disc picture and an output of its own, both the model's: a copy
    /// of the picture, or what `hostOutput` holds.
    void handOverAsAHost(const QImage& hostOutput = {})
    {
        setLaunchMode(LaunchMode::SharedBuffers);
        auto* input = new OvSourceImage(NamedImage(harness::discPicture()));
        auto* output =
            hostOutput.isNull() ? new OvSourceImage(*input) : new OvSourceImage(NamedImage(hostOutput));
        for (QObject* image : {input, output})
            image->setParent(&model());
        ASSERT_TRUE(files.useSourceImage(input, output));
        waitUntilIdle();
    }

    /// A cut-out of the whole image, cancelled: it leaves the masks and the output as they were.
    void cancelledCutOut()
    {
        cancelledAtOnce(queue(), [&] { model().generateMaskSlot(); });
    }

    /// A Keep stroke over the ground, cancelled: the engine takes it back whole.
    void cancelledStroke()
    {
        cancelledAtOnce(queue(), [&] { paint(PxStForeground, {5, 5}, {40, 5}, PxSelectLocal); });
    }

    /// Each way of opening a picture by its path, by name. The first is the dialog, which the user answers.
    std::vector<std::pair<const char*, std::function<void(const QString&)>>> openingDoors()
    {
        return {
            {"Open", [this](const QString&) { files.fileOpenSlot(); }},
            {"Recent Files", [this](const QString& file) { files.openRecentFileSlot(file); }},
            {"the command line and the system", [this](const QString& file) { files.loadFile(file); }},
        };
    }

    /// Every way of opening a file by its path, by name, each as the user would go. The dialogs are answered
    /// by the user, and a picture that is dropped or pasted is taken in as the window takes it.
    std::vector<std::pair<const char*, std::function<void(const QString&)>>> everyDoor()
    {
        const auto takeReceived = [this] {
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            if (!window.images.isEmpty())
                files.loadImage(window.images.takeLast(), FileHandler::SkipLoseWorkCheck);
        };
        auto doors = openingDoors();
        doors.insert(
            doors.end(),
            {
                {"Load Project", [this](const QString&) { files.projectLoadSlot(); }},
                {"Recent Projects", [this](const QString& file) { files.openRecentProjectSlot(file); }},
                {"a drop",
                 [=](const QString& file) {
                     QMimeData data;
                     data.setUrls({QUrl::fromLocalFile(file)});
                     QDropEvent event({}, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
                     imageViewDrop(&event, {});
                     takeReceived();
                 }},
                {"a paste",
                 [=](const QString& file) {
                     servicesStringDropped(QUrl::fromLocalFile(file).toEncoded().constData());
                     takeReceived();
                 }},
            });
        return doors;
    }

    QTemporaryDir folder;
    RecordingHost window;
    FileHandler files;
};

// Opening

TEST_F(Files, TheRecentListHoldsFiveCanonicalPathsNewestFirst)
{
    const QSignalSpy changes(&files, &FileHandler::recentFilesChanged);
    for (const char* name : {"1", "2", "3", "4", "5", "6"})
        files.addRecentFile(writeFile(path(name), ""));
    QFile::link(path("3"), path("link"));
    files.addRecentFile(path("link"));
    files.addRecentFile(path("./3"));
    files.addRecentFile(path("missing"));

    const QStringList expected{path("3"), path("6"), path("5"), path("4"), path("2")};
    EXPECT_EQ(files.recentFiles(), expected);
    EXPECT_EQ(changes.size(), 7);
    EXPECT_EQ(FileHandler().recentFiles(), expected);
}

// With two windows open, each writes its recent lists as the other may have changed them meanwhile: what
// one opens goes to the head of the list as the settings hold it then, with what the other opened, the newest
// first and five at most; and each reads its lists where the settings keep them, with what they took in.
TEST_F(Files, TheRecentListsKeepWhatAnotherWindowOpened)
{
    const QString kept = QSettings().fileName();
    const QTemporaryDir memory("/dev/shm/orvale-recent-test-XXXXXX");
    ASSERT_TRUE(memory.isValid());
    const std::unique_ptr<SettingsMirror> mirror = SettingsMirror::start({memory.path()});
    ASSERT_TRUE(mirror) << "/dev/shm is a folder in memory wherever the tests run";
    const struct {
        const char* list;
        const char* key;
        std::function<void(const QString&)> add;
        std::function<QStringList()> listed;
    } lists[] = {
        {"files", "FileHandling/RecentFiles", [&](const QString& file) { files.addRecentFile(file); },
         [&] { return files.recentFiles(); }},
        {"projects", "FileHandling/RecentProjects",
         [&](const QString& file) { files.addRecentProject(file); }, [&] { return files.recentProjects(); }},
    };
    for (const auto& list : lists) {
        SCOPED_TRACE(list.list);
        const auto entry = [&](const char* name) { return writeFile(path(list.list + QString(name)), ""); };
        list.add(entry("-mine"));
        mirror->flush();
        // The other window opened four more meanwhile, and wrote its list.
        const QStringList theirs{entry("-theirs"), entry("-1"), entry("-2"), entry("-3"), entry("-mine")};
        {
            QSettings other(kept, QSettings::IniFormat);
            other.setValue(list.key, theirs);
        }
        mirror->flush();
        QCoreApplication::processEvents();
        EXPECT_EQ(list.listed(), theirs);

        list.add(entry("-next"));
        const QStringList expected = QStringList{entry("-next")} + theirs.mid(0, 4);
        EXPECT_EQ(list.listed(), expected);
        mirror->flush();
        EXPECT_EQ(QSettings(kept, QSettings::IniFormat).value(list.key).toStringList(), expected);
    }
}

// A recent picture or project that is no longer there leaves its list once it has failed to open, in words;
// one that failed for lack of memory stays.
TEST_F(Files, ARecentEntryThatIsGoneLeavesItsList)
{
    QMainWindow frame;
    setMainFrame(&frame);
    // Where the working copy is sampled down, which finds no room below.
    OvAppPrefsStore::instance()->setPersistOptions(true);
    model().setResolution(2);
    openPhoto();
    const QString roomless = savedPicture("roomless.png");
    files.addRecentFile(roomless);
    ASSERT_TRUE(files.writeProjectFile(path("kept.ovpj")));
    files.addRecentProject(path("kept.ovpj"));
    const QString goneProject = path("gone.ovpj");
    ASSERT_TRUE(QFile::copy(path("kept.ovpj"), goneProject));
    files.addRecentProject(goneProject);
    const QString gonePicture = savedPicture("gone.png");
    files.addRecentFile(gonePicture);
    ASSERT_TRUE(QFile::remove(gonePicture) && QFile::remove(goneProject));
    const QSignalSpy fileChanges(&files, &FileHandler::recentFilesChanged);
    const QSignalSpy projectChanges(&files, &FileHandler::recentProjectsChanged);

    const User user;
    files.openRecentFileSlot(gonePicture);
    EXPECT_EQ(frame.statusBar()->currentMessage(),
              gonePicture + " is no longer there, and was taken off the recent files.");
    files.openRecentProjectSlot(goneProject);
    EXPECT_EQ(frame.statusBar()->currentMessage(),
              goneProject + " is no longer there, and was taken off the recent projects.");
    OvSourceImage::setSamplingSeam([](const std::function<void()>& sample) {
        const StarvedThread starved;
        sample();
    });
    files.openRecentFileSlot(roomless);
    OvSourceImage::setSamplingSeam({});
    waitUntilIdle();
    OvAppPrefsStore::instance()->setPersistOptions(false);

    ASSERT_EQ(user.texts().size(), 2);
    EXPECT_TRUE(user.texts()[0].contains(gonePicture)) << user.texts()[0].toStdString();
    EXPECT_TRUE(user.texts()[1].startsWith("Could not open file\n" + goneProject));
    EXPECT_EQ(window.errors, QStringList("Loading file " + roomless + ": Out of memory"));
    EXPECT_EQ(files.recentFiles(), QStringList({roomless, path("photo.v2.png")}));
    EXPECT_EQ(files.recentProjects(), QStringList{path("kept.ovpj")});
    ASSERT_EQ(fileChanges.size(), 1);
    EXPECT_EQ(fileChanges[0][0].toStringList(), files.recentFiles());
    ASSERT_EQ(projectChanges.size(), 1);
    EXPECT_EQ(projectChanges[0][0].toStringList(), files.recentProjects());
}

TEST_F(Files, OpenInstallsThePictureAndAnUnreadableFileChangesNothing)
{
    const QString photo = savedPicture("photo.png");
    const User user(photo);
    files.fileOpenSlot();
    waitUntilIdle();
    EXPECT_EQ(model().workingImage(), harness::discPicture());
    EXPECT_EQ(FileHandler::lastImageDir() + '/', path(""));

    EXPECT_FALSE(files.loadImage(writeFile(path("bad.png"), "bad")));
    EXPECT_EQ(model().sourceImage()->filename(), photo);
    EXPECT_EQ(files.recentFiles(), QStringList{photo});
    EXPECT_EQ(user.boxes().size(), 1);
}

// A received picture is named by its file's name, else by what it was received as, else by the host of its
// address: in the status line as it is read, and in what is told of it later. It keeps no file's name.
TEST_F(Files, AReceivedPictureIsToldByTheNameThatIsKnownOfIt)
{
    const QImage picture = harness::discPicture();
    const struct {
        NamedImage image;
        QString shown;
    } cases[] = {
        {NamedImage(picture, QUrl("http://a.org/pictures/cat.png")).shownAs("dropped picture"), "cat.png"},
        {NamedImage(picture, QUrl("http://a.org/")), "a.org"},
        {NamedImage(picture).shownAs("dropped picture"), "dropped picture"},
        {NamedImage(picture).shownAs("screen grab"), "screen grab"},
    };
    for (const auto& [image, shown] : cases) {
        window.writes.clear();
        window.errors.clear();
        files.loadImage(image, FileHandler::SkipLoseWorkCheck);
        waitUntilIdle();
        EXPECT_EQ(window.writes, QStringList("Loading file " + shown));
        ASSERT_TRUE(model().sourceImage());
        EXPECT_EQ(model().sourceImage()->filename(), image.fileName());
        model().sourceImage()->reportOutOfMemory();
        EXPECT_EQ(window.errors, QStringList("Loading file " + shown + ": Out of memory"));
    }
}

TEST_F(Files, EveryWayOfLosingWorkAsksFirst)
{
    openPhoto();
    ASSERT_TRUE(files.writeProjectFile(path("work.ovpj")));
    const QString other = savedPicture("other.png");
    const OvSourceImage* source = model().sourceImage();

    const User user(other);
    window.givesUpWork = false;
    files.fileOpenSlot();
    files.fileCloseSlot();
    files.cutoutDiscardSlot();
    files.openRecentFileSlot(other);
    files.loadFile(other);
    files.loadImage(NamedImage(harness::discPicture()));
    files.openRecentProjectSlot(path("work.ovpj"));
    files.projectLoadSlot();
    files.projectRevertSlot();

    EXPECT_EQ(window.questions, QStringList(8, "Unsaved changes") << "Reverting project...");
    EXPECT_EQ(model().sourceImage(), source);
    EXPECT_TRUE(user.suggestions.isEmpty());
}

TEST_F(Files, NothingReplacesADocumentWhoseSessionIsStillOpening)
{
    QMainWindow frame;
    setMainFrame(&frame);
    openPhoto();
    ASSERT_TRUE(files.writeProjectFile(path("work.ovpj")));
    const harness::QueueBlocker blocker;
    ASSERT_TRUE(files.loadImage(savedPicture("first.png")));

    EXPECT_FALSE(files.loadImage(savedPicture("second.png")));
    EXPECT_EQ(frame.statusBar()->currentMessage(),
              "Busy - second.png was not opened. Please try again in a moment.");
    files.loadProject(path("work.ovpj"));
    EXPECT_EQ(frame.statusBar()->currentMessage(),
              "Busy - work.ovpj was not opened. Please try again in a moment.");
    files.fileCloseSlot();
    EXPECT_EQ(model().sourceImage()->filename(), path("first.png"));
    EXPECT_EQ(files.recentFiles().first(), path("first.png"));
    EXPECT_EQ(files.projectPath(), "");
}

TEST_F(Files, APictureThatCannotBeOpenedLeavesTheDocumentAsItWas)
{
    openPhoto();
    ASSERT_TRUE(files.writeProjectFile(path("work.ovpj")));
    edit();
    FileHandler::setLastImageDir(folder.filePath("elsewhere/x"));
    const QPointer source = model().sourceImage();
    const QByteArray masks = statusBytes();
    const QStringList recent = files.recentFiles();
    const harness::OversizedPicture huge(writeFile(path("huge.png"), ""));

    const User user;
    EXPECT_FALSE(files.loadImage(writeFile(path("bad.png"), "bad")));
    EXPECT_FALSE(files.loadCopyOf(huge.image));
    EXPECT_FALSE(files.useSourceImage(new OvSourceImage(huge.image, true), nullptr));

    EXPECT_EQ(user.texts().size(), 1);
    EXPECT_TRUE(user.texts().value(0).startsWith("Sorry - could not open file " + path("bad.png")));
    EXPECT_EQ(window.errors, QStringList(2, "Loading file " + path("huge.png") + ": Out of memory"));
    EXPECT_EQ(model().sourceImage(), source);
    EXPECT_EQ(statusBytes(), masks);
    EXPECT_EQ(files.projectPath(), path("work.ovpj"));
    EXPECT_GT(files.changesSinceProjectSaved(), 0);
    EXPECT_EQ(files.recentFiles(), recent);
    EXPECT_EQ(FileHandler::lastImageDir(), folder.filePath("elsewhere"));
}

TEST_F(Files, APictureWhoseWorkingCopyDoesNotFitLeavesTheDocumentAsItWas)
{
    openPhoto();
    edit();
    const QPointer source = model().sourceImage();
    const QByteArray masks = statusBytes();
    const harness::OversizedPicture huge("huge.png");

    const User user;
    EXPECT_FALSE(
        files.useSourceImage(new OvSourceImage(huge.image, true), new OvSourceImage(huge.image, true)));
    waitUntilIdle();
    EXPECT_EQ(window.errors, QStringList{"Loading file huge.png: Out of memory"});
    EXPECT_EQ(model().sourceImage(), source);
    EXPECT_EQ(statusBytes(), masks);
    EXPECT_FALSE(queue().isLibraryDead());
}

// The working copy of a picture read from a file is made on the reading thread, and where it does not fit
// there, it is made again on the window's thread, which says so as it always has.
TEST_F(Files, APictureReadWhoseWorkingCopyDoesNotFitLeavesTheDocumentAsItWas)
{
    OvAppPrefsStore::instance()->setPersistOptions(true);
    model().setResolution(2);
    openPhoto();
    edit();
    const QPointer source = model().sourceImage();
    const QByteArray masks = statusBytes();
    const QString other = savedPicture("other.png");

    std::atomic<int> shortages = 0;
    OvSourceImage::setSamplingSeam([&](const std::function<void()>& sample) {
        const StarvedThread starved;
        sample();
        ++shortages;
    });
    EXPECT_FALSE(files.loadImage(other));
    OvSourceImage::setSamplingSeam({});
    waitUntilIdle();
    EXPECT_EQ(shortages, 2);
    EXPECT_EQ(window.errors, QStringList{"Loading file " + other + ": Out of memory"});
    EXPECT_EQ(model().sourceImage(), source);
    EXPECT_EQ(statusBytes(), masks);
    OvAppPrefsStore::instance()->setPersistOptions(false);
}

// The edges of the open document are given back while a file that may replace it is read. Where the file
// gives no document, the one open keeps its masks and its history, counts no change, and finds the same edges
// again.
TEST_F(Files, AFileThatCannotReplaceAnAnalysedDocumentLeavesItAndItsEdgesAsTheyWere)
{
    OvAppPrefsStore::instance()->setPersistOptions(true);
    openPhoto(harness::noisePicture(300, 200));
    analyse();
    edit({150, 100});
    ASSERT_TRUE(files.writeProjectFile(path("work.ovpj")));
    edit({20, 20});
    const QPointer source = model().sourceImage();
    const QByteArray masks = statusBytes();
    const QList<HaldorPolyline> edges = model().imageSegmentationStuff()->foundEdges().lines;
    ASSERT_FALSE(edges.isEmpty());
    const unsigned undo = model().numUndo();
    const int changes = files.changesSinceOpened();
    QByteArray damaged = contentsOf(path("work.ovpj"));
    damaged.truncate(damaged.size() / 2);
    const QString badProject = writeFile(path("bad.ovpj"), damaged);
    const QString badPicture = writeFile(path("bad.png"), "bad");

    const std::pair<const char*, std::function<void()>> doors[] = {
        {"Open", [&] { files.loadImage(badPicture); }},
        {"Load Project", [&] { files.loadProject(badProject); }},
        {"a paste",
         [&] { files.loadImage(NamedImage({}, QUrl("bad.png"), "bad"), FileHandler::SkipLoseWorkCheck); }},
    };
    const User user;
    for (const auto& [name, door] : doors) {
        SCOPED_TRACE(name);
        const QSignalSpy analyses(&model(), &WkModel::imageAnalysisHasBegun);
        door();
        waitUntilIdle();
        EXPECT_EQ(analyses.size(), 1);
        EXPECT_EQ(model().sourceImage(), source);
        EXPECT_EQ(statusBytes(), masks);
        EXPECT_EQ(model().numUndo(), undo);
        EXPECT_EQ(files.changesSinceOpened(), changes);
        ASSERT_TRUE(model().imageSegmentationStuff()->isAnalysed());
        const QList<HaldorPolyline>& found = model().imageSegmentationStuff()->foundEdges().lines;
        ASSERT_EQ(found.size(), edges.size());
        for (qsizetype i = 0; i < edges.size(); ++i)
            ASSERT_EQ(found[i].points, edges[i].points) << i;
    }
    OvAppPrefsStore::instance()->setPersistOptions(false);
}

// A document that replaces one whose edges were found is read in the room that an empty window would leave
// it: the open one's pictures stay until it is replaced, but its edges, which take far more, are given back
// first. Each door ran out of memory here while they were held.
TEST_F(Files, EveryDoorOverAnAnalysedDocumentWorksWhereAnEmptyWindowWould)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Beside a document of 3000 x 2000 pixels at 1:1: room for another's pictures once the first's edges are
    // given back (which worked down to 8 MB), but not while they are held (which needed 90 MB to 160 MB).
    const rlim_t room = rlim_t(30) << 20;
    const QImage other = harness::noisePicture(3000, 2000, 2);
    const std::pair<const char*, std::function<void()>> doors[] = {
        {"Open", [&] { files.loadImage(path("other.png")); }},
        {"Load Project", [&] { files.loadProject(path("work.ovpj")); }},
        {"a paste", [&] { files.loadImage(NamedImage(other), FileHandler::SkipLoseWorkCheck); }},
    };
    const harness::OneArenaInFreshChildren oneArena;
    for (const auto& [name, door] : doors) {
        SCOPED_TRACE(name);
        const auto replace = [&] {
            OvAppPrefsStore::instance()->setPersistOptions(true);
            savedPicture("other.png", other);
            openPhoto(harness::noisePicture(3000, 2000));
            analyse();
            edit({1500, 1000});
            if (!files.writeProjectFile(path("work.ovpj")))
                std::_Exit(1);
            const OvSourceImage* before = model().sourceImage();
            ASSERT_TRUE(keepToolkitThreads());
            harness::capAddressSpace(room);
            door();
            waitUntilIdle();
            std::fprintf(stderr, "%s\n",
                         model().sourceImage() != before && window.errors.isEmpty()
                             ? "replaced"
                             : qPrintable(window.errors.join('|')));
            std::_Exit(0);
        };
        EXPECT_EXIT(replace(), testing::ExitedWithCode(0), "^replaced\n$");
    }
}

// A document read whole that left the run no room to draw the window again opened all the same, and the next
// box or frame ended the run with a signal inside the toolkit (a picture of 100 MP under a cap of 1000 MB).
// Each door now leaves the open document as it was and says that memory ran out, and still opens where the
// room is there.
TEST_F(Files, EveryDoorOpensOnlyWhatLeavesTheWindowRoomToBeDrawn)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const QImage other = harness::noisePicture(600, 400, 2);
    const std::pair<const char*, std::function<void()>> doors[] = {
        {"Open", [&] { files.loadImage(path("other.png")); }},
        {"Load Project", [&] { files.loadProject(path("work.ovpj")); }},
        {"a paste", [&] { files.loadImage(NamedImage(other), FileHandler::SkipLoseWorkCheck); }},
    };
    // Once the reading has ended, with the document read and its working copy made.
    const std::pair<rlim_t, const char*> rooms[] = {{rlim_t(1) << 20, "kept, and told"},
                                                    {rlim_t(64) << 20, "replaced"}};
    const harness::OneArenaInFreshChildren oneArena;
    for (const auto& [name, door] : doors) {
        for (const auto& [room, outcome] : rooms) {
            SCOPED_TRACE(std::string(name) + ", " + outcome);
            const auto open = [&] {
                savedPicture("other.png", other);
                openPhoto(other);
                if (!files.writeProjectFile(path("work.ovpj")))
                    std::_Exit(1);
                openPhoto();
                edit();
                const OvSourceImage* before = model().sourceImage();
                const QByteArray masks = statusBytes();
                ASSERT_TRUE(keepToolkitThreads());
                window.whenWriteEnds = [room = room] { harness::capAddressSpace(room); };
                door();
                waitUntilIdle();
                harness::liftAddressSpaceCap();
                const bool told = window.errors.size() == 1 && window.errors[0].startsWith("Loading file ") &&
                                  window.errors[0].endsWith(": Out of memory");
                const bool kept =
                    model().sourceImage() == before && statusBytes() == masks && !queue().isLibraryDead();
                std::fprintf(stderr, "%s\n",
                             model().sourceImage() != before && window.errors.isEmpty() ? "replaced"
                             : kept && told                                             ? "kept, and told"
                                            : qPrintable(window.errors.join('|')));
                std::_Exit(0);
            };
            EXPECT_EXIT(open(), testing::ExitedWithCode(0), std::string("^") + outcome + "\n$");
        }
    }
}

// A working copy of another resolution that does not fit is told as what it is, and the session goes on.
TEST_F(Files, AResolutionWhoseWorkingCopyDoesNotFitIsToldAndKeepsTheMasks)
{
    openPhoto();
    edit();
    const QByteArray masks = statusBytes();
    OvSourceImage::setSamplingSeam([&](const std::function<void()>& sample) {
        const StarvedThread starved;
        sample();
    });
    {
        const User user(QString(), 0, QMessageBox::Yes);
        model().setResolution(2);
    }
    OvSourceImage::setSamplingSeam({});
    waitUntilIdle();
    EXPECT_EQ(window.errors, QStringList{"Changing the Workspace Resolution: Out of memory"});
    EXPECT_EQ(model().resolution(), 1);
    EXPECT_EQ(statusBytes(), masks);
}

/// How a change of Workspace Resolution from 1:4 to 1:1 ended, in a line.
std::string resolutionOutcome(int resolution, bool alive, const QString& told)
{
    if (resolution == 1 && alive && told.isEmpty())
        return "1:1";
    if (resolution == 4 && alive && told == "Changing the Workspace Resolution: Out of memory")
        return "1:4 kept, and told";
    return QString("1:%1, engine %2, %3")
        .arg(resolution)
        .arg(alive ? "alive" : "lost")
        .arg(told)
        .toStdString();
}

// A finer resolution whose working copy fits, but not the masks of the session at it, was taken: the old
// session ended, the new one found no room for its masks, and the engine was lost for the rest of the run.
TEST_F(Files, AResolutionWhoseSessionFindsNoRoomIsRefusedBeforeTheOldSessionEnds)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Working pixels at 1:1 that take several megabytes a mask.
    const QImage picture = harness::discPicture({3000, 2000});
    // Beside the stacks of the helpers that paint the window's next frame meanwhile.
    const std::pair<rlim_t, const char*> rooms[] = {{rlim_t(4) << 20, "1:4 kept, and told"},
                                                    {(rlim_t(96) << 20) + paintingHelpersRoom(), "1:1"}};
    const harness::OneArenaInFreshChildren oneArena;
    for (const auto& [room, outcome] : rooms) {
        SCOPED_TRACE(outcome);
        const auto change = [&, room = room] {
            open(picture, 4);
            ASSERT_TRUE(keepToolkitThreads());
            harness::capAddressSpace(room);
            model().setResolution(1);
            waitUntilIdle();
            const bool alive = !queue().isLibraryDead() && model().statusImage();
            harness::liftAddressSpaceCap();
            const QString told = window.errors.join('|');
            std::fprintf(stderr, "%s\n", resolutionOutcome(model().resolution(), alive, told).c_str());
            std::_Exit(0);
        };
        EXPECT_EXIT(change(), testing::ExitedWithCode(0), std::string("^") + outcome + "\n$");
    }
}

// While the engine made the masks of the new session, the window painted its next frame with a helper on each
// other processor, whose stacks took the room that the old session had left: where its edges had never been
// found, that was all the room the change had looked for, the masks found none and the engine was lost for
// the rest of the run. The change is now refused where the painting would leave the session no room, and
// otherwise made.
TEST_F(Files, AResolutionWhoseSessionMeetsTheWindowsPaintingKeepsTheEngine)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const QImage picture = harness::discPicture({3000, 2000});
    const harness::OneArenaInFreshChildren oneArena;
    const auto change = [&] {
        open(picture, 4);
        ASSERT_TRUE(keepToolkitThreads());
        // Room for the new masks and the session at 1:1, as the change looked for it, and not for the
        // stacks of the painting beside them on this machine.
        harness::capAddressSpace(rlim_t(96) << 20);
        std::atomic<bool> painted = false;
        std::vector<std::thread> painters;
        QObject watcher;
        QObject::connect(&model(), &WkModel::resolutionChanged, &watcher, [&](int before, int after) {
            for (int helper = 1; before != after && helper < processorCount(); ++helper) {
                try {
                    painters.push_back(startHelperThread([&] {
                        while (!painted)
                            std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    }));
                } catch (const std::system_error&) {
                    break; // as the window's painting goes on with the helpers there are
                }
            }
        });
        model().setResolution(1);
        waitUntilIdle();
        painted = true;
        for (std::thread& painter : painters)
            painter.join();
        const bool alive = !queue().isLibraryDead() && model().statusImage();
        harness::liftAddressSpaceCap();
        const QString told = window.errors.join('|');
        std::fprintf(stderr, "%s\n", resolutionOutcome(model().resolution(), alive, told).c_str());
        std::_Exit(0);
    };
    EXPECT_EXIT(change(), testing::ExitedWithCode(0), "^(1:1|1:4 kept, and told)\n$");
}

/// What is no picture that can be opened is refused with the reason, by every way of opening it, and the
/// window never waits for a pipe.
TEST_F(Files, EveryWayOfOpeningSaysWhyAFileCannotBeOpened)
{
    openPhoto();
    const QPointer source = model().sourceImage();
    ASSERT_EQ(mkfifo(qPrintable(path("pipe.png")), 0600), 0);
    QDir(folder.path()).mkdir("folder.png");
    ASSERT_TRUE(QFile::link(path("moved.png"), path("link.png")));
    const QString notAPicture = "It is not a picture that can be read, or it is damaged.";
    const QString tooLarge =
        "The picture is too large: it has 20000 x 20000 pixels, and at most 268 million can be opened.";
    const std::pair<QString, QString> cases[] = {
        {path("missing.png"), "The file does not exist."},
        {path("pipe.png"),
         "It is not a regular file but a pipe, a device or a socket, which is never opened."},
        {path("folder.png"), "It is a folder, not a file."},
        {path("link.png"), "It is a link to " + path("moved.png") + ", which leads to no file."},
        {writeFile(path("huge.png"), oddfiles::pngClaiming(20000, 20000)), tooLarge},
        {writeFile(path("huge16.png"), oddfiles::pngClaiming(20000, 20000, 16)), tooLarge},
        {writeFile(path("text.png"), "no picture"), notAPicture + " (It holds text, not a picture)"},
        {writeFile(path("empty.png"), ""), "The file is empty."},
        {writeFile(path("older.tga"), unreadfiles::tga(2, 24, false)),
         notAPicture +
             " (It is a TGA of an older kind, without the signature at its end that this program needs)"},
        {writeFile(path("snapshot.png"),
                   unreadfiles::fileTypeBox({"heic", "mif1", "heic"}) + QByteArray(64, '\0')),
         notAPicture + " (It is a HEIC picture, which this program cannot read)"},
    };
    const auto doors = openingDoors();
    for (const auto& [file, reason] : cases) {
        for (const auto& [door, open] : doors) {
            // The dialog takes no missing file, and goes into a folder.
            if (door == doors[0].first && (!QFileInfo::exists(file) || QFileInfo(file).isDir()))
                continue;
            const User user(file);
            EXPECT_FALSE(oddfiles::waitsForAWriter(path("pipe.png"), [&] { open(file); })) << door;
            ASSERT_EQ(user.texts().size(), 1) << door << qPrintable(file);
            const QString text = user.texts().value(0);
            EXPECT_TRUE(text.startsWith("Sorry - could not open file " + file + "\n\n" + reason))
                << qPrintable(text);
            EXPECT_EQ(text.contains("If you have Adobe Photoshop"), reason.startsWith(notAPicture))
                << qPrintable(text);
        }
    }
    EXPECT_EQ(model().sourceImage(), source);
    EXPECT_EQ(files.recentFiles(), QStringList{path("photo.v2.png")});
}

/// Whatever its name says, and as far as the file goes, by every way of opening it.
TEST_F(Files, EveryWayOfOpeningReadsAPictureByItsContentsAndSaysWhenItIsCutShort)
{
    const QByteArray jpeg = harness::turnedJpeg(harness::noisePicture(40, 30), 6);
    const QSize upright(30, 40);
    const QByteArray gif = cutshort::gifFile();
    const QSize gifSize(cutshort::width, cutshort::height);
    QByteArray xbm;
    QBuffer xbmFile(&xbm);
    xbmFile.open(QIODevice::WriteOnly);
    ASSERT_TRUE(cutshort::gifPicture().convertToFormat(QImage::Format_Mono).save(&xbmFile, "xbm"));
    const struct {
        QString file;
        QSize size;
        bool cutShort;
    } cases[] = {
        {writeFile(path("photo.png"), jpeg), upright, false},
        {writeFile(path("cut.jpg"), jpeg.first(jpeg.size() / 2)), upright, true},
        {writeFile(path("cut.png"), jpeg.first(jpeg.size() / 2)), upright, true},
        // Whole but for its end marker.
        {writeFile(path("unended.jpg"), jpeg.chopped(2)), upright, false},
        {writeFile(path("stopped.bmp"), cutshort::stoppedRunLengths()),
         QSize(cutshort::width, cutshort::height), true},
        {writeFile(path("cut.gif"), gif.first(gif.size() * 9 / 10)), gifSize, true},
        {writeFile(path("cut-gif.png"), gif.first(gif.size() / 2)), gifSize, true},
        {writeFile(path("unended.gif"), gif.chopped(1)), gifSize, false},
        {writeFile(path("cut.xbm"), xbm.first(xbm.size() * 9 / 10)), gifSize, true},
    };
    const auto doors = openingDoors();
    for (const auto& [file, size, cutShort] : cases) {
        for (const auto& [door, open] : doors) {
            const User user(file);
            open(file);
            waitUntilIdle();
            ASSERT_TRUE(model().sourceImage()) << door;
            EXPECT_EQ(model().sourceImage()->filename(), file) << door;
            EXPECT_EQ(model().sourceImage()->size(), size) << door << qPrintable(file);
            const QStringList said{"The file " + file + " ends early, and part of the picture is missing."};
            EXPECT_EQ(user.texts(), cutShort ? said : QStringList()) << door << qPrintable(file);
            files.fileCloseSlot();
        }
    }
}

/// A name whose bytes are no text, as a picture copied from an older system may have, is read by the toolkit
/// with replacement characters. Every door that hands over such a name opens the file that it names, and a
/// save finds the file or folder that the name it is given names, asks before it replaces one and makes no
/// other; two files whose names read the same are told apart from a file that is missing.
TEST_F(Files, ANameWhoseBytesAreNoTextNamesItsFileAtEveryDoor)
{
    const harness::NamesOfBytes names(folder.path());
    QByteArray png;
    QBuffer pngFile(&png);
    pngFile.open(QIODevice::WriteOnly);
    ASSERT_TRUE(harness::discPicture().save(&pngFile, "png"));
    const QString picture = names.file("caf\xe9.png", png);
    ASSERT_TRUE(picture.contains(QChar::ReplacementCharacter));
    const QByteArray rawUrl = "file://" + names.path("caf\xe9.png").toPercentEncoding("/");

    auto doors = openingDoors();
    doors.erase(doors.begin()); // The toolkit's own dialog looks for the name as it writes it.
    doors.push_back({"a paste of the system's address", [&](const QString&) {
                         servicesStringDropped(rawUrl.constData());
                         QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                         if (!window.images.isEmpty())
                             files.loadImage(window.images.takeLast(), FileHandler::SkipLoseWorkCheck);
                     }});
    for (const auto& [door, open] : doors) {
        const User user(picture);
        open(picture);
        waitUntilIdle();
        EXPECT_EQ(user.texts(), QStringList()) << door;
        ASSERT_TRUE(model().sourceImage()) << door;
        EXPECT_EQ(model().sourceImage()->size(), harness::discPicture().size()) << door;
        files.fileCloseSlot();
    }
    ASSERT_EQ(files.recentFiles().value(0), picture);
    // The character itself is one of the names that read the same.
    for (const auto& [one, other] :
         {std::pair{"x\xe9.png", "x\xe8.png"}, std::pair{"y\xef\xbf\xbd.png", "y\xe9.png"}}) {
        names.file(one, png);
        const QString twins = names.file(other, png);
        const User user;
        files.loadFile(twins);
        EXPECT_EQ(user.texts(),
                  QStringList{"Sorry - could not open file " + twins +
                              "\n\nIts name, or a folder's on its path, holds bytes that are not "
                              "text, and another name beside it differs only in those bytes, so the "
                              "two cannot be told apart: rename one of them."});
    }

    files.loadFile(picture);
    waitUntilIdle();
    edit();
    const QString old = names.file("out\xe9.png", "old");
    for (const auto answer : {QMessageBox::No, QMessageBox::Yes}) {
        const User user(old, 0, answer);
        files.fileSaveAsSlot();
        EXPECT_EQ(user.texts().filter("already exists").size(), 1);
        EXPECT_EQ(names.contentsOf("out\xe9.png").startsWith("\x89PNG"), answer == QMessageBox::Yes);
    }
    const QString inFolder = names.folder("d\xe9") + "/work.ovpj";
    ASSERT_TRUE(files.writeProjectFile(inFolder));
    QByteArray project = names.contentsOf("d\xe9/work.ovpj");
    QBuffer projectFile(&project);
    projectFile.open(QIODevice::ReadOnly);
    EXPECT_TRUE(ProjectFile::readHeader(projectFile));
    {
        const User user;
        files.fileCloseSlot();
        files.loadFile(inFolder);
        waitUntilIdle();
        EXPECT_EQ(user.texts(), QStringList());
        EXPECT_TRUE(model().sourceImage());
    }
    EXPECT_EQ(names.entries(), (std::set<std::string>{"caf\xe9.png", "d\xe9", "out\xe9.png", "x\xe8.png",
                                                      "x\xe9.png", "y\xe9.png", "y\xef\xbf\xbd.png"}));
}

/// A project is known by its contents, whatever its name, and so is a picture named as a project.
TEST_F(Files, EveryDoorOpensAProjectOrAPictureByItsContents)
{
    openPhoto();
    edit();
    addRectPatch({40, 5, 20, 20});
    const QByteArray masks = statusBytes();
    {
        const User user(path("WORK.OVPJ"));
        files.projectSaveAsSlot();
    }
    ASSERT_TRUE(contentsOf(path("WORK.OVPJ")).startsWith(QByteArray::fromHex("08E11602")));
    const QString work = path("WORK.OVPJ");
    const QString bare = writeFile(path("work"), contentsOf(work));
    QBuffer png;
    harness::noisePicture(30, 20).save(&png, "PNG");
    const QString picture = writeFile(path("picture.ovpj"), png.data());

    for (const auto& [door, open] : everyDoor()) {
        for (const QString& file : {work, bare, picture}) {
            files.fileCloseSlot();
            waitUntilIdle();
            const User user(file);
            open(file);
            waitUntilIdle();
            const QString where = QString("%1 by %2").arg(QFileInfo(file).fileName(), door);
            EXPECT_EQ(user.texts(), QStringList()) << qPrintable(where);
            ASSERT_TRUE(model().sourceImage()) << qPrintable(where);
            if (file == picture) {
                EXPECT_EQ(model().sourceImage()->size(), QSize(30, 20)) << qPrintable(where);
                EXPECT_EQ(files.projectPath(), "") << qPrintable(where);
                continue;
            }
            EXPECT_EQ(files.projectPath(), file) << qPrintable(where);
            EXPECT_EQ(files.recentProjects().value(0), file) << qPrintable(where);
            EXPECT_EQ(statusBytes(), masks) << qPrintable(where);
            EXPECT_EQ(model().arrowTargets().size(), 1) << qPrintable(where);
            EXPECT_EQ(files.changesSinceProjectSaved(), 0) << qPrintable(where);
        }
    }
}

/// Whatever begins as a project, or is named as one and begins as no picture, is refused with a project's
/// reason, by every door.
TEST_F(Files, EveryDoorRefusesWhatIsNoSoundProjectWithTheProjectsReason)
{
    openPhoto();
    ASSERT_TRUE(files.writeProjectFile(path("sound.ovpj")));
    const QByteArray sound = contentsOf(path("sound.ovpj"));
    // The count of the document's values, which then claims more than the file holds.
    const QByteArray damagedCount = QByteArray(sound).replace(15, 4, QByteArray::fromHex("7FFFFFFF"));
    edit();
    const QPointer source = model().sourceImage();
    const QByteArray masks = statusBytes();

    const QString badFormat = "File is not of the correct format \n%1\n\n";
    const std::pair<QString, QString> cases[] = {
        {writeFile(path("cut"), sound.first(9)),
         badFormat + "The project file is incomplete: it ends early."},
        {writeFile(path("damaged"), damagedCount), badFormat + "The project file is damaged or incomplete."},
        {writeFile(path("EMPTY.OVPJ"), ""), "Could not open file\n%1\n\nThe file is empty."},
        {writeFile(path("text.Ovpj"), "no project"), badFormat + "It is not a project file."},
    };
    for (const auto& [door, open] : everyDoor()) {
        for (const auto& [file, message] : cases) {
            const User user(file);
            open(file);
            waitUntilIdle();
            EXPECT_EQ(user.texts(), QStringList{message.arg(file)}) << door;
        }
    }
    EXPECT_EQ(model().sourceImage(), source);
    EXPECT_EQ(statusBytes(), masks);
    EXPECT_EQ(files.projectPath(), path("sound.ovpj"));
    EXPECT_EQ(files.recentFiles(), QStringList{path("photo.v2.png")});
}

// Another process may put another file in its place once it has been looked at.
TEST_F(Files, AProjectIsReadFromTheFileThatWasJudged)
{
    openPhoto();
    edit();
    ASSERT_TRUE(files.writeProjectFile(path("work")));
    const QByteArray masks = statusBytes();
    files.fileCloseSlot();
    const QString picture = savedPicture("other.png", harness::noisePicture(30, 20));

    const User user;
    const harness::SwapAfterChecking swap(picture, path("work"));
    files.loadFile(path("work"));
    waitUntilIdle();
    EXPECT_EQ(user.texts(), QStringList());
    EXPECT_EQ(files.projectPath(), path("work"));
    EXPECT_EQ(statusBytes(), masks);
    EXPECT_TRUE(contentsOf(path("work")).startsWith("\x89PNG")) << "the picture took the project's place";
}

// And a picture that was judged to be no project is read from that file too.
TEST_F(Files, APictureIsReadFromTheFileThatWasJudged)
{
    openPhoto();
    edit();
    ASSERT_TRUE(files.writeProjectFile(path("work.ovpj")));
    files.fileCloseSlot();
    const QImage noise = harness::noisePicture(30, 20);
    const QString picture = savedPicture("shot.png", noise);
    ASSERT_TRUE(QFile::rename(picture, path("shot")));
    const QByteArray project = contentsOf(path("work.ovpj"));

    const User user;
    const harness::SwapAfterChecking swap(path("work.ovpj"), path("shot"));
    files.loadFile(path("shot"));
    waitUntilIdle();
    EXPECT_EQ(user.texts(), QStringList());
    ASSERT_NE(model().sourceImage(), nullptr);
    EXPECT_EQ(model().sourceImage()->image().size(), noise.size());
    EXPECT_EQ(files.projectPath(), QString());
    EXPECT_EQ(contentsOf(path("shot")), project) << "the project took the picture's place";
}

// The first allocations on the way in are those of the look at the file's start.
TEST_F(Files, LackOfMemoryWhileJudgingAFileLeavesTheDocumentAsItWas)
{
    openPhoto();
    edit();
    ASSERT_TRUE(files.writeProjectFile(path("work")));
    const QByteArray masks = statusBytes();
    const QPointer source = model().sourceImage();
    const QString picture = writeFile(path("picture.ovpj"), contentsOf(path("photo.v2.png")));

    const User user;
    for (const QString& file : {path("work"), picture}) {
        for (long number = 0; number < 3; ++number) {
            window.errors.clear();
            {
                const FailingAllocation failure(number, FailingAllocation::OnlyThatOne);
                files.loadFile(file);
                ASSERT_TRUE(failure.happened());
            }
            waitUntilIdle();
            EXPECT_EQ(window.errors, QStringList{"Loading file " + file + ": Out of memory"}) << number;
            ASSERT_EQ(model().sourceImage(), source) << number;
            EXPECT_EQ(statusBytes(), masks) << number;
        }
    }
    EXPECT_EQ(user.texts(), QStringList());
}

TEST_F(Files, AProjectThatCannotBeOpenedSaysWhy)
{
    ASSERT_EQ(mkfifo(qPrintable(path("pipe.ovpj")), 0600), 0);
    QDir(folder.path()).mkdir("folder.ovpj");
    ASSERT_TRUE(QFile::link("gone/work.ovpj", path("link.ovpj")));
    const std::pair<QString, QString> cases[] = {
        {path("missing.ovpj"), "The file does not exist."},
        {path("pipe.ovpj"),
         "It is not a regular file but a pipe, a device or a socket, which is never opened."},
        {path("folder.ovpj"), "It is a folder, not a file."},
        {path("link.ovpj"), "It is a link to gone/work.ovpj, which leads to no file."},
    };
    for (const auto& [file, reason] : cases) {
        for (const auto& open : {std::function([&] { files.loadFile(file); }),
                                 std::function([&] { files.openRecentProjectSlot(file); })}) {
            const User user;
            EXPECT_FALSE(oddfiles::waitsForAWriter(path("pipe.ovpj"), open)) << qPrintable(file);
            EXPECT_EQ(user.texts(), QStringList{"Could not open file\n" + file + "\n\n" + reason});
        }
    }
    EXPECT_TRUE(files.recentProjects().isEmpty());
}

// A save made the bitmap of every painted patch, a bit a working pixel, before the file was begun, and held
// them all to its end: with many patches of a large picture a save under a cap ran out of room where one
// bitmap at a time fits. Each is made now as the file comes to it and let go of once written, and the file
// is the same.
TEST_F(Files, ASaveShortOfRoomHoldsThePaintedPatchesOneAtATime)
{
    // The sanitizer of addresses keeps what is freed from being taken again for a while, so that the save
    // needs room for all that it ever takes, and it takes room of its own for each thread: there the save
    // may say that it did not fit, or the sanitizer end the child.
#if defined(__SANITIZE_ADDRESS__)
    const std::string answers = "^(saved the same|not saved, and said so)\n$"
                                "|AddressSanitizer failed to allocate|ERROR: Failed to mmap";
    const auto answered = [](int status) { return WIFEXITED(status) && WEXITSTATUS(status) <= 1; };
#else
    const std::string answers = "^saved the same\n$";
    const auto answered = testing::ExitedWithCode(0);
#endif
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Beside the threads that the save before has left: for the packing and a bitmap of 750 KB, not for the
    // sixteen, which took 12 MB to 16 MB more.
    constexpr rlim_t room = rlim_t(6) << 20;
    const harness::OneArenaInFreshChildren oneArena;
    const auto save = [&] {
        // Each thread's stack is room taken: the helpers of one processor, so that all start again.
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(sched_getcpu(), &one);
        if (sched_setaffinity(0, sizeof one, &one) != 0)
            std::_Exit(2);
        open(harness::discPicture({3000, 2000}));
        host().setBrushSize(60);
        for (int patch = 0; patch < 16; ++patch)
            addBrushPatch({100.0 + 180 * patch, 100}, {100.0 + 180 * patch, 1900});
        waitUntilIdle();
        const QString whole = path("whole.ovpj"), capped = path("capped.ovpj");
        if (!files.writeProjectFile(whole) || !keepToolkitThreads())
            std::_Exit(3);
        const User user;
        harness::capAddressSpace(room);
        const bool saved = files.writeProjectFile(capped);
        harness::liftAddressSpaceCap();
        const bool saidSo =
            !QFile::exists(capped) &&
            user.texts() == QStringList{"Could not save project to file\n" + capped + "\n\nOut of memory"};
        std::fprintf(stderr, "%s\n",
                     saved && contentsOf(capped) == contentsOf(whole) ? "saved the same"
                     : !saved && saidSo                               ? "not saved, and said so"
                                                                      : "neither");
        std::_Exit(0);
    };
    EXPECT_EXIT(save(), answered, answers);
}

// A file dialog draws itself and lists its folder in allocations that the toolkit does not check: one that
// found no room ended the run inside the dialog, and the unsaved work with it (a picture of 24 MP under caps
// of 366 MB to 391 MB, where the save itself had room). Each door that asks where to save now opens its
// dialog only where the dialog finds its room, and otherwise says that memory ran out.
TEST_F(Files, EverySaveDialogOpensOnlyWhereItHasRoom)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const QString target = path("chosen");
    const struct {
        const char* door;
        std::function<void()> save;
        QString file;
        QString told;
    } doors[] = {
        {"Save As", [&] { files.fileSaveAsSlot(); }, target + ".png", "Saving the cut-out: Out of memory"},
        {"Save", [&] { files.fileSaveSlot(); }, target + ".png", "Saving the cut-out: Out of memory"},
        {"Save Project", [&] { files.projectSaveSlot(); }, target + ".ovpj",
         "Saving the project: Out of memory"},
    };
    const auto rooms = fileDialogRooms("saved");
    const harness::OneArenaInFreshChildren oneArena;
    for (const auto& [door, save, file, told] : doors) {
        for (const auto& [room, outcome] : rooms) {
            SCOPED_TRACE(std::string(door) + ", " + outcome);
            const auto saveUnder = [&, room = room] {
                const int changes = editedBesideOtherFiles();
                // The user looks at the folder before naming the file.
                QElapsedTimer shown;
                const harness::DialogAnswerer user([&](QDialog& dialog) {
                    if (!shown.isValid())
                        shown.start();
                    if (shown.elapsed() >= 300)
                        harness::answerAsOneWhoSavesTo(dialog, target);
                });
                ASSERT_TRUE(underCap(room, [&] { save(); }));
                const bool saved = QFile::exists(file) && window.errors.isEmpty() && user.boxes().isEmpty();
                const bool kept = !QFile::exists(file) && files.changesSinceProjectSaved() == changes &&
                                  window.errors == QStringList{told} && user.boxes().isEmpty();
                std::fprintf(stderr, "%s\n",
                             saved  ? "saved"
                             : kept ? "kept, and told"
                                    : qPrintable(window.errors.join('|') + " / " +
                                                 QString::number(user.boxes().size()) + " boxes"));
                std::_Exit(0);
            };
            EXPECT_EXIT(saveUnder(), testing::ExitedWithCode(0), std::string("^") + outcome + "\n$");
        }
    }
}

// A file dialog lists its folder in the toolkit's allocations too, a record for each entry: in a folder of
// thousands of files, a dialog that found room for its frame ended the run as it listed them.
// Each door asks room for the folder where its dialog opens, and opens it there where that room is.
TEST_F(Files, AFileDialogOpensInALargeFolderOnlyWhereItsListingFindsRoom)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (int file = 0; file < 3000; ++file) {
        QFile photograph(path(QString("photograph-of-the-series-%1.png").arg(file)));
        ASSERT_TRUE(photograph.open(QIODevice::WriteOnly));
    }
    const DialogDoor doors[] = {
        {"Save As", [&] { files.fileSaveAsSlot(); }, "Saving the cut-out: Out of memory"},
        {"Save Project", [&] { files.projectSaveSlot(); }, "Saving the project: Out of memory"},
        {"Open", [&] { files.fileOpenSlot(); }, "Opening a picture: Out of memory"},
        {"Load Project", [&] { files.projectLoadSlot(); }, "Loading a project: Out of memory"},
    };
    const harness::OneArenaInFreshChildren oneArena;
    for (const auto& [door, open, told] : doors) {
        for (const auto& [room, outcome] :
             {std::pair{rlim_t(8) << 20, "kept, and told"}, std::pair{rlim_t(32) << 20, "listed"}}) {
            SCOPED_TRACE(std::string(door) + ", " + outcome);
            const auto openUnder = [&, room = room, open = open, told = told] {
                const int changes = editedBesideOtherFiles();
                FileHandler::setLastImageDir(path("photo.v2.png"));
                bool asked = false;
                const harness::DialogAnswerer user(looksAtTheFolderAndLeaves(asked));
                ASSERT_TRUE(underCap(room, [&] { open(); }));
                const bool same = files.changesSinceProjectSaved() == changes && user.boxes().isEmpty();
                std::fprintf(
                    stderr, "%s\n",
                    same && asked && window.errors.isEmpty() ? "listed"
                    : same && !asked && window.errors == QStringList{told}
                        ? "kept, and told"
                        : qPrintable(window.errors.join('|') + (asked ? " / asked" : " / not asked")));
                std::_Exit(0);
            };
            EXPECT_EXIT(openUnder(), testing::ExitedWithCode(0), std::string("^") + outcome + "\n$");
        }
    }
}

// A file dialog that the user makes larger takes a frame of its new size while it holds the old one. With
// room for the frame that it opened with and not for a larger one, the larger frame found no room and ended
// the run inside the dialog, unsaved work and all. It now keeps its size there, and grows as far as the user
// drags it where the room holds a frame larger than the screen.
TEST_F(Files, AFileDialogGrowsOnlyAsFarAsItsRoomLets)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const QString target = path("chosen");
    const QSize dragged(1500, 1100);
    std::vector<std::pair<rlim_t, const char*>> rooms{{rlim_t(64) << 20, "saved, as large as dragged"}};
    // The sanitizer of addresses takes room of its own for each allocation, so that there the dialog may
    // find no room even for the frame that it opens with, and the sanitizer then hangs in its report.
#if !defined(__SANITIZE_ADDRESS__)
    rooms.emplace_back(rlim_t(8) << 20, "saved, as large as it opened");
#endif
    const harness::OneArenaInFreshChildren oneArena;
    for (const auto& [room, outcome] : rooms) {
        SCOPED_TRACE(outcome);
        const auto saveUnder = [&, room = room] {
            editedBesideOtherFiles();
            QElapsedTimer shown;
            QSize opened, grown;
            const harness::DialogAnswerer user([&](QDialog& dialog) {
                if (!shown.isValid()) {
                    shown.start();
                    opened = dialog.size();
                    dialog.resize(dragged);
                }
                grown = dialog.size();
                if (shown.elapsed() >= 300)
                    harness::answerAsOneWhoSavesTo(dialog, target);
            });
            ASSERT_TRUE(underCap(room, [&] { files.fileSaveAsSlot(); }));
            const bool saved = QFile::exists(target + ".png") && window.errors.isEmpty();
            std::fprintf(stderr, "%s\n",
                         !saved             ? qPrintable("not saved: " + window.errors.join('|'))
                         : grown == dragged ? "saved, as large as dragged"
                         : grown == opened  ? "saved, as large as it opened"
                                            : "saved, between its first size and what was dragged");
            std::_Exit(0);
        };
        EXPECT_EXIT(saveUnder(), testing::ExitedWithCode(0), std::string("^") + outcome + "\n$");
    }
}

// A file dialog opened at a file that is there, as Save As is once the cut-out was saved and Save Project As
// beside a project of the picture's name, looked that file up as it was made, with the toolkit's icons
// before ours, which read the system's register of types in allocations that nothing checks: short of room,
// Save As TIFF after Save As PNG ended the run inside the dialog (a picture of 24 MP under a cap of 384 MB).
// A register of the user's own that needs more than the room left shows whether it is read.
TEST_F(Files, AFileDialogOpenedAtAFileReadsNoRegisterOfTypes)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    QTemporaryDir data;
    ASSERT_TRUE(QDir(data.path()).mkpath("mime/packages"));
    QFile types(data.path() + "/mime/packages/many.xml");
    ASSERT_TRUE(types.open(QIODevice::WriteOnly));
    types.write("<?xml version=\"1.0\"?>\n"
                "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n");
    for (int type = 0; type < 200000; ++type)
        types.write(QString("<mime-type type=\"application/x-kind-%1\"><comment>Kind %1</comment>"
                            "<glob pattern=\"*.kind%1\"/></mime-type>\n")
                        .arg(type)
                        .toUtf8());
    types.write("</mime-info>\n");
    types.close();
    const harness::EnvironmentVariable dataHome("XDG_DATA_HOME");
    dataHome.set(data.path().toStdString());

    const QString first = path("first");
    const QString target = path("chosen");
    const struct {
        const char* door;
        std::function<void()> save;
        QString existing;
        QString file;
    } doors[] = {
        {"Save As", [&] { files.fileSaveAsSlot(); }, first + ".png", target + ".png"},
        {"Save Project As", [&] { files.projectSaveAsSlot(); }, path("photo.v2.ovpj"), target + ".ovpj"},
    };
    const harness::OneArenaInFreshChildren oneArena;
    for (const auto& [door, save, existing, file] : doors) {
        SCOPED_TRACE(door);
        const auto saveUnder = [&, save = save, existing = existing, file = file] {
            editedBesideOtherFiles();
            {
                const harness::DialogAnswerer user([&](QDialog& dialog) {
                    harness::answerAsOneWhoSavesTo(dialog, QFileInfo(existing).path() + '/' +
                                                               QFileInfo(existing).completeBaseName());
                });
                save();
                waitUntilIdle();
            }
            if (!QFile::exists(existing)) {
                std::fprintf(stderr, "the first save wrote nothing\n");
                std::_Exit(0);
            }
            // The user looks at the folder before naming the file.
            QStringList opened;
            QElapsedTimer shown;
            const harness::DialogAnswerer user([&](QDialog& dialog) {
                if (!shown.isValid()) {
                    shown.start();
                    if (const auto* chooser = qobject_cast<QFileDialog*>(&dialog))
                        opened.append(chooser->selectedFiles().value(0));
                }
                if (shown.elapsed() >= 300)
                    harness::answerAsOneWhoSavesTo(dialog, target);
            });
            ASSERT_TRUE(underCap(rlim_t(8) << 20, [&] { save(); }));
            const bool saved = opened == QStringList{existing} && QFile::exists(file) &&
                               window.errors.isEmpty() && user.boxes().isEmpty();
            std::fprintf(stderr, "%s\n",
                         saved ? "saved"
                               : qPrintable(opened.join(',') + " / " +
                                            QDir(folder.path()).entryList(QDir::Files).join(',') + " / " +
                                            window.errors.join('|') + " / " +
                                            QString::number(user.boxes().size()) + " boxes"));
            std::_Exit(0);
        };
        EXPECT_EXIT(saveUnder(), testing::ExitedWithCode(0), "^saved\n$");
    }
}

// So it is with the dialogs that ask for a file to open: short of room, they ended with a box that told of a
// file being loaded where the user had chosen none, or ended the run inside the dialog.
TEST_F(Files, EveryOpenDialogOpensOnlyWhereItHasRoom)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const DialogDoor doors[] = {
        {"Open", [&] { files.fileOpenSlot(); }, "Opening a picture: Out of memory"},
        {"Load Project", [&] { files.projectLoadSlot(); }, "Loading a project: Out of memory"},
        {"a picture for the canvas", [&] { files.askImageFilename(nullptr); },
         "Choosing a picture: Out of memory"},
    };
    const auto rooms = fileDialogRooms("chosen");
    const harness::OneArenaInFreshChildren oneArena;
    for (const auto& [door, open, told] : doors) {
        for (const auto& [room, outcome] : rooms) {
            SCOPED_TRACE(std::string(door) + ", " + outcome);
            const auto openUnder = [&, room = room, open = open, told = told] {
                const int changes = editedBesideOtherFiles();
                bool asked = false;
                const harness::DialogAnswerer user(looksAtTheFolderAndLeaves(asked));
                ASSERT_TRUE(underCap(room, [&] { open(); }));
                const bool same = model().sourceImage() &&
                                  model().sourceImage()->filename() == path("photo.v2.png") &&
                                  files.changesSinceProjectSaved() == changes && user.boxes().isEmpty();
                const bool chosen = same && asked && window.errors.isEmpty();
                const bool kept = same && !asked && window.errors == QStringList{told};
                std::fprintf(
                    stderr, "%s\n",
                    chosen ? "chosen"
                    : kept ? "kept, and told"
                           : qPrintable(window.errors.join('|') + " / " + (asked ? "asked" : "not asked")));
                std::_Exit(0);
            };
            EXPECT_EXIT(openUnder(), testing::ExitedWithCode(0), std::string("^") + outcome + "\n$");
        }
    }
}

TEST_F(Files, NothingIsSavedOverAPipeOrADevice)
{
    openPhoto();
    ASSERT_EQ(mkfifo(qPrintable(path("pipe.png")), 0600), 0);
    ASSERT_EQ(mkfifo(qPrintable(path("pipe.ovpj")), 0600), 0);
    const QString refusal =
        "\n\nIt is not a regular file but a pipe, a device or a socket, which is never replaced.";
    {
        const User user(path("pipe.png"));
        EXPECT_FALSE(files.fileSaveAsSlot());
        EXPECT_FALSE(files.writeProjectFile(path("pipe.ovpj")));
        files.exportCutout(harness::discPicture(), path("photo.png"));
        EXPECT_EQ(user.texts(),
                  QStringList({"Could not save cut-out to file\n" + path("pipe.png") + refusal,
                               "Could not open file \n" + path("pipe.ovpj") + refusal,
                               "Could not save cut-out to file\n" + path("pipe.png") + refusal}));
    }
    for (const char* name : {"pipe.png", "pipe.ovpj"}) {
        struct stat status {};
        ASSERT_EQ(stat(qPrintable(path(name)), &status), 0);
        EXPECT_TRUE(S_ISFIFO(status.st_mode)) << name;
    }
    EXPECT_EQ(files.projectPath(), "");
}

// Root may read and write whatever it likes, until it gives up the powers that let it.
TEST_F(Files, AFileThatMayNotBeReadOrWrittenSaysSo)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    openPhoto();
    const QString secret = savedPicture("secret.png");
    QDir(folder.path()).mkdir("locked");
    ASSERT_TRUE(QFile::setPermissions(secret, {}));
    ASSERT_TRUE(QFile::setPermissions(path("locked"), QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther |
                                                          QFile::ExeOther | QFile::ReadGroup |
                                                          QFile::ExeGroup));
    ASSERT_TRUE(QFile::setPermissions(folder.path(), QFile::permissions(path("locked")) | QFile::WriteOwner));
    EXPECT_EXIT(
        {
            if (!harness::giveUpOverridingPermissions())
                std::_Exit(2);
            const User user(path("locked/cutout.png"));
            files.loadImage(secret);
            files.loadProject(secret);
            files.fileSaveAsSlot();
            files.writeProjectFile(path("locked/work.ovpj"));
            std::fputs(qPrintable(user.texts().join("\n---\n")), stderr);
            std::_Exit(user.texts().size() == 4 ? 0 : 1);
        },
        testing::ExitedWithCode(0),
        "Sorry - could not open file .*secret.png\n\nPermission to read it was denied.\n---\n"
        "Could not open file\n.*secret.png\n\nPermission to read it was denied.\n---\n"
        "Could not save cut-out to file\n.*locked/cutout.png\n\n.*Permission denied.*\n---\n"
        "Could not open file \n.*locked/work.ovpj\n\n.*Permission denied");
}

TEST_F(Files, AReceivedPicturesNameIsNoPath)
{
    const QString home = QDir::currentPath();
    QDir::setCurrent(folder.path());
    savedPicture("cat.png");
    files.loadImage(NamedImage(harness::discPicture(), QUrl("http://a.org/cat.png")));
    QDir::setCurrent(home);

    EXPECT_EQ(model().sourceImage()->filename(), "cat.png");
    EXPECT_TRUE(files.recentFiles().isEmpty());
    EXPECT_EQ(FileHandler::lastImageDir(), QDir::homePath());
}

// The cut-out

TEST_F(Files, TheFinalSuffixDecidesTheCutoutsType)
{
    constexpr int png = 0;
    constexpr int tiff = 1;
    const struct {
        const char* typed;
        int filter;
        const char* written;
        const char* start;
        int notices;
    } cases[] = {{"a", png, "a.png", "\x89PNG", 0},
                 {"b", tiff, "b.tiff", "II*", 0},
                 {"c.TIF", png, "c.TIF", "II*", 0},
                 {"d.png", tiff, "d.png", "\x89PNG", 0},
                 {"<e>.JPG", tiff, "<e>.png", "\x89PNG", 1}};
    openPhoto();
    QString suggestion = path("photo.v2Cutout");
    for (const auto& [typed, filter, written, start, notices] : cases) {
        const User user(path(typed), filter);
        EXPECT_TRUE(files.fileSaveAsSlot());
        EXPECT_EQ(user.suggestions, QStringList{std::exchange(suggestion, path(written))});
        EXPECT_TRUE(contentsOf(path(written)).startsWith(start)) << typed;
        EXPECT_EQ(user.texts().filter("&lt;e&gt;.JPG</font> will be replaced by").size(), notices);
    }
}

TEST_F(Files, AChangedNameDoesNotOverwriteUnasked)
{
    openPhoto();
    const std::tuple<const char*, const char*, std::function<void()>> cases[] = {
        {"a.jpg", "a.png", [&] { files.fileSaveAsSlot(); }},
        {"b.proj", "b.proj.ovpj", [&] { files.projectSaveAsSlot(); }},
        {"c", "c.png", [&] { files.exportCutout(harness::discPicture()); }},
        {"", "photo.v2_trimap.png", [&] { files.saveTrimapSlot(); }},
    };
    for (const auto& [typed, target, save] : cases) {
        writeFile(path(target), "old");
        for (const auto answer : {QMessageBox::No, QMessageBox::Yes}) {
            const User user(path(typed), 0, answer);
            save();
            EXPECT_EQ(contentsOf(path(target)) == "old", answer == QMessageBox::No) << target;
        }
    }
}

// The longest name that the folder's file system takes is written, and then replaced, by every save.
TEST_F(Files, TheLongestNameIsSavedAndThenReplaced)
{
    openPhoto();
    const QString cutout = path(QString(251, 'c') + ".png");
    const QString project = path(QString(250, 'p') + ".ovpj");
    const User user(cutout);
    for (int time = 0; time < 2; ++time) {
        SCOPED_TRACE(time);
        EXPECT_TRUE(files.fileSaveAsSlot());
        EXPECT_TRUE(files.writeProjectFile(project));
        files.exportCutout(harness::discPicture(), path("photo.jpg"));
    }
    EXPECT_EQ(user.texts(), QStringList());
    EXPECT_EQ(QImage(cutout).size(), QSize(96, 64));
    QFile written(project);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_TRUE(ProjectFile::readHeader(written));
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).size(), 3)
        << QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).join(' ').toStdString();
}

// A folder of the name is told before anything is asked, in the words of the save's other failures, whether
// its name was made of what was typed in the dialog, or is where the last save went. The dialog itself opens
// a folder that is named in it.
TEST_F(Files, AFolderThatHasTheNameIsNeverOfferedToBeReplaced)
{
    openPhoto();
    const QString folderReason = "\n\nIt is a folder, which is never replaced.";
    const QString cutoutNotSaved = "Could not save cut-out to file\n";
    const QString projectNotSaved = "Could not save project to file\n";
    const struct {
        const char* typed;
        const char* target;
        std::function<void()> save;
        QString told;
    } cases[] = {
        {"a", "a.png", [&] { files.fileSaveAsSlot(); }, cutoutNotSaved},
        {"b", "b.ovpj", [&] { files.projectSaveAsSlot(); }, projectNotSaved},
        {"c", "c.png", [&] { files.exportCutout(harness::discPicture()); }, cutoutNotSaved},
        {"", "photo.v2_trimap.png", [&] { files.saveTrimapSlot(); }, "Save trimap to\n"},
        {"", "again.png", [&] { files.fileSaveSlot(); }, cutoutNotSaved},
        {"", "again.ovpj", [&] { files.projectSaveSlot(); }, projectNotSaved},
    };
    {
        const User user(path("again.png"));
        ASSERT_TRUE(files.fileSaveAsSlot());
        ASSERT_TRUE(files.writeProjectFile(path("again.ovpj")));
    }
    for (const auto& [typed, target, save, told] : cases) {
        SCOPED_TRACE(target);
        QFile::remove(path(target));
        ASSERT_TRUE(QDir(folder.path()).mkpath(target));
        const User user(path(typed), 0, QMessageBox::Yes);
        save();
        const QString reason = QString(target).endsWith("trimap.png")
                                   ? "\n\nFailed: It is a folder, which is "
                                     "never replaced."
                                   : folderReason;
        EXPECT_EQ(user.texts(), QStringList{told + path(target) + reason});
        EXPECT_TRUE(QDir(path(target)).isEmpty());
    }
}

// A stroke that cannot start, in a patch that is to find its own edges but has not, and a cut-out cancelled
// as it starts change nothing that a project holds; a cut-out made, and a stroke that starts and changes a
// mask, do.
TEST_F(Files, OnlyWorkThatChangesTheDocumentIsLeftToSave)
{
    openPhoto();
    ASSERT_TRUE(files.writeProjectFile(path("work.ovpj")));
    paint(PxStBackground, {5, 5}, {9, 5}, PxSelectLocal);
    ASSERT_EQ(host().tip, "Brushing failed because no segmentation was available. Apply some Edge Detection "
                          "options to create a segmentation");
    EXPECT_EQ(files.changesSinceProjectSaved(), 0) << "a stroke refused before the edges are found";
    EXPECT_FALSE(files.hasUnsavedWork());

    analyse();
    maskDisc();
    RectRegion* patch = addRectPatch({0, 0, 40, 30});
    patch->segmentationStuff().setChecked(true);
    ASSERT_TRUE(files.writeProjectFile(path("work.ovpj")));
    ASSERT_EQ(files.changesSinceProjectSaved(), 0);

    paint(PxStBackground, {5, 5}, {9, 5}, PxSelectLocal);
    ASSERT_EQ(host().tip, "Use the <b>Apply</b> button to analyze the patch");
    EXPECT_EQ(files.changesSinceProjectSaved(), 0);
    EXPECT_FALSE(files.hasUnsavedWork());

    cancelledCutOut();
    EXPECT_EQ(files.changesSinceProjectSaved(), 0) << "a cancelled cut-out";

    cutOut();
    EXPECT_EQ(files.changesSinceProjectSaved(), 1) << "the project holds the output as it was";
    model().removeRegion(patch);
    ASSERT_TRUE(files.writeProjectFile(path("work.ovpj")));
    const QByteArray saved = statusBytes();
    cancelledStroke();
    ASSERT_EQ(statusBytes(), saved);
    EXPECT_EQ(files.changesSinceProjectSaved(), 0) << "a stroke cancelled as it runs";
    EXPECT_FALSE(files.hasUnsavedWork());

    paint(PxStForeground, {5, 5}, {9, 5});
    EXPECT_GT(files.changesSinceProjectSaved(), 0) << "a stroke that started";
    EXPECT_TRUE(files.hasUnsavedWork());
}

// Saved work is held by the file that was saved, or the project that was opened, only while it is still that
// file: once another program removes, replaces or changes it, the work is unsaved again, until it is saved.
TEST_F(Files, WorkIsSavedOnlyWhileItsFileIsTheOneThatWasSaved)
{
    openPhoto();
    analyse();
    maskDisc();
    cutOut();
    const auto replace = [](const QString& file) {
        writeFile(file + ".new", "another file");
        ASSERT_TRUE(std::rename(qPrintable(file + ".new"), qPrintable(file)) == 0);
    };
    const auto append = [](const QString& file) {
        QFile changed(file);
        ASSERT_TRUE(changed.open(QIODevice::Append) && changed.write("x") == 1);
    };
    const std::pair<const char*, std::function<void(const QString&)>> meddlings[] = {
        {"removed", [](const QString& file) { ASSERT_TRUE(QFile::remove(file)); }},
        {"replaced", replace},
        {"changed", append},
    };
    const struct {
        const char* kind;
        QString file;
        std::function<void()> save;
    } saves[] = {
        // A picture on its own has its work in the cut-out, until it belongs to a project.
        {"cut-out", path("cut.png"),
         [&] {
             const User user(path("cut.png"));
             ASSERT_TRUE(files.fileSaveAsSlot());
         }},
        {"project", path("work.ovpj"), [&] { ASSERT_TRUE(files.writeProjectFile(path("work.ovpj"))); }},
        {"opened project", path("work.ovpj"),
         [&] {
             ASSERT_TRUE(files.writeProjectFile(path("work.ovpj")));
             files.fileCloseSlot();
             files.loadFile(path("work.ovpj"));
             waitUntilIdle();
         }},
    };
    for (const auto& [kind, file, save] : saves) {
        for (const auto& [meddling, meddle] : meddlings) {
            SCOPED_TRACE(testing::Message() << kind << ' ' << meddling);
            save();
            ASSERT_FALSE(files.hasUnsavedWork());
            meddle(file);
            EXPECT_TRUE(files.hasUnsavedWork());
        }
    }
}

// An edit of the masks that leaves every status as it was, such as a stroke over its own mask, leaves nothing
// new to save; one that changes a single pixel does.
TEST_F(Files, AnEditThatChangesNoStatusLeavesNothingToSave)
{
    openPhoto();
    analyse();
    maskDisc();
    const QByteArray masks = statusBytes();
    const std::pair<const char*, std::function<void()>> idle[] = {
        {"Keep over Keep",
         [&] {
             paint(PxStForeground, {44, 30}, {52, 34});
         }},
        {"Delete over Delete",
         [&] {
             paint(PxStBackground, {4, 4}, {4, 40}, PxSelectLocal);
         }},
        {"a fill with nothing left to fill",
         [&] {
             model().autoFillImageWithKeepSlot();
             waitUntilIdle();
         }},
    };
    for (const auto& [edit, run] : idle) {
        SCOPED_TRACE(edit);
        ASSERT_TRUE(files.writeProjectFile(path("work.ovpj")));
        run();
        ASSERT_EQ(statusBytes(), masks);
        EXPECT_EQ(files.changesSinceProjectSaved(), 0);
        EXPECT_FALSE(files.hasUnsavedWork());
    }
    // Nor does the undo or the redo of such a stroke, whose step holds no change.
    paint(PxStForeground, {44, 30}, {52, 34});
    for (const bool undo : {true, false}) {
        run(undo ? static_cast<PelluxCommand*>(new PxCmdUndo(&model())) : new PxCmdRedo(&model()));
        ASSERT_EQ(statusBytes(), masks);
        EXPECT_EQ(files.changesSinceProjectSaved(), 0) << (undo ? "undo" : "redo");
        EXPECT_FALSE(files.hasUnsavedWork()) << (undo ? "undo" : "redo");
    }
    paint(PxStBackground, {48, 32}, {48, 32});
    ASSERT_NE(statusBytes(), masks);
    EXPECT_EQ(files.changesSinceProjectSaved(), 1);
    EXPECT_TRUE(files.hasUnsavedWork());
    run(new PxCmdUndo(&model()));
    ASSERT_EQ(statusBytes(), masks);
    EXPECT_EQ(files.changesSinceProjectSaved(), 2) << "the undo of a change";
}

TEST_F(Files, SaveReusesThePathUntilThePictureChangesAndCountsOnlySuccess)
{
    EXPECT_FALSE(files.fileSaveSlot());
    openPhoto();
    const User user(path("cutout.tif"));
    EXPECT_TRUE(files.fileSaveSlot());
    EXPECT_EQ(files.changesSinceCutoutSaved(), 0);

    edit();
    {
        const harness::FileSizeLimit fullDisk(10'000);
        EXPECT_FALSE(files.fileSaveSlot());
    }
    EXPECT_EQ(user.texts(), QStringList{"Could not save cut-out to file\n" + path("cutout.tif") + "\n\n" +
                                        qt_error_string(EFBIG)});
    EXPECT_TRUE(files.writeCutout());
    EXPECT_GT(files.changesSinceCutoutSaved(), 0);
    EXPECT_EQ(user.suggestions.size(), 1);

    openPhoto();
    EXPECT_EQ(files.cutoutPath(), "");
}

// A cut-out made again when nothing has counted since the one on show renders the same again, and leaves
// nothing new to save; after anything that counted it is work of its own, though the project was saved.
TEST_F(Files, ACutoutMadeAgainOfTheSameWorkLeavesNothingNewToSave)
{
    const QRectF cornerArea(0, 0, 20, 10);
    const auto deleteAlone = [&] { paint(PxStBackground, {4, 4}, {4, 60}, PxSelectGlobal); };
    const struct {
        const char* between;
        std::function<void()> masks;
        std::function<void()> work;
        int changes;
    } cases[] = {
        {"nothing", [&] { maskDisc(); }, [] {}, 0},
        {"nothing, after a cut-out that completed the masks", deleteAlone, [] {}, 0},
        // What is left unassigned is under the edge, where no fill reaches.
        {"nothing, with Keep everywhere but under a forced edge",
         [&] {
             addForcedEdge({10, 10}, {80, 50});
             paint(PxStForeground, {2, 5}, {40, 30}, PxSelectLocal);
             EXPECT_EQ(countStatus(PxStUnassigned), countStatus(PxStForcedEdge));
         },
         [] {}, 0},
        {"a stroke", [&] { maskDisc(); }, [&] { edit(); }, 1},
        {"a setting that the cut-out reads", [&] { maskDisc(); },
         [&] {
             model().imageBlendingStuff()->options().blendRatioF_ = 0.2f;
             model().countSettingChange();
         },
         1},
        {"a preview", [&] { maskDisc(); }, [&] { run(new PxCmdGenerateMask(&model(), &cornerArea)); }, 1},
        {"a cut-out taken back", [&] { maskDisc(); }, [&] { model().revertImage(); }, 1},
    };
    for (const auto& sequence : cases) {
        SCOPED_TRACE(sequence.between);
        openPhoto();
        analyse();
        sequence.masks();
        cutOut();
        ASSERT_EQ(outputContent(), OutputContent::Cutout);
        sequence.work();
        ASSERT_TRUE(files.writeProjectFile(path("work.ovpj")));
        const QByteArray masks = statusBytes();
        const unsigned undos = model().numUndo();
        cutOut();
        EXPECT_EQ(outputContent(), OutputContent::Cutout);
        EXPECT_EQ(statusBytes(), masks);
        EXPECT_EQ(model().numUndo(), undos);
        EXPECT_EQ(files.changesSinceProjectSaved(), sequence.changes);
        EXPECT_EQ(files.hasUnsavedWork(), sequence.changes != 0);
    }

    // The cut-out that completes the masks is work of its own.
    openPhoto();
    analyse();
    deleteAlone();
    ASSERT_TRUE(files.writeProjectFile(path("work.ovpj")));
    const QByteArray masks = statusBytes();
    cutOut();
    EXPECT_NE(statusBytes(), masks);
    EXPECT_EQ(files.changesSinceProjectSaved(), 1);
}

// Create Cut-Out pressed again and again, faster than the cut-outs are made: each renders the same work as
// the one on show, and none of them leaves anything new to save. A setting changed while one waits is work,
// and so is that cut-out, which reads it as it begins.
TEST_F(Files, CutoutsAskedForInARowOfTheSameWorkLeaveNothingNewToSave)
{
    const auto press = [] { model().generateMaskSlot(); };
    const struct {
        const char* sequence;
        std::function<void()> asks;
        int changes;
    } cases[] = {
        {"three in a row",
         [&] {
             press();
             press();
             press();
         },
         0},
        {"a setting changed while the second waits",
         [&] {
             press();
             press();
             model().imageBlendingStuff()->options().blendRatioF_ = 0.2f;
             model().countSettingChange();
         },
         2},
    };
    for (const auto& sequence : cases) {
        SCOPED_TRACE(sequence.sequence);
        openPhoto();
        analyse();
        maskDisc();
        cutOut();
        ASSERT_TRUE(files.writeProjectFile(path("work.ovpj")));
        // The first begins at once; the others wait behind it.
        sequence.asks();
        waitUntilIdle();
        EXPECT_EQ(outputContent(), OutputContent::Cutout);
        EXPECT_EQ(files.changesSinceProjectSaved(), sequence.changes);
        EXPECT_EQ(files.hasUnsavedWork(), sequence.changes != 0);
    }
}

// Once the engine has stopped, no cut-out can be made for the rest of the run, and the notice does not say
// that one can.
TEST_F(Files, ASaveAfterTheEngineStoppedSaysOnlyThatItHoldsNoCutout)
{
    QMainWindow frame;
    setMainFrame(&frame);
    openPhoto();
    analyse();
    maskDisc();
    auto* fatal = new harness::ScriptedCommand("fatal");
    fatal->result = PxFatalOutOfMemory;
    run(fatal);
    ASSERT_TRUE(queue().isLibraryDead());
    const User user(path("cutout.png"));
    ASSERT_TRUE(files.fileSaveSlot());
    EXPECT_EQ(frame.statusBar()->currentMessage(), "Saved without a cut-out.");
    EXPECT_TRUE(files.hasUnsavedWork());
}

/// Save writes the cut-out as last created, and counts as saved only the masks that it was created from.
TEST_F(Files, ASavedCutoutHoldsOnlyTheMasksItWasCreatedFromAndSaysWhenThoseAreOld)
{
    QMainWindow frame;
    setMainFrame(&frame);
    const QString older = "The saved cut-out is older than the latest changes.";
    const QString none = "Saved without a cut-out: Create Cut-Out makes one from the masks.";
    // Without a Keep or a Delete mask, Create Cut-Out makes none.
    const QString noneToMake = "Saved without a cut-out.";
    const QString previews = "Saved as previewed, not as a whole cut-out: Create Cut-Out makes one.";
    const QPoint centre(48, 32);
    const QPoint corner(15, 5);
    const QRectF cornerArea(0, 0, 20, 10);
    // A stroke taken from the queue before it started changes the masks no more than a cancelled cut-out.
    const auto withdrawnStroke = [&] {
        queue().setHeld(true);
        queue().submit(newBrushCommand(PxStForeground, {40, 30}, {50, 30}));
        queue().cancelCommandsSlot();
        queue().setHeld(false);
        waitUntilIdle();
    };
    // The user agrees that the image is reverted and the masks are lost.
    const auto halve = [&] {
        const harness::DialogAnswerer user(QMessageBox::Yes);
        model().setResolution(2);
        waitUntilIdle();
    };
    const struct {
        const char* done;
        std::function<void()> work;
        bool isSaved;
        QString notice;
        int cornerAlpha; ///< Of the saved file.
    } cases[] = {
        {"nothing", [] {}, true, noneToMake, 255},
        {"masks without a cut-out", [&] { maskDisc(); }, false, none, 255},
        {"a cut-out of the masks as they are", [&] { maskDisc(), cutOut(); }, true, "", 0},
        {"a stroke after the cut-out", [&] { maskDisc(), cutOut(), edit(corner); }, false, older, 0},
        {"a stroke over its own mask after the cut-out", [&] { maskDisc(), cutOut(), edit(centre); }, true,
         "", 0},
        {"an undo after the cut-out", [&] { maskDisc(), cutOut(), run(new PxCmdUndo(&model())); }, false,
         older, 0},
        {"a setting after the cut-out",
         [&] {
             maskDisc(), cutOut();
             model().imageBlendingStuff()->options().blendRatioF_ = 0.2f;
             model().countSettingChange();
         },
         false, older, 0},
        {"a cut-out cancelled after one of the same masks", [&] { maskDisc(), cutOut(), cancelledCutOut(); },
         true, "", 0},
        {"a stroke taken back unstarted after the cut-out", [&] { maskDisc(), cutOut(), withdrawnStroke(); },
         true, "", 0},
        {"a cut-out taken back",
         [&] {
             maskDisc(), cutOut();
             model().revertImage();
         },
         false, none, 255},
        {"a change of resolution that took the masks of the cut-out", [&] { maskDisc(), cutOut(), halve(); },
         true, noneToMake, 255},
        {"a preview", [&] { maskDisc(), run(new PxCmdGenerateMask(&model(), &cornerArea)); }, false, previews,
         0},
    };
    for (const auto& sequence : cases) {
        SCOPED_TRACE(sequence.done);
        openPhoto();
        analyse();
        sequence.work();
        const User user(path("cutout.png"));
        ASSERT_TRUE(files.fileSaveSlot());
        EXPECT_EQ(files.changesSinceCutoutSaved() == 0, sequence.isSaved);
        EXPECT_EQ(files.hasUnsavedWork(), !sequence.isSaved);
        if (sequence.notice.isEmpty()) {
            EXPECT_FALSE(frame.statusBar()->currentMessage().contains("Create Cut-Out"));
            EXPECT_NE(frame.statusBar()->currentMessage(), older);
        } else
            EXPECT_EQ(frame.statusBar()->currentMessage(), sequence.notice);
        const QImage saved(path("cutout.png"));
        EXPECT_EQ(qAlpha(saved.pixel(corner)), sequence.cornerAlpha);
        EXPECT_EQ(qAlpha(saved.pixel(centre)), 255);
    }

    // Once it belongs to a project, the document began with work that the project's output need not show.
    maskDisc();
    cutOut();
    ASSERT_TRUE(files.writeProjectFile(path("work.ovpj")));
    files.loadProject(path("work.ovpj"));
    waitUntilIdle();
    const User user(path("cutout.png"));
    ASSERT_TRUE(files.fileSaveSlot());
    EXPECT_EQ(frame.statusBar()->currentMessage(),
              "Saved the cut-out that the project holds: none was made since it opened.");
    EXPECT_GT(files.changesSinceCutoutSaved(), 0);
    EXPECT_EQ(files.changesSinceProjectSaved(), 0);

    // A project knows when its output holds previews, and so does a project saved from it in turn.
    analyse();
    run(new PxCmdGenerateMask(&model(), &cornerArea));
    ASSERT_EQ(outputContent(), OutputContent::Previews);
    ASSERT_TRUE(files.writeProjectFile(path("previewed.ovpj")));
    for (const char* project : {"previewed.ovpj", "again.ovpj"}) {
        SCOPED_TRACE(project);
        files.loadProject(path(project));
        waitUntilIdle();
        ASSERT_TRUE(files.fileSaveSlot());
        EXPECT_EQ(frame.statusBar()->currentMessage(), previews);
        ASSERT_TRUE(files.writeProjectFile(path("again.ovpj")));
    }
}

// A project's output is a copy of the picture until a cut-out is made, and again once one is taken back; a
// project saved then holds the picture as its output, and a Save As of it says that it holds no cut-out.
TEST_F(Files, AProjectWhoseOutputIsThePictureIsNotSavedAsItsCutout)
{
    QMainWindow frame;
    setMainFrame(&frame);
    const QString held = "Saved the cut-out that the project holds: none was made since it opened.";
    const QString none = "Saved without a cut-out: Create Cut-Out makes one from the masks.";
    const struct {
        const char* done;
        std::function<void()> work;
        QString notice;
    } cases[] = {
        {"masks without a cut-out", [&] { maskDisc(); }, none},
        {"a cut-out", [&] { maskDisc(), cutOut(); }, held},
        {"a cut-out taken back", [&] { maskDisc(), cutOut(), model().revertImage(); }, none},
    };
    for (const auto& sequence : cases) {
        SCOPED_TRACE(sequence.done);
        openPhoto();
        analyse();
        sequence.work();
        ASSERT_TRUE(files.writeProjectFile(path("work.ovpj")));
        files.loadProject(path("work.ovpj"));
        waitUntilIdle();
        const User user(path("cutout.png"));
        ASSERT_TRUE(files.fileSaveAsSlot());
        EXPECT_EQ(frame.statusBar()->currentMessage(), sequence.notice);
    }
    setMainFrame(nullptr);
}

// One document, one cut-out. A patch's preview blends within the patch alone, and need not match the whole
// cut-out there: a project whose output holds one says so when it is opened again, and the cut-out made
// from it then is the one that was made before the preview.
TEST_F(Files, AProjectWhoseOutputHoldsAPatchsPreviewIsCutOutAgainAsBefore)
{
    openPhoto(harness::grainyDiscPicture());
    analyse();
    maskDisc();
    RectRegion* patch = addRectPatch({40, 20, 60, 40});
    patch->blendingStuff().options().isChoices_ = true;
    cutOut();
    const QImage cutout = model().outputImage()->image().copy();
    run(new PxCmdGenerateMask(&model(), patch));
    const QImage previewed = model().outputImage()->image().copy();
    ASSERT_NE(previewed, cutout) << "the preview shows nothing of its own";
    ASSERT_TRUE(files.writeProjectFile(path("previewed.ovpj")));

    files.fileCloseSlot();
    files.loadProject(path("previewed.ovpj"));
    waitUntilIdle();
    EXPECT_EQ(outputContent(), OutputContent::Previews);
    EXPECT_EQ(model().outputImage()->image(), previewed);
    analyse();
    cutOut();
    EXPECT_EQ(model().outputImage()->image(), cutout);
}

TEST_F(Files, SavingWaitsForTheCutoutThatIsUnderWay)
{
    openPhoto();
    analyse();
    maskDisc();
    const User user(path("cutout.png"));
    ASSERT_TRUE(files.fileSaveSlot());
    EXPECT_EQ(qAlpha(QImage(path("cutout.png")).pixel(2, 2)), 255) << "Save does not render";

    model().generateMaskSlot();
    const unsigned cutoutAskedAt = queue().numCmdsSubmitted();
    auto blocker = std::make_unique<harness::QueueBlocker>();
    QTimer::singleShot(0, &files, [&] {
        files.loadImage(NamedImage(harness::noisePicture(4, 4)));
        blocker.reset();
    });
    EXPECT_TRUE(files.fileSaveSlot());
    const QImage cutout(path("cutout.png"));
    ASSERT_EQ(cutout.size(), QSize(96, 64)) << "a picture that arrives meanwhile is refused";
    EXPECT_EQ(qAlpha(cutout.pixel(2, 2)), 0);
    EXPECT_EQ(qAlpha(cutout.pixel(48, 32)), 255);
    // The file holds the cut-out as it was asked for, before the job that the save waited for.
    EXPECT_EQ(files.changesSinceCutoutSaved(), int(queue().numCmdsSubmitted() - cutoutAskedAt));
}

TEST_F(Files, AUserWhoGivesUpTheWaitForTheEngineGivesUpTheSave)
{
    openPhoto();
    analyse();
    maskDisc();
    model().generateMaskSlot();
    waitUntilIdle();
    {
        const User user(path("cutout.png"));
        ASSERT_TRUE(files.fileSaveAsSlot());
    }
    ASSERT_TRUE(files.writeProjectFile(path("work.ovpj")));
    edit();
    const QByteArray untouched = "left as it was";
    QBuffer snapshot;
    snapshot.open(QIODevice::WriteOnly);
    const struct {
        const char* save;
        const char* target;
        std::function<void()> run;
    } saves[] = {
        {"Save", "cutout.png", [&] { EXPECT_FALSE(files.fileSaveSlot()); }},
        {"Save As", "other.png", [&] { EXPECT_FALSE(files.fileSaveAsSlot()); }},
        {"Save Project", "work.ovpj", [&] { files.projectSaveSlot(); }},
        {"Save Project As", "other.ovpj", [&] { files.projectSaveAsSlot(); }},
        {"Save Trimap", "photo.v2_trimap.png", [&] { files.saveTrimapSlot(); }},
        {"a snapshot", "", [&] { EXPECT_FALSE(files.saveSnapshot(snapshot)); }},
    };

    window.givesUpWaiting = true;
    for (const auto& save : saves) {
        SCOPED_TRACE(save.save);
        const QString target = path(save.target);
        // An old trimap would be asked about before the wait.
        const bool isOld = *save.target && !target.endsWith("trimap.png");
        if (isOld)
            writeFile(target, untouched);
        const auto marks = [&] {
            return std::tuple(files.changesSinceCutoutSaved(), files.changesSinceProjectSaved(),
                              files.cutoutPath(), files.projectPath(), files.recentProjects());
        };
        const auto before = marks();
        const qsizetype waits = window.waits.size();
        const User user(target);

        save.run();
        EXPECT_GT(window.waits.size(), waits);
        EXPECT_EQ(contentsOf(target), isOld ? untouched : QByteArray());
        EXPECT_EQ(marks(), before);
        EXPECT_EQ(user.texts(), QStringList()) << "giving up is no failure";
    }
    EXPECT_EQ(snapshot.size(), 0);
}

// Projects

TEST_F(Files, AProjectComesBackWithItsMasksAndCountsAsSaved)
{
    openPhoto();
    edit();
    addRectPatch({40, 5, 20, 20})->setProtected(true);
    addPolyPatch({{5, 40}, {30, 40}, {20, 60}});
    addBrushPatch({70, 40}, {80, 50});
    addForcedEdge({40, 40}, {60, 60});
    const QByteArray masks = statusBytes();

    const User user(path("work"));
    files.projectSaveSlot();
    EXPECT_EQ(user.suggestions, QStringList{path("photo.v2.ovpj")});
    EXPECT_TRUE(contentsOf(path("work.ovpj")).startsWith(QByteArray::fromHex("08E116020000000B")));
    EXPECT_EQ(files.recentProjects(), QStringList{path("work.ovpj")});
    EXPECT_EQ(files.changesSinceProjectSaved(), 0);

    files.fileCloseSlot();
    EXPECT_EQ(files.projectPath(), "");
    files.loadFile(path("work.ovpj"));
    waitUntilIdle();
    EXPECT_EQ(statusBytes(), masks);
    EXPECT_EQ(model().arrowTargets().size(), 4);
    EXPECT_EQ(files.changesSinceProjectSaved(), 0);

    edit({80, 10});
    EXPECT_GT(files.changesSinceProjectSaved(), 0);
    files.cutoutDiscardSlot();
    files.projectRevertSlot();
    waitUntilIdle();
    EXPECT_EQ(statusBytes(), masks);
    EXPECT_EQ(files.changesSinceProjectSaved(), 0);
    EXPECT_FALSE(files.hasUnsavedWork());
    EXPECT_EQ(user.texts(), QStringList());
}

/// The keys and types of a value, all the way down.
QString shapeOf(const QVariant& value)
{
    QString shape = value.metaType().name();
    if (value.typeId() == QMetaType::QVariantMap) {
        for (const auto [key, entry] : value.toMap().asKeyValueRange())
            shape += " " + key + ": (" + shapeOf(entry) + ")";
    } else if (value.typeId() == QMetaType::QVariantList) {
        for (const QVariant& entry : value.toList())
            shape += " (" + shapeOf(entry) + ")";
    }
    return shape;
}

/// The pictures and masks of a document, which compare as values.
QVariantMap picturesOf(const QVariant& document)
{
    QVariantMap pictures = document.toMap();
    pictures.remove("arrowTargetList");
    return pictures;
}

// A release that reads the toolkit's stream form opens what is saved now, and this one what it saved: the
// same keys and types, and the same pictures and masks bit for bit.
TEST_F(Files, AProjectIsTheToolkitsStreamOfTheDocumentBothWays)
{
    QImage picture = harness::discPicture({301, 203});
    for (int x = 0; x < picture.width(); ++x)
        picture.setPixel(x, 0, qRgba(x % 256, 7, 200, x % 3 * 60));
    openPhoto(picture);
    analyse();
    maskDisc();
    addRectPatch({40, 5, 20, 20})->setProtected(true);
    addBrushPatch({70, 40}, {80, 50});
    addForcedEdge({40, 40}, {60, 60});
    cutOut();
    const QVariant document = model().toVariant();
    const QByteArray masks = statusBytes();
    const QImage output = model().outputImage()->image().copy();
    ASSERT_GT(harness::differingPixels(output, picture), 0);
    ASSERT_TRUE(files.writeProjectFile(path("now.ovpj")));

    const QByteArray now = contentsOf(path("now.ovpj"));
    constexpr int headerBytes = 10;
    QDataStream in(now.sliced(headerBytes));
    in.setVersion(QDataStream::Qt_4_5);
    QVariant readByToolkit;
    in >> readByToolkit;
    EXPECT_TRUE(in.atEnd());
    EXPECT_EQ(shapeOf(readByToolkit), shapeOf(document));
    EXPECT_EQ(picturesOf(readByToolkit), picturesOf(document));

    QByteArray before = now.first(headerBytes);
    QDataStream out(&before, QIODevice::Append);
    out.setVersion(QDataStream::Qt_4_5);
    out << document;
    writeFile(path("before.ovpj"), before);
    for (const char* name : {"now.ovpj", "before.ovpj"}) {
        files.fileCloseSlot();
        files.loadFile(path(name));
        waitUntilIdle();
        EXPECT_EQ(model().sourceImage()->image(), picture) << name;
        EXPECT_EQ(model().outputImage()->image(), output) << name;
        EXPECT_EQ(statusBytes(), masks) << name;
        EXPECT_EQ(model().arrowTargets().size(), 3) << name;
        EXPECT_EQ(shapeOf(model().toVariant()), shapeOf(document)) << name;
        EXPECT_EQ(picturesOf(model().toVariant()), picturesOf(document)) << name;
    }
}

// Whether it is saved again at once, to another name, or after a stroke taken back, the file holds every
// object, setting, mark and picture as the first did, byte for byte. (Of each edge-finding value, the one to
// return to should an analysis fail becomes the applied one as the opened document's analysis begins; the
// states here hold that already.)
TEST_F(Files, AProjectOpenedAndSavedAgainHoldsWhatItHeld)
{
    const auto ownEdges = [this](WkRegion* patch, int sensitivity) {
        SegmentationStuff& own = patch->segmentationStuff();
        own.edos().sensitivity_.setCurrent(sensitivity);
        own.edos().width_.setCurrent(5);
        own.setChecked(true);
        own.analyseImage();
        waitUntilIdle();
        own.edos().forEach(&WkValueB::remember);
        own.edos().sensitivity_.setCurrent(sensitivity + 10);
    };
    const std::pair<const char*, std::function<void()>> states[] = {
        {"every kind of object and setting",
         [&] {
             openPhoto();
             analyse();
             maskDisc();
             addRectPatch({40, 5, 20, 20})->setProtected(true);
             PolyRegion* hair = addPolyPatch({{5, 40}, {30, 40}, {20, 60}});
             BlendOpts& options = hair->blendingStuff().options();
             options.isChoices_ = true;
             options.choices1F_ = 0.25f;
             options.fgChecked_ = true;
             options.fgOverride_.setColour(QColor(10, 200, 30));
             options.feather_ = 3;
             ownEdges(hair, 70);
             ownEdges(addBrushPatch({70, 40}, {80, 50}), 30);
             addForcedEdge({40, 40}, {60, 60}, 7);
             EDOs& image = model().imageSegmentationStuff()->edos();
             image.sensitivity_.setCurrent(60);
             analyse();
             image.forEach(&WkValueB::remember);
             image.sensitivity_.setCurrent(80);
             BlendOpts& whole = model().imageBlendingStuff()->options();
             whole.isMembrane_ = true;
             whole.blendRatioF_ = 0.3f;
             cutOut();
         }},
        {"a deep picture and its cut-out",
         [&] {
             openPhoto(harness::discPicture().convertToFormat(QImage::Format_RGBA64));
             analyse();
             maskDisc();
             cutOut();
         }},
        {"a preview",
         [&] {
             openPhoto();
             analyse();
             maskDisc();
             RectRegion* patch = addRectPatch({40, 20, 60, 40});
             patch->blendingStuff().options().isChoices_ = true;
             cutOut();
             run(new PxCmdGenerateMask(&model(), patch));
         }},
        {"objects over a changed Workspace Resolution",
         [&] {
             openPhoto(harness::discPicture({322, 203}));
             analyse();
             ownEdges(addRectPatch({150, 100, 60, 40}), 40);
             addBrushPatch({70, 40}, {80, 50});
             addForcedEdge({40, 40}, {60, 60}, 4);
             const User yes({}, 0, QMessageBox::Yes);
             model().setResolution(8);
             waitUntilIdle();
             edit({100, 100});
         }},
    };
    for (const auto& [name, make] : states) {
        make();
        ASSERT_TRUE(files.writeProjectFile(path("first.ovpj"))) << name;
        const QByteArray expected = contentsOf(path("first.ovpj"));
        files.fileCloseSlot();
        startAfresh();
        files.loadFile(path("first.ovpj"));
        waitUntilIdle();

        const User user(path("other"));
        files.projectSaveSlot();
        EXPECT_TRUE(contentsOf(path("first.ovpj")) == expected) << name << ", Save Project";
        files.projectSaveAsSlot();
        EXPECT_TRUE(contentsOf(path("other.ovpj")) == expected) << name << ", Save Project As";
        edit({12, 12});
        run(new PxCmdUndo(&model()));
        ASSERT_TRUE(files.writeProjectFile(path("undone.ovpj"))) << name;
        EXPECT_TRUE(contentsOf(path("undone.ovpj")) == expected) << name << ", after Undo";
        EXPECT_EQ(user.texts(), QStringList()) << name;
        for (const char* file : {"first.ovpj", "other.ovpj", "undone.ovpj"})
            QFile::remove(path(file));
        files.fileCloseSlot();
        startAfresh();
    }
}

TEST_F(Files, AReshapedForcedEdgeIsUnsavedWorkAndIsStampedAgainBeforeSaving)
{
    openPhoto();
    ForcedEdge* edge = addForcedEdge({10, 10}, {50, 10});
    ASSERT_TRUE(files.writeProjectFile(path("work.ovpj")));
    edge->polygon().moveLastVertex({10, 50});
    edge->reshaped();
    EXPECT_GT(files.changesSinceProjectSaved(), 0);
    files.projectSaveSlot();
    EXPECT_EQ(files.changesSinceProjectSaved(), 0);

    files.loadProject();
    waitUntilIdle();
    EXPECT_FALSE(model().statusAt({40, 10}) & PxStForcedEdge);
    EXPECT_TRUE(model().statusAt({10, 40}) & PxStForcedEdge);
}

TEST_F(Files, AProjectThatCannotBeLoadedChangesNothing)
{
    openPhoto();
    ASSERT_TRUE(files.writeProjectFile(path("work.ovpj")));
    edit();
    const QByteArray masks = statusBytes();
    const QByteArray sound = contentsOf(path("work.ovpj"));
    const auto withVersion = [&](char version) {
        return QByteArray(sound).replace(7, 1, QByteArray(1, version));
    };

    const QString badFormat = "File is not of the correct format \n" + path("%1.ovpj") + "\n\n";
    const QString endsEarly = badFormat + "The project file is incomplete: it ends early.";
    const QString damagedOrIncomplete = badFormat + "The project file is damaged or incomplete.";
    const auto unsupported = [&](const char* version) {
        return QString("Cannot load unsupported version %1 of ovpj file \n").arg(version) + path("%1.ovpj");
    };
    const std::pair<QByteArray, QString> cases[] = {
        {"", "Could not open file\n" + path("%1.ovpj") + "\n\nThe file is empty."},
        {sound.first(3), endsEarly},
        {sound.first(9), endsEarly},
        {sound.first(sound.size() / 2), damagedOrIncomplete},
        {QByteArray(sound).replace(15, 4, QByteArray::fromHex("7FFFFFFF")), damagedOrIncomplete},
        {sound.chopped(1), endsEarly},
        {sound.mid(1), badFormat + "It is not a project file."},
        {sound.first(10) + QByteArray::fromHex("00000008 00 00000000"),
         badFormat + "The project file is damaged."},
        {withVersion(7), unsupported("7")},
        {withVersion(12), unsupported("12")},
    };
    for (const auto& [bytes, message] : cases) {
        const User user;
        files.loadProject(writeFile(path("%1.ovpj"), bytes));
        EXPECT_EQ(user.texts(), QStringList{message}) << bytes.size();
    }
    const User user;
    files.loadProject(path("gone.ovpj"));
    EXPECT_EQ(user.texts(),
              QStringList{"Could not open file\n" + path("gone.ovpj") + "\n\nThe file does not exist."});
    EXPECT_EQ(statusBytes(), masks);
    EXPECT_EQ(files.projectPath(), path("work.ovpj"));
    EXPECT_GT(files.changesSinceProjectSaved(), 0);

    files.loadProject(writeFile(path("old.ovpj"), withVersion(8)));
    EXPECT_EQ(files.projectPath(), path("old.ovpj"));
}

// The working copy is the first thing that a project needs memory for once it has been read.
TEST_F(Files, AProjectWhoseWorkingCopyDoesNotFitChangesNothing)
{
    openPhoto(harness::discPicture({192, 128}));
    model().setResolution(2);
    waitUntilIdle();
    paint(PxStBackground, {4, 4}, {4, 120}, PxSelectGlobal);
    addRectPatch({100, 40, 140, 80});
    addForcedEdge({20, 100}, {80, 100});
    ASSERT_TRUE(files.writeProjectFile(path("work.ovpj")));
    const QString photo = model().sourceImage()->filename();

    ASSERT_TRUE(files.loadImage(savedPicture("other.png")));
    waitUntilIdle();
    edit();
    const OvSourceImage* source = model().sourceImage();
    const QByteArray masks = statusBytes();
    const QStringList recent = files.recentProjects();
    // Wherever the working copy is made, there is no room for it.
    std::atomic<int> shortages = 0;
    OvSourceImage::setSamplingSeam([&](const std::function<void()>& sample) {
        const StarvedThread starved;
        sample();
        ++shortages;
    });
    files.loadProject(path("work.ovpj"));
    OvSourceImage::setSamplingSeam({});
    ASSERT_GT(shortages, 0);
    waitUntilIdle();

    EXPECT_EQ(window.errors, QStringList{"Loading file " + photo + ": Out of memory"});
    EXPECT_EQ(model().sourceImage(), source);
    EXPECT_EQ(model().resolution(), 1);
    EXPECT_EQ(statusBytes(), masks);
    EXPECT_TRUE(model().arrowTargets().isEmpty());
    EXPECT_EQ(files.projectPath(), "");
    EXPECT_EQ(files.recentProjects(), recent);
    EXPECT_GT(files.changesSinceCutoutSaved(), 0);

    ASSERT_TRUE(files.loadImage(savedPicture("third.png")));
    waitUntilIdle();
    EXPECT_TRUE(model().arrowTargets().isEmpty());
    EXPECT_EQ(countStatus(PxStAssigned | PxStQualifiers), 0);
}

TEST_F(Files, AProjectThatCannotBeWrittenKeepsTheOldFileAndStaysUnsaved)
{
    openPhoto(harness::noisePicture(96, 64));
    ASSERT_TRUE(files.writeProjectFile(path("work.ovpj")));
    const QByteArray old = contentsOf(path("work.ovpj"));
    edit();

    const User user;
    for (const qint64 room : {old.size() / 2, old.size() - 1}) {
        const harness::FileSizeLimit fullDisk(room);
        files.projectSaveSlot();
    }
    EXPECT_FALSE(files.writeProjectFile(path("no/folder.ovpj")));
    EXPECT_EQ(user.texts(),
              QStringList(2, "Could not save project to file\n" + path("work.ovpj") + "\n\n" +
                                 qt_error_string(EFBIG))
                  << "Could not open file \n" + path("no/folder.ovpj") + "\n\n" + qt_error_string(ENOENT));
    EXPECT_EQ(contentsOf(path("work.ovpj")), old);
    EXPECT_EQ(files.projectPath(), path("work.ovpj"));
    EXPECT_GT(files.changesSinceProjectSaved(), 0);
}

// The old file stays whole, the project stays unsaved, and the user is told that memory ran out. Only the
// first allocation fails: deeper ones fall within the toolkit's image writers, which do not unwind.
TEST_F(Files, AProjectThatRunsOutOfMemoryKeepsTheOldFileAndSaysSo)
{
    openPhoto(harness::noisePicture(48, 32));
    const QString project = path("work.ovpj");
    ASSERT_TRUE(files.writeProjectFile(project));
    const QByteArray old = contentsOf(project);
    edit();
    const int changes = files.changesSinceProjectSaved();

    const User user;
    std::optional<FailingAllocation> failing(std::in_place, 0, FailingAllocation::OnlyThatOne);
    const bool saved = files.writeProjectFile(project);
    ASSERT_TRUE(failing->happened());
    failing.reset();
    EXPECT_FALSE(saved);
    EXPECT_EQ(user.texts(), QStringList{"Could not save project to file\n" + project + "\n\nOut of memory"});
    EXPECT_EQ(contentsOf(project), old);
    EXPECT_EQ(files.projectPath(), project);
    EXPECT_EQ(files.changesSinceProjectSaved(), changes);

    EXPECT_TRUE(files.writeProjectFile(project));
    EXPECT_EQ(files.changesSinceProjectSaved(), 0);
}

// Deep pictures are packed as the document's map is made, side by side on threads of their own, and memory
// may run out on any of them.
TEST_F(Files, LackOfMemoryWhilePackingDeepPicturesIsToldAsSuch)
{
    openPhoto(harness::discPicture({40, 30}).convertToFormat(QImage::Format_RGBA64));
    ASSERT_EQ(model().sourceImage()->imageMaster(), OvSourceImage::Rgba16Master);
    const QVariant whole = model().toVariant();
    bool failed = true;
    for (long number = 0; failed; ++number) {
        std::optional<QVariant> document;
        {
            const FailingAllocation failing(number, FailingAllocation::OnlyThatOne);
            try {
                document = model().toVariant();
            } catch (const std::bad_alloc&) {
            }
            failed = failing.happened();
        }
        if (document) {
            EXPECT_EQ(picturesOf(*document), picturesOf(whole)) << number;
        }
    }
}

/// A device that cannot seek, as a pipe or a socket to a host is.
class Pipe : public QIODevice {
public:
    Pipe() { open(QIODevice::WriteOnly); }
    bool isSequential() const override { return true; }

    QByteArray bytes;

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override
    {
        bytes.append(data, size);
        return size;
    }
};

// The pictures are packed straight into the file as the project goes out, and the file holds the very bytes
// that the document packed in memory first gave. A device that cannot seek is given those too.
TEST_F(Files, AProjectGoesOutAsItIsPackedInTheBytesOfOnePackedFirst)
{
    const struct {
        const char* name;
        QImage picture;
    } cases[] = {
        {"8 bits", harness::discPicture({301, 203})},
        {"16 bits", harness::discPicture({301, 203}).convertToFormat(QImage::Format_RGBA64)},
    };
    for (const auto& [name, picture] : cases) {
        SCOPED_TRACE(name);
        openPhoto(picture);
        analyse();
        maskDisc();
        cutOut();
        ASSERT_GT(harness::differingPixels(model().outputImage()->image(), model().sourceImage()->image()),
                  0);
        QBuffer packedFirst;
        packedFirst.open(QIODevice::WriteOnly);
        ASSERT_TRUE(
            ProjectFile::write(packedFirst, model().sourceImage()->fingerprint(), model().toVariant()));

        ASSERT_TRUE(files.writeProjectFile(path("work.ovpj")));
        EXPECT_EQ(contentsOf(path("work.ovpj")), packedFirst.data());
        Pipe pipe;
        ASSERT_TRUE(files.saveProject(pipe));
        EXPECT_EQ(pipe.bytes, packedFirst.data());
    }
}

// Neither deep picture is held packed in memory on its way to the file: room for the bands that are packed
// side by side is enough, where each packed picture took nearly as much as its pixels. A save that finds too
// little room, here about a band, still says so, keeps the old file and stays unsaved.
TEST_F(Files, ADeepProjectIsSavedWithoutRoomForItsPackedPicturesOrSaysItDidNotFit)
{
    // The sanitizer of addresses takes room of its own for each thread that starts, and ends the process
    // where it finds none ("failed to allocate", or "Failed to mmap" for its own bookkeeping). The save
    // starts its helpers while it packs, so under the cap that may come after the room has gone, in nearly
    // half the runs under load: there the child may end so, and the save's own answer cannot be known.
    // Without the sanitizer the child must always give it.
#if defined(__SANITIZE_ADDRESS__)
    constexpr bool sanitizerMayEndIt = true;
#else
    constexpr bool sanitizerMayEndIt = false;
#endif
    const auto answered = [](int status) {
        return WIFEXITED(status) &&
               (WEXITSTATUS(status) == 0 || (sanitizerMayEndIt && WEXITSTATUS(status) == 1));
    };
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Each picture of 3000 x 2000 at 16 bits packs into about 48 MB. On four processors the save took 150 to
    // 200 MB more than the document when it packed both in memory first, and no more than 25 MB as it packs
    // now.
    const struct {
        rlim_t room;
        const char* told;
    } cases[] = {
        {rlim_t(80) << 20, "saved whole"},
        // Under load the child now and then finds room for the save after all (1 of 24 runs, four side by
        // side), as a project with a painted patch does; saved whole, that is as good an answer.
        {rlim_t(1) << 20, "kept the old file, and said so|saved whole"},
    };
    const harness::OneArenaInFreshChildren oneArena;
    for (const auto& [room, told] : cases) {
        SCOPED_TRACE(told);
        const auto save = [&] {
            openPhoto(harness::noisePicture(3000, 2000).convertToFormat(QImage::Format_RGBA64));
            const QString project = path("work.ovpj");
            if (model().sourceImage()->imageMaster() != OvSourceImage::Rgba16Master ||
                !files.writeProjectFile(project))
                std::_Exit(1);
            const QByteArray old = contentsOf(project);
            edit();
            // The bands packed side by side, and the room they take, follow the processors there are.
            cpu_set_t allowed;
            cpu_set_t four;
            CPU_ZERO(&four);
            if (sched_getaffinity(0, sizeof allowed, &allowed) != 0)
                std::_Exit(2);
            for (int processor = 0; processor < CPU_SETSIZE && CPU_COUNT(&four) < 4; ++processor) {
                if (CPU_ISSET(processor, &allowed))
                    CPU_SET(processor, &four);
            }
            if (sched_setaffinity(0, sizeof four, &four) != 0)
                std::_Exit(2);
            const User user;
            harness::capAddressSpace(room);
            const bool saved = files.writeProjectFile(project);
            harness::liftAddressSpaceCap();
            QBuffer packedFirst;
            packedFirst.open(QIODevice::WriteOnly);
            ProjectFile::write(packedFirst, model().sourceImage()->fingerprint(), model().toVariant());
            const bool keptOld = contentsOf(project) == old && files.changesSinceProjectSaved() > 0 &&
                                 user.texts() == QStringList{"Could not save project to file\n" + project +
                                                             "\n\nOut of memory"};
            std::fprintf(stderr, "%s\n",
                         saved && contentsOf(project) == packedFirst.data() ? "saved whole"
                         : !saved && keptOld                                ? "kept the old file, and said so"
                                                                            : "neither");
            std::_Exit(0);
        };
        const std::string answer = std::string("^(") + told + ")\n$";
        EXPECT_EXIT(save(), answered,
                    sanitizerMayEndIt
                        ? "(" + answer + ")|(AddressSanitizer failed to allocate)|(ERROR: Failed to mmap)"
                        : answer);
    }
}

// A file that is dropped or pasted takes no more room on its way into the document than the same file opened:
// it is read once, and the document takes the pixels as they were read. It was read once to be judged a
// picture, held so with its bytes, and read from those again by the document: at 100 megapixels a paste
// peaked at 1300 MB resident against 940 MB for Open, and where Open had room the paste said that memory had
// run out.
TEST_F(Files, APictureThatComesAsAFileTakesTheRoomThatOpeningItTakes)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Some 24 MB of pixels, in a file of some 18 MB that packs no smaller.
    const QImage picture = harness::noisePicture(3000, 2000).convertToFormat(QImage::Format_RGB32);
    const QString photo = savedPicture("noise.png", picture);
    // Each door opens it in some 60 MB, and in some 95 MB under the sanitizer of addresses, which keeps
    // records of its own; a drop or a paste took between 100 and 120 MB, some 40 MB more than Open.
#if defined(__SANITIZE_ADDRESS__)
    const rlim_t room = rlim_t(120) << 20;
#else
    const rlim_t room = rlim_t(80) << 20;
#endif
    const harness::OneArenaInFreshChildren oneArena;
    for (const auto& [door, open] : everyDoor()) {
        // The dialogs and the projects have doors of their own.
        if (const std::string name = door; name == "Open" || name.find("Project") != std::string::npos)
            continue;
        SCOPED_TRACE(door);
        const auto openShortOfRoom = [&] {
            const User user;
            harness::capAddressSpace(room);
            open(photo);
            waitUntilIdle();
            harness::liftAddressSpaceCap();
            const OvSourceImage* source = model().sourceImage();
            const QString told = (user.texts() + window.errors).join(" / ");
            std::fprintf(stderr, "%s\n",
                         !source ? qUtf8Printable("not opened: " + told)
                         : source->image() == picture.convertToFormat(QImage::Format_ARGB32) && told.isEmpty()
                             ? "opened"
                             : qUtf8Printable("other pixels: " + told));
            std::_Exit(0);
        };
        EXPECT_EXIT(openShortOfRoom(), testing::ExitedWithCode(0), "^opened\n$");
    }
}

TEST_F(Files, ADeadEngineStillLetsTheProjectBeSaved)
{
    openPhoto();
    edit();
    auto* fatal = new harness::ScriptedCommand("fatal");
    fatal->result = PxFaulted;
    queue().submit(fatal);
    ASSERT_TRUE(files.writeProjectFile(path("work.ovpj")));
    EXPECT_TRUE(queue().isLibraryDead());

    QFile file(path("work.ovpj"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly) && ProjectFile::readHeader(file));
    const auto masks = ProjectFile::readDocument(file).value().toMap().value("statusArray_").value<QImage>();
    EXPECT_EQ(masks.pixelIndex(12, 12), PxStForeground);
}

TEST_F(Files, AHostsPictureTakesOnlyItsOwnProjects)
{
    openPhoto(harness::noisePicture(96, 64));
    ASSERT_TRUE(files.writeProjectFile(path("other.ovpj")));
    files.fileCloseSlot();
    waitUntilIdle();

    ASSERT_NO_FATAL_FAILURE(handOverAsAHost());
    OvSourceImage* const input = model().sourceImage();
    edit();
    const QByteArray masks = statusBytes();
    ASSERT_TRUE(files.writeProjectFile(path("own.ovpj")));

    const User user;
    files.loadImage(NamedImage(harness::noisePicture(4, 4)));
    files.loadFile(path("photo.v2.png"));
    files.loadFile(path("other.ovpj"));
    waitUntilIdle();
    EXPECT_EQ(statusBytes(), masks);
    EXPECT_EQ(user.texts(), QStringList{"Cannot load ovpj file\n\n" + path("other.ovpj") +
                                        "\n\nbecause it was not created from the current image"});

    edit({80, 10});
    files.loadFile(path("own.ovpj"));
    waitUntilIdle();
    EXPECT_EQ(statusBytes(), masks);
    EXPECT_EQ(model().sourceImage(), input);
}

/// The cut-out that the project file at `file` holds.
QImage storedOutput(const QString& file)
{
    QFile project(file);
    if (!project.open(QIODevice::ReadOnly) || !ProjectFile::readHeader(project))
        return {};
    const std::optional<QVariant> document = ProjectFile::readDocument(project);
    return document ? OvSourceImage(document->toMap().value(ProjectKeys::Output)).image() : QImage();
}

// A host's output stays installed under a project loaded over it, and goes on holding the cut-out of the
// masks before, which is not the project's: a Save As of it says so, and a project saved next stores the
// picture as its output, as a document that has made no cut-out yet does, not that cut-out of other masks.
TEST_F(Files, UnderAHostACutoutOfOtherMasksIsNeitherToldNorSavedAsTheProjects)
{
    QMainWindow frame;
    setMainFrame(&frame);
    ASSERT_NO_FATAL_FAILURE(handOverAsAHost());
    const OvSourceImage* const input = model().sourceImage();
    const OvSourceImage* const output = model().outputImage();
    analyse();
    maskDisc();
    ASSERT_TRUE(files.writeProjectFile(path("uncut.ovpj")));
    // Before any cut-out, the output holds what the host gave, which the project's never replaces.
    files.loadProject(path("uncut.ovpj"));
    waitUntilIdle();
    {
        const User user(path("cutout.png"));
        ASSERT_TRUE(files.fileSaveAsSlot());
        EXPECT_EQ(frame.statusBar()->currentMessage(),
                  "Saved without a cut-out: Create Cut-Out makes one from the masks.");
    }
    analyse();
    cutOut();
    ASSERT_TRUE(files.writeProjectFile(path("cut.ovpj")));
    ASSERT_NE(storedOutput(path("cut.ovpj")), input->image());

    for (const char* project : {"uncut.ovpj", "cut.ovpj"}) {
        for (const bool reverts : {false, true}) {
            SCOPED_TRACE(testing::Message() << project << (reverts ? ", reverted" : ", loaded"));
            files.loadProject(path(project));
            waitUntilIdle();
            analyse();
            paint(PxStBackground, {44, 28}, {52, 36}, PxSelectLocal);
            cutOut();
            const QImage other = output->image().copy();
            ASSERT_NE(other, storedOutput(path("cut.ovpj")));
            if (reverts)
                files.projectRevertSlot();
            else
                files.loadProject(path(project));
            waitUntilIdle();
            ASSERT_EQ(output->image(), other) << "the host's output keeps what was rendered into it";

            const User user(path("cutout.png"));
            ASSERT_TRUE(files.fileSaveAsSlot());
            EXPECT_EQ(frame.statusBar()->currentMessage(),
                      "Saved a cut-out of earlier masks: Create Cut-Out makes one of these.");
            ASSERT_TRUE(files.writeProjectFile(path("again.ovpj")));
            EXPECT_EQ(storedOutput(path("again.ovpj")), storedOutput(path(project)));
        }
    }
    setMainFrame(nullptr);
}

/// Whether the project file at `file` says that its output holds previews.
bool storesPreviews(const QString& file)
{
    QFile project(file);
    if (!project.open(QIODevice::ReadOnly) || !ProjectFile::readHeader(project))
        return false;
    const std::optional<QVariant> document = ProjectFile::readDocument(project);
    return document && document->toMap().value(ProjectKeys::OutputHoldsPreviews).toBool();
}

// Under a host the project's pictures give way to the host's, and its output is kept aside: a project saved
// again holds the output that it was loaded with, until this document renders into the host's output or
// takes its cut-out back. The project saved so opens on its own with that output.
TEST_F(Files, UnderAHostAProjectSavedAgainHoldsItsOwnOutputUntilOneIsMade)
{
    ASSERT_NO_FATAL_FAILURE(handOverAsAHost());
    const OvSourceImage* const input = model().sourceImage();
    const OvSourceImage* const output = model().outputImage();
    analyse();
    maskDisc();
    const QRectF cornerArea(0, 0, 20, 10);
    run(new PxCmdGenerateMask(&model(), &cornerArea));
    ASSERT_TRUE(files.writeProjectFile(path("previewed.ovpj")));
    cutOut();
    ASSERT_TRUE(files.writeProjectFile(path("cut.ovpj")));
    ASSERT_TRUE(storesPreviews(path("previewed.ovpj")));
    ASSERT_NE(storedOutput(path("previewed.ovpj")), storedOutput(path("cut.ovpj")));
    ASSERT_NE(storedOutput(path("cut.ovpj")), input->image());

    const auto ownCutout = [&] {
        analyse();
        paint(PxStBackground, {44, 28}, {52, 36}, PxSelectLocal);
        cutOut();
    };
    const struct {
        const char* project;
        const char* done;
        std::function<void()> work; ///< Null where the document renders nothing of its own.
        bool previews;              ///< Of the project saved again.
    } cases[] = {
        {"cut.ovpj", "nothing", nullptr, false},
        {"previewed.ovpj", "nothing", nullptr, true},
        {"cut.ovpj", "a cut-out", ownCutout, false},
        {"cut.ovpj", "a preview", [&] { analyse(), run(new PxCmdGenerateMask(&model(), &cornerArea)); },
         true},
        {"cut.ovpj", "a cut-out taken back", [&] { model().revertImage(), waitUntilIdle(); }, false},
    };
    for (const auto& sample : cases) {
        SCOPED_TRACE(testing::Message() << sample.project << ", " << sample.done);
        files.loadProject(path(sample.project));
        waitUntilIdle();
        if (sample.work)
            sample.work();
        const QImage expected = sample.work ? output->image().copy() : storedOutput(path(sample.project));
        ASSERT_TRUE(files.writeProjectFile(path("again.ovpj")));
        EXPECT_EQ(storedOutput(path("again.ovpj")), expected);
        EXPECT_EQ(storesPreviews(path("again.ovpj")), sample.previews);
    }

    // An output that cannot be read is not kept, and the user hears so as the project opens.
    QFile cut(path("cut.ovpj"));
    ASSERT_TRUE(cut.open(QIODevice::ReadOnly) && ProjectFile::readHeader(cut));
    QVariantMap damaged = ProjectFile::readDocument(cut).value().toMap();
    QVariantMap unreadable = damaged.value(ProjectKeys::Output).toMap();
    unreadable["imageImage_"] = QByteArray("\x89PNG");
    damaged[ProjectKeys::Output] = unreadable;
    QFile file(path("damaged.ovpj"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && ProjectFile::write(file, input->fingerprint(), damaged));
    file.close();
    {
        const User user;
        files.loadProject(path("damaged.ovpj"));
        waitUntilIdle();
        EXPECT_EQ(user.texts(),
                  QStringList{"The output stored in the project\n" + path("damaged.ovpj") +
                              "\nis not kept. It cannot be read.\n\nA project saved from here will "
                              "not hold it."});
    }
    ASSERT_TRUE(files.writeProjectFile(path("again.ovpj")));
    EXPECT_EQ(storedOutput(path("again.ovpj")), input->image());

    files.loadProject(path("cut.ovpj"));
    waitUntilIdle();
    ASSERT_TRUE(files.writeProjectFile(path("again.ovpj")));
    model().closeImage();
    waitUntilIdle();
    setLaunchMode(LaunchMode::StandAlone);
    files.loadProject(path("again.ovpj"));
    waitUntilIdle();
    ASSERT_NE(model().outputImage(), output);
    EXPECT_EQ(model().outputImage()->image(), storedOutput(path("cut.ovpj")));
}

// Under a host, whose output outlives every document and holds what the host handed over until a document
// renders into it, each door keeps the project's output and the host's apart: what shows around a render of
// part of the output is the document's own, a project saved holds the document's output, or the picture where
// the document has made none, and a saved cut-out is named for what it is, there and in a window of its own.
TEST_F(Files, UnderAHostEveryDoorKeepsTheProjectsOutputApartFromTheHosts)
{
    QMainWindow frame;
    setMainFrame(&frame);
    const QImage picture = harness::discPicture().convertToFormat(QImage::Format_ARGB32);
    QImage blank(picture.size(), QImage::Format_ARGB32);
    blank.fill(Qt::transparent);
    ASSERT_NO_FATAL_FAILURE(handOverAsAHost());
    analyse();
    maskDisc();
    cutOut();
    ASSERT_TRUE(files.writeProjectFile(path("cut.ovpj")));
    const QImage projectsCutout = storedOutput(path("cut.ovpj"));
    ASSERT_NE(projectsCutout, picture);

    const QString without = "Saved without a cut-out: Create Cut-Out makes one from the masks.";
    const QString previewed = "Saved as previewed, not as a whole cut-out: Create Cut-Out makes one.";
    const QString earlier = "Saved a cut-out of earlier masks: Create Cut-Out makes one of these.";
    const QString projects = "Saved the cut-out that the project holds: none was made since it opened.";
    const QString older = "The saved cut-out is older than the latest changes.";
    const QRectF corner(0, 0, 20, 10);
    const QRect belowTheCorner(0, 10, picture.width(), picture.height() - 10);
    const auto mask = [&] {
        analyse();
        maskDisc();
    };
    const auto preview = [&] {
        analyse();
        run(new PxCmdGenerateMask(&model(), &corner));
    };
    const auto cancelledPreview = [&] {
        analyse();
        cancelledAtOnce(queue(), [&] { queue().submit(new PxCmdGenerateMask(&model(), &corner)); });
    };
    const auto loadProject = [&] {
        files.loadProject(path("cut.ovpj"));
        waitUntilIdle();
    };
    const auto overOtherMasks = [&] {
        mask();
        paint(PxStBackground, {44, 28}, {52, 36}, PxSelectLocal);
        cutOut();
        loadProject();
    };
    enum Holds { Picture, ProjectsCutout, WhatWasRendered, Unchecked };
    const struct {
        const char* doors;
        QImage hostOutput; ///< Null for a copy of the picture.
        std::function<void()> go;
        Holds stored;             ///< By the project saved next.
        QString told;             ///< As the cut-out is saved there.
        QString toldAlone;        ///< As it is saved from that project, opened without a host.
        Holds around = Unchecked; ///< The corner's render.
    } cases[] = {
        {"nothing over the host's output", blank, mask, Picture, without, without},
        {"a preview over the host's output", blank, [&] { mask(), preview(); }, WhatWasRendered, previewed,
         previewed, Picture},
        {"a preview cancelled over the host's output", blank, [&] { mask(), cancelledPreview(); }, Picture,
         without, without, Picture},
        {"a cut-out over the host's output", blank, [&] { mask(), cutOut(); }, WhatWasRendered, "", projects},
        {"a cut-out taken back", blank, [&] { mask(), cutOut(), model().revertImage(); }, Picture, without,
         without},
        {"Undo past a cut-out", blank, [&] { mask(), cutOut(), run(new PxCmdUndo(&model())); },
         WhatWasRendered, older, projects},
        {"Load Project over the host's output", blank, loadProject, ProjectsCutout, without, projects},
        {"Load Project over the host's output, then a preview", blank, [&] { loadProject(), preview(); },
         WhatWasRendered, previewed, previewed, ProjectsCutout},
        {"Load Project over other masks", {}, overOtherMasks, ProjectsCutout, earlier, projects},
        {"Load Project over other masks, then a preview",
         {},
         [&] { overOtherMasks(), preview(); },
         WhatWasRendered,
         previewed,
         previewed,
         ProjectsCutout},
        {"Load Project over other masks, then a preview cancelled",
         {},
         [&] { overOtherMasks(), cancelledPreview(); },
         ProjectsCutout,
         projects,
         projects,
         ProjectsCutout},
        {"Load Project over other masks, then Create Cut-Out",
         {},
         [&] { overOtherMasks(), analyse(), cutOut(); },
         WhatWasRendered,
         "",
         projects},
        {"Load Project over other masks, then Revert",
         {},
         [&] { overOtherMasks(), edit(), files.projectRevertSlot(), waitUntilIdle(); },
         ProjectsCutout,
         earlier,
         projects},
        {"Load Project over other masks, then Close and Load Project",
         {},
         [&] { overOtherMasks(), files.fileCloseSlot(), waitUntilIdle(), loadProject(); },
         ProjectsCutout,
         earlier,
         projects},
        {"a preview asked for as the project loads over other masks",
         {},
         [&] {
             overOtherMasks();
             {
                 const harness::QueueBlocker blocker;
                 queue().submit(new PxCmdGenerateMask(&model(), &corner));
                 files.loadProject(path("cut.ovpj"));
             }
             waitUntilIdle();
         },
         ProjectsCutout,
         earlier,
         projects},
    };
    for (const auto& sample : cases) {
        SCOPED_TRACE(sample.doors);
        setLaunchMode(LaunchMode::StandAlone);
        model().closeImage();
        waitUntilIdle();
        ASSERT_NO_FATAL_FAILURE(handOverAsAHost(sample.hostOutput));
        const OvSourceImage* const output = model().outputImage();
        sample.go();
        const QImage rendered = output->image().convertToFormat(QImage::Format_ARGB32);
        const QImage expected[] = {picture, projectsCutout, rendered};
        if (sample.around != Unchecked) {
            EXPECT_EQ(rendered.copy(belowTheCorner), expected[sample.around].copy(belowTheCorner));
        }
        {
            const User user(path("cutout.png"));
            ASSERT_TRUE(files.fileSaveAsSlot());
            EXPECT_EQ(frame.statusBar()->currentMessage(), sample.told);
        }
        ASSERT_TRUE(files.writeProjectFile(path("again.ovpj")));
        EXPECT_EQ(storedOutput(path("again.ovpj")), expected[sample.stored]);

        model().closeImage();
        waitUntilIdle();
        setLaunchMode(LaunchMode::StandAlone);
        files.loadProject(path("again.ovpj"));
        waitUntilIdle();
        const User user(path("cutout.png"));
        ASSERT_TRUE(files.fileSaveAsSlot());
        EXPECT_EQ(frame.statusBar()->currentMessage(), sample.toldAlone);
    }
    setMainFrame(nullptr);
}

// The victim is this program, run afresh up to the fatal statement. It is killed by the write that would take
// the file beyond half its size.
class KilledWhileSaving : public Files, public testing::WithParamInterface<const char*> {};

TEST_P(KilledWhileSaving, TheOldFileIsWhole)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    constexpr char targetVariable[] = "ORVALE_TEST_TARGET";
    const QString target = qEnvironmentVariable(targetVariable, path(GetParam()));
    const auto save = [&] {
        const User user(target);
        return target.endsWith(".ovpj") ? files.writeProjectFile(target) : files.fileSaveAsSlot();
    };
    openPhoto(harness::noisePicture(200, 150));
    ASSERT_TRUE(QFile::exists(target) || save());
    const QByteArray old = contentsOf(target);

    qputenv(targetVariable, QFile::encodeName(target));
    EXPECT_EXIT(
        {
            const harness::FileSizeLimit limit(old.size() / 2, harness::FileSizeLimit::ProcessIsKilled);
            save();
        },
        testing::KilledBySignal(SIGKILL), "");
    qunsetenv(targetVariable);
    EXPECT_TRUE(contentsOf(target) == old);
}

INSTANTIATE_TEST_SUITE_P(Files, KilledWhileSaving, testing::Values("cutout.png", "cutout.tiff", "work.ovpj"));

// In no menu

TEST_F(Files, TheTrimapIsWrittenBesideThePicture)
{
    const User user;
    files.saveTrimapSlot();
    openPhoto();
    edit();
    paint(PxStBackground, {80, 10}, {80, 20});
    files.saveTrimapSlot();

    EXPECT_EQ(user.texts(), QStringList{"Save trimap to\n" + path("photo.v2_trimap.png") + "\n\nOK"});
    const QImage trimap(path("photo.v2_trimap.png"));
    EXPECT_EQ((QList{trimap.pixel(12, 12), trimap.pixel(80, 15), trimap.pixel(48, 50)}),
              (QList{qRgb(255, 255, 255), qRgb(0, 0, 0), qRgb(128, 128, 128)}));
}

TEST_F(Files, AnExportedCutoutIsFlattenedOnACheckerboard)
{
    QImage cutout(100, 50, QImage::Format_ARGB32);
    cutout.fill(Qt::transparent);
    cutout.setPixelColor(1, 1, Qt::red);
    const User user(path("shown"));
    files.exportCutout(cutout, path("photo.jpg"));
    EXPECT_EQ(user.suggestions, QStringList{path("photoCutout")});

    const QImage flat(path("shown.png"));
    EXPECT_FALSE(flat.hasAlphaChannel());
    EXPECT_EQ((QList{flat.pixelColor(1, 1), flat.pixelColor(39, 0), flat.pixelColor(40, 0),
                     flat.pixelColor(80, 40)}),
              (QList<QColor>{Qt::red, Qt::white, Qt::darkGray, Qt::darkGray}));

    QFile::remove(path("shown.png"));
    const harness::FileSizeLimit fullDisk(0);
    files.exportCutout(cutout);
    EXPECT_EQ(user.texts(), QStringList{"Could not save cut-out to file\n" + path("shown.png") + "\n\n" +
                                        qt_error_string(EFBIG)});
}

TEST_F(Files, AGrabbedPartOfTheScreenBecomesTheDocument)
{
    auto* grab = new ScreenGrab;
    files.setScreenGrab(std::unique_ptr<ScreenGrab>(grab));
    const QImage desktop = harness::noisePicture(100, 80);

    grab->selectFrom(QPixmap::fromImage(desktop));
    QTest::keyClick(grab, Qt::Key_Escape);
    EXPECT_FALSE(grab->isVisible());
    EXPECT_FALSE(model().sourceImage());

    files.screenGrabSlot();
    EXPECT_EQ(window.questions.size(), 1);
    grab->selectFrom(QPixmap::fromImage(desktop));
    QTest::mousePress(grab, Qt::LeftButton, {}, {49, 39});
    QTest::mouseRelease(grab, Qt::LeftButton, {}, {10, 20});
    ASSERT_TRUE(model().sourceImage());
    EXPECT_EQ(model().sourceImage()->image(), desktop.copy(10, 20, 40, 20));
}

} // namespace

/// A saved cut-out and project, with work since that a save would write.
class SavesAfterNewerWork : public Files {
protected:
    struct Save {
        const char* name;
        QString target;
        std::function<bool()> run;
        QString notSaved; ///< What the user is told when it fails, without the reason.
    };

    void SetUp() override
    {
        openPhoto();
        analyse();
        maskDisc();
        model().generateMaskSlot();
        waitUntilIdle();
        {
            const User user(cutout);
            ASSERT_TRUE(files.fileSaveAsSlot());
        }
        ASSERT_TRUE(files.writeProjectFile(project));
        edit();
        model().generateMaskSlot();
        waitUntilIdle();
    }

    std::vector<Save> saves()
    {
        return {{"Save", cutout, [this] { return files.fileSaveSlot(); },
                 "Could not save cut-out to file\n" + cutout},
                {"Save Project", project, [this] { return files.writeProjectFile(project); },
                 "Could not save project to file\n" + project}};
    }

    /// Each save fails as `failing` makes it fail, is told with `reason`, and leaves its file and the marks
    /// as they were; then each succeeds.
    void expectEachToFailAndKeepTheOldFile(const std::function<void(const std::function<bool()>&)>& failing,
                                           const QString& reason)
    {
        for (const Save& save : saves()) {
            SCOPED_TRACE(save.name);
            const QByteArray old = contentsOf(save.target);
            const int cutoutChanges = files.changesSinceCutoutSaved();
            const int projectChanges = files.changesSinceProjectSaved();
            const User user;
            failing(save.run);
            EXPECT_EQ(user.texts(), QStringList{save.notSaved + "\n\n" + reason});
            EXPECT_EQ(contentsOf(save.target), old);
            EXPECT_EQ(files.changesSinceCutoutSaved(), cutoutChanges);
            EXPECT_EQ(files.changesSinceProjectSaved(), projectChanges);
            EXPECT_FALSE(FileWrite::isRunning());
        }
        for (const Save& save : saves())
            EXPECT_TRUE(save.run()) << save.name;
    }

    const QString cutout = path("cutout.png");
    const QString project = path("work.ovpj");
};

// Memory that runs out on the thread that writes is told as it always was, and the old files stay whole and
// unsaved. The shortage is counted, for a host that learns of it only from the status at the end.
TEST_F(SavesAfterNewerWork, MemoryThatRunsOutWhereTheFileIsWrittenIsToldAndKeepsTheOldFile)
{
    expectEachToFailAndKeepTheOldFile(
        [](const std::function<bool()>& save) {
            FileWrite::setSeam([](const std::function<void()>& write) {
                const StarvedThread starved;
                write();
            });
            const unsigned shortagesBefore = memoryShortages();
            EXPECT_FALSE(save());
            EXPECT_EQ(memoryShortages(), shortagesBefore + 1);
            FileWrite::setSeam({});
        },
        "Out of memory");
}

// A snapshot of the work that runs out of memory is counted as a shortage too, as every save is.
TEST_F(SavesAfterNewerWork, MemoryThatRunsOutWhereASnapshotIsStoredIsCounted)
{
    FileWrite::setSeam([](const std::function<void()>& write) {
        const StarvedThread starved;
        write();
    });
    QBuffer snapshot;
    snapshot.open(QIODevice::WriteOnly);
    const unsigned shortagesBefore = memoryShortages();
    EXPECT_FALSE(files.saveSnapshot(snapshot));
    EXPECT_EQ(memoryShortages(), shortagesBefore + 1);
    EXPECT_FALSE(FileWrite::isRunning());
    FileWrite::setSeam({});
}

// A write with no thread to run on is a write that failed: it is told with its reason, and nothing changes.
TEST_F(SavesAfterNewerWork, AWriteThatTheSystemGivesNoThreadIsToldAndKeepsTheOldFile)
{
    expectEachToFailAndKeepTheOldFile(
        [](const std::function<bool()>& save) {
            const ScopedThreadRefusal noThreads;
            EXPECT_FALSE(save());
        },
        "The system could not start a thread to write it.");
}

// Each dialog that lists a folder starts a thread of the toolkit's, which opens a descriptor for its event
// loop, and the toolkit ends the run with a signal where it may open none: short of open files, as where the
// limit was lowered on a running window, the next file dialog ended the run, unsaved work and all. Each door
// now opens its dialog only where the files that it opens may be opened, and otherwise says so.
TEST_F(Files, AFileDialogOpensOnlyWhereItsFilesMayBeOpened)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const DialogDoor doors[] = {
        {"Save As", [&] { files.fileSaveAsSlot(); }, "Saving the cut-out"},
        {"Save Project", [&] { files.projectSaveSlot(); }, "Saving the project"},
        {"Open", [&] { files.fileOpenSlot(); }, "Opening a picture"},
        {"Load Project", [&] { files.projectLoadSlot(); }, "Loading a project"},
    };
    for (const auto& [door, open, told] : doors) {
        for (const auto& [free, outcome] : {std::pair{0, "kept, and told"}, std::pair{8, "listed"}}) {
            if (harness::sanitizersWatch && free < harness::filesForTheSanitizers)
                continue;
            SCOPED_TRACE(std::string(door) + ", " + outcome);
            const auto openShortOfFiles = [&, free = free, open = open, told = told] {
                const int changes = editedBesideOtherFiles();
                bool asked = false;
                const harness::DialogAnswerer user(looksAtTheFolderAndLeaves(asked));
                harness::leaveDescriptorsFree(free);
                open();
                waitUntilIdle();
                QStringList boxes;
                for (const auto& box : user.boxes())
                    boxes.append(box.title + ": " + box.text);
                const bool same = files.changesSinceProjectSaved() == changes && window.errors.isEmpty();
                std::fprintf(stderr, "%s\n",
                             same && asked && boxes.isEmpty() ? "listed"
                             : same && !asked && boxes.size() == 1 &&
                                     boxes.front().startsWith(told + ": " + told + ": Too many open files")
                                 ? "kept, and told"
                                 : qPrintable(boxes.join('|') + (asked ? " / asked" : " / not asked")));
                std::_Exit(0);
            };
            EXPECT_EXIT(openShortOfFiles(), testing::ExitedWithCode(0),
                        std::string("(^|\n)") + outcome + "\n$");
        }
    }
}

// A write runs on a thread of its own, and the file that it writes needs a descriptor: with none left, Save
// ended the run with a signal. A save now leaves the file that it would replace whole, and says why, with
// none left; the thread itself opens none, so with room for the file alone it saves.
TEST_F(Files, ASaveShortOfOpenFilesLeavesTheOldFileWhole)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const struct {
        const char* door;
        std::function<void()> save;
        QString file;
        QString told;
    } doors[] = {
        {"Save", [&] { files.fileSaveSlot(); }, path("chosen.png"), "Could not save cut-out to file"},
        {"Save Project", [&] { files.projectSaveSlot(); }, path("chosen.ovpj"), "Could not "},
    };
    for (const auto& [door, save, file, told] : doors) {
        for (const auto& [free, outcome] :
             {std::pair{0, "old file whole, and told"}, std::pair{1, "saved"}, std::pair{8, "saved"}}) {
            if (harness::sanitizersWatch && free < harness::filesForTheSanitizers)
                continue;
            SCOPED_TRACE(std::string(door) + ", " + std::to_string(free) + " free");
            const auto saveShortOfFiles = [&, free = free, save = save, file = file, told = told] {
                editedBesideOtherFiles();
                {
                    const User naming(path("chosen"));
                    save();
                    waitUntilIdle();
                }
                // Bytes of its own, so that any write shows.
                const QByteArray before = "the file as it was";
                if (!QFile::exists(file)) {
                    std::fprintf(stderr, "the first save wrote nothing\n");
                    std::_Exit(0);
                }
                writeFile(file, before);
                edit({30, 30});
                const User user;
                harness::leaveDescriptorsFree(free);
                save();
                waitUntilIdle();
                harness::leaveDescriptorsFree(64);
                const QStringList boxes = user.texts();
                const bool saidSo = boxes.size() == 1 && boxes.front().startsWith(told) &&
                                    boxes.front().endsWith("Too many open files");
                std::fprintf(stderr, "%s\n",
                             contentsOf(file) == before && saidSo            ? "old file whole, and told"
                             : contentsOf(file) != before && boxes.isEmpty() ? "saved"
                                                                             : qPrintable(boxes.join('|')));
                std::_Exit(0);
            };
            EXPECT_EXIT(saveShortOfFiles(), testing::ExitedWithCode(0),
                        std::string("(^|\n)") + outcome + "\n$");
        }
    }
}

// A file that the system asks the editor to open, as from the command line or Recent Files, is read on the
// thread that writes, or on the window's where that thread finds no file to open: short of open files, the
// run ended with a signal there. It now opens where the picture may be opened, and says why not elsewhere.
TEST_F(Files, AFileOpenedShortOfOpenFilesKeepsTheDocumentOrOpens)
{
    if (harness::sanitizersWatch)
        GTEST_SKIP() << "the sanitizers need files of their own to open";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const auto& [free, outcome] : {std::pair{0, "kept, and told"}, std::pair{1, "opened"}}) {
        SCOPED_TRACE(outcome);
        const auto openShortOfFiles = [&, free = free] {
            const int changes = editedBesideOtherFiles();
            const QString other = path("a.png");
            const User user;
            harness::leaveDescriptorsFree(free);
            files.loadFile(other);
            waitUntilIdle();
            const QStringList boxes = user.texts();
            const bool opened = model().sourceImage() && model().sourceImage()->filename() == other;
            std::fprintf(stderr, "%s\n",
                         opened && boxes.isEmpty() ? "opened"
                         : !opened && files.changesSinceProjectSaved() == changes && boxes.size() == 1 &&
                                 boxes.front().contains("Too many open files")
                             ? "kept, and told"
                             : qPrintable(boxes.join('|')));
            std::_Exit(0);
        };
        EXPECT_EXIT(openShortOfFiles(), testing::ExitedWithCode(0), std::string("(^|\n)") + outcome + "\n$");
    }
}
