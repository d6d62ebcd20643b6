#include "app/harness/Files.h"
#include "app/harness/Processes.h"
#include "app/harness/ScriptedCommand.h"
#include "app/window/HeldWrites.h"
#include "app/window/WindowFixture.h"
#include "document/overlay/WkStatusArray.h"
#include "files/FileHost.h"
#include "files/FileRead.h"
#include "files/FileWrite.h"
#include "files/ReceivedImages.h"
#include "image/NamedImage.h"
#include "support/ThreadStart.h"
#include "tools/WkTool.h"

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QProgressBar>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <mutex>
#include <thread>

namespace {

using namespace std::chrono_literals;

/// What no write has touched.
const QByteArray untouched = "left as it was";

class Writing : public WindowFixture {
protected:
    Writing()
    {
        start();
        open();
        maskDisc();
        choose("Create Cut-Out");
    }

    static FileHandler& files() { return *window().fileHandler(); }

    /// The user names `target` in each file dialog, answers Yes where it can, and otherwise gives up what
    /// is unsaved; whatever asks while `counting` is noted in `asked`, a message box by its text.
    static harness::DialogAnswerer user(const QString& target, const bool& counting, QStringList& asked)
    {
        return harness::DialogAnswerer([&, target](QDialog& dialog) {
            auto* box = qobject_cast<QMessageBox*>(&dialog);
            if (counting)
                asked.append(box ? box->text() : dialog.windowTitle());
            harness::answerAsOneWhoSavesTo(dialog, target);
        });
    }

    static QString statusLine() { return window().statusBar()->currentMessage(); }
    static bool showsProgress()
    {
        const auto* bar = window().statusBar()->findChild<QProgressBar*>();
        return bar && bar->isVisible();
    }
    /// A button beside the progress bar, which a write could not heed.
    static bool showsCancel()
    {
        for (const auto* button : window().statusBar()->findChildren<QToolButton*>()) {
            if (button->isVisible())
                return true;
        }
        return false;
    }

    /// A stroke across the disc, Undo, another save, Open, Close and Revert, each of which would change the
    /// document or write.
    static void tryToChangeTheDocument()
    {
        QTest::mousePress(&canvas(), Qt::LeftButton, {}, onCanvas({48, 8}));
        QTest::mouseMove(&canvas(), onCanvas({48, 56}));
        QTest::mouseRelease(&canvas(), Qt::LeftButton, {}, onCanvas({48, 56}));
        QTest::keyClick(&canvas(), Qt::Key_Z, Qt::ControlModifier);
        action("Save").trigger();
        action("Save Project").trigger();
        action("Open...").trigger();
        action("Close").trigger();
        action("Revert Project").trigger();
    }
};

struct Door {
    const char* name;
    const char* file;
    /// Saves once without holding, so that the door has a path to reuse.
    std::function<void(const QString& path)> before;
    std::function<void(const QString& path)> write;
    const char* shown;
};

} // namespace

TEST_F(Writing, TheWindowDrawsAndSaysWhatItWritesWhileInputChangesNothing)
{
    const Door doors[] = {
        {"Save", "disc_cutout.png", [](const QString&) { files().fileSaveAsSlot(); },
         [](const QString&) { action("Save").trigger(); }, "Saving cut-out disc_cutout.png..."},
        {"Save Project", "disc.ovpj",
         [](const QString& path) { ASSERT_TRUE(files().writeProjectFile(path)); },
         [](const QString&) { action("Save Project").trigger(); }, "Saving project disc.ovpj..."},
        {"Save Trimap",
         "disc_trimap.png",
         {},
         [](const QString&) { files().saveTrimapSlot(); },
         "Saving trimap disc_trimap.png..."},
        {"Checkerboard",
         "checked.png",
         {},
         [](const QString& path) { files().exportCutout(harness::discPicture(), path); },
         "Saving cut-out checked.png..."},
    };
    for (const Door& door : doors) {
        SCOPED_TRACE(door.name);
        const QString target = path(door.file);
        bool duringWrite = false;
        QStringList asked;
        const harness::DialogAnswerer answers = user(target, duringWrite, asked);
        if (door.before)
            door.before(target);
        harness::writeFile(target, untouched);
        const unsigned submitted = PelluxThread::instance()->numCmdsSubmitted();
        const QImage statuses = model().statusArray()->statusImageToSave().copy();
        const QString cutoutPath = files().cutoutPath();
        const QString projectPath = files().projectPath();

        QString shown;
        bool progress = false;
        bool cancel = true;
        bool stillOpen = false;
        HeldWrites held([&] {
            duringWrite = true;
            shown = statusLine();
            progress = showsProgress();
            cancel = showsCancel();
            window().update();
            QTest::qWait(50);
            tryToChangeTheDocument();
            QTest::qWait(50);
            stillOpen = model().sourceImage() != nullptr;
            duringWrite = false;
        });
        door.write(target);
        settle();

        EXPECT_TRUE(held.ranWhileHeld);
        EXPECT_GT(held.paintsWhileHeld, 0);
        EXPECT_EQ(shown.toStdString(), door.shown);
        EXPECT_TRUE(progress);
        EXPECT_FALSE(cancel);
        EXPECT_TRUE(asked.isEmpty()) << asked.join(", ").toStdString();
        EXPECT_EQ(held.writes, 1);
        EXPECT_TRUE(stillOpen);
        EXPECT_EQ(PelluxThread::instance()->numCmdsSubmitted(), submitted);
        EXPECT_EQ(model().statusArray()->statusImageToSave(), statuses);
        EXPECT_NE(harness::contentsOf(target), untouched);
        EXPECT_EQ(files().cutoutPath(), cutoutPath);
        EXPECT_EQ(files().projectPath(), projectPath);
        EXPECT_FALSE(showsProgress());
        EXPECT_NE(statusLine().toStdString(), door.shown);
    }
}

namespace {

/// What each frame of the progress bar showed beside the words of the status line.
class BarFrames : public QObject {
public:
    explicit BarFrames(QStatusBar& statusBar)
        : statusBar_(statusBar), bar_(*statusBar.findChild<QProgressBar*>())
    {
        bar_.installEventFilter(this);
    }
    ~BarFrames() override { bar_.removeEventFilter(this); }

    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            const bool busy = bar_.minimum() == bar_.maximum();
            const std::lock_guard lock(mutex_);
            frames.push_back({statusBar_.currentMessage(), busy ? -1 : bar_.value()});
        }
        return false;
    }

    /// Called off the window's thread by a work that holds itself for at least `atLeast`: it goes on once a
    /// frame has shown a share beside `words` too, or after 10 s, so that a window that draws late still
    /// draws while the work runs.
    void holdUntilAShareIsShown(const QString& words, std::chrono::milliseconds atLeast) const
    {
        QElapsedTimer held;
        held.start();
        std::this_thread::sleep_for(atLeast);
        while (!showedAShare(words) && held.elapsed() < 10'000)
            std::this_thread::sleep_for(1ms);
    }

    struct Frame {
        QString words;
        int value; ///< -1 while the bar shows itself busy.
    };
    std::vector<Frame> frames; ///< Read once the work has ended.

private:
    bool showedAShare(const QString& words) const
    {
        const std::lock_guard lock(mutex_);
        return std::any_of(frames.begin(), frames.end(),
                           [&](const Frame& frame) { return frame.words == words && frame.value > 0; });
    }

    QStatusBar& statusBar_;
    QProgressBar& bar_;
    mutable std::mutex mutex_;
};

} // namespace

// A frame that shows the words of a read or a write shows the bar as far as it has got: once it has shown
// a share, never less, and never again busy.
TEST_F(Writing, TheBarBesideTheWordsNeverGoesBack)
{
    const BarFrames* watched = nullptr;
    const Door doors[] = {
        {"Reading",
         "",
         {},
         [&](const QString&) {
             // A read that takes a while after it has told its share, so that a frame shows it: one that
             // ends at once may be over before the window paints again.
             FileWrite::run(FileRead::loadingText("named.png"), [&](const WriteProgress& progress) {
                 progress(0.4);
                 watched->holdUntilAShareIsShown(FileRead::loadingText("named.png"), 150ms);
             });
         },
         "Loading file named.png"},
        {"Save", "disc_cutout.png", [](const QString&) { files().fileSaveAsSlot(); },
         [](const QString&) { action("Save").trigger(); }, "Saving cut-out disc_cutout.png..."},
        {"Save Project", "disc.ovpj",
         [](const QString& path) { ASSERT_TRUE(files().writeProjectFile(path)); },
         [](const QString&) { action("Save Project").trigger(); }, "Saving project disc.ovpj..."},
    };
    for (const Door& door : doors) {
        SCOPED_TRACE(door.name);
        const QString target = path(door.file);
        const bool counting = false;
        QStringList asked;
        const harness::DialogAnswerer answers = user(target, counting, asked);
        if (door.before)
            door.before(target);
        settle();

        const BarFrames bar(*window().statusBar());
        watched = &bar;
        door.write(target);
        settle();

        int shown = -1;
        int framesWithTheWords = 0;
        for (const BarFrames::Frame& frame : bar.frames) {
            if (frame.words != door.shown)
                continue;
            ++framesWithTheWords;
            EXPECT_GE(frame.value, shown) << "frame " << framesWithTheWords;
            shown = std::max(shown, frame.value);
        }
        EXPECT_GT(shown, 0) << "no frame showed how far it had got";
        EXPECT_NE(statusLine().toStdString(), door.shown);
    }
}

// Once the last row has been told, the encoder still ends its file, and the file has to reach the disk and
// take its name, which can take a second: the bar must not say that the save is done before it is.
TEST_F(Writing, AWriteThatHasToldItsLastRowIsNotShownDoneWhileItGoesOn)
{
    const QString words = "Saving cut-out named.png...";
    const BarFrames bar(*window().statusBar());
    const WriteResult result = FileWrite::writeSafely(words, path("named.png"),
                                                      [&](QFileDevice& file, const WriteProgress& progress) {
                                                          progress(1);
                                                          bar.holdUntilAShareIsShown(words, 450ms);
                                                          return file.write("rows") == 4;
                                                      });
    settle();
    ASSERT_EQ(result.outcome, WriteResult::Written);
    int shown = -1;
    for (const BarFrames::Frame& frame : bar.frames) {
        if (frame.words == words)
            shown = std::max(shown, frame.value);
    }
    EXPECT_GT(shown, 0) << "no frame showed how far the write had got";
    EXPECT_LT(shown, 100);
}

// Once the file has been read to its end, what is made of it still takes a while: the bar must not say that
// the loading is done before it is.
TEST_F(Writing, AFileReadToItsEndIsNotShownDoneWhileTheLoadingGoesOn)
{
    QFile file(path("named.png"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(QByteArray(1 << 20, 'x')), 1 << 20);
    file.close();
    ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Unbuffered));
    settle();

    const BarFrames bar(*window().statusBar());
    bool whole = false;
    ASSERT_TRUE(FileRead::run("named.png", &file, [&] {
        whole = file.readAll().size() == file.size();
        // The bar looks how far the reading has got every tenth of a second.
        bar.holdUntilAShareIsShown(FileRead::loadingText("named.png"), 450ms);
    }));
    ASSERT_TRUE(whole);
    int shown = -1;
    for (const BarFrames::Frame& frame : bar.frames) {
        if (frame.words == FileRead::loadingText("named.png"))
            shown = std::max(shown, frame.value);
    }
    EXPECT_GT(shown, 0) << "no frame showed how far the reading had got";
    EXPECT_LT(shown, 100);
}

// Whatever sends the engine a command meanwhile, it starts once the write has ended: the engine must not
// write into what is being written.
TEST_F(Writing, ACommandSubmittedDuringAWriteWaitsForIt)
{
    ASSERT_TRUE(files().writeProjectFile(path("disc.ovpj")));
    QStringList steps;
    QStringList stepsDuringWrite;
    HeldWrites held([&] {
        PelluxThread::instance()->submit(new harness::ScriptedCommand("late", &steps));
        QTest::qWait(100);
        stepsDuringWrite = steps;
    });
    action("Save Project").trigger();
    EXPECT_TRUE(held.ranWhileHeld);
    EXPECT_EQ(stepsDuringWrite, QStringList());
    settle();
    EXPECT_EQ(steps, (QStringList{"prepare late", "finish late"}));
}

// A picture that a download or a drop brings while a file is written cannot replace the document, and is
// turned away without a question: the write keeps the window's input until it ends, so nobody could answer
// one, and the write could not end before the answer.
TEST_F(Writing, APictureThatArrivesDuringAWriteIsTurnedAwayWithoutAQuestion)
{
    bool counting = false;
    QStringList asked;
    const harness::DialogAnswerer answers = user(path("disc.ovpj"), counting, asked);
    QString shown;
    HeldWrites held([&] {
        counting = true;
        FileHost::current().receiveImage(
            NamedImage(QImage(30, 20, QImage::Format_ARGB32), QUrl("https://example.com/late.png")));
        shown = statusLine();
        counting = false;
    });
    EXPECT_TRUE(files().writeProjectFile(path("disc.ovpj")));
    settle();

    EXPECT_TRUE(held.ranWhileHeld);
    EXPECT_TRUE(asked.isEmpty()) << asked.join(", ").toStdString();
    EXPECT_EQ(shown.toStdString(), "Busy - late.png was not opened. Please try again in a moment.");
    ASSERT_TRUE(model().sourceImage());
    EXPECT_EQ(model().sourceImage()->size(), harness::discPicture().size());
}

// A box that comes up on its own while a file is written, such as the warning of a pasted address that gave
// no picture, holds the write's caller until it is answered, so it takes the keys that the window does not.
TEST_F(Writing, AWarningThatComesUpDuringAWriteCanBeAnswered)
{
    bool answered = false;
    int unanswered = 0;
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        // Through the box's window, as the window system sends it.
        QTest::keyClick(box->windowHandle(), Qt::Key_Return);
        if (!box->isVisible())
            answered = true;
        else if (++unanswered == 10) // a box that takes no key would hold the test for ever
            box->done(QMessageBox::Ok);
    });
    user.start(50);
    QString title;
    HeldWrites held([&] {
        servicesStringDropped(QUrl::fromLocalFile(path("missing.png")).toString().toUtf8().constData());
        title = window().windowTitle();
    });
    EXPECT_TRUE(files().writeProjectFile(path("disc.ovpj")));
    settle();

    EXPECT_TRUE(held.ranWhileHeld);
    EXPECT_TRUE(answered);
    EXPECT_EQ(unanswered, 0);
    EXPECT_TRUE(title.contains("disc.png")) << title.toStdString();
    EXPECT_TRUE(QFileInfo(path("disc.ovpj")).isFile());
}

// The question about unsaved work is asked of the marks as the write leaves them: after a cut-out that was
// saved there is none, and after one whose folder went away meanwhile it follows the report of the failure.
TEST_F(Writing, QuitDuringAWriteWaitsForItAndThenQuits)
{
    for (const bool folderGoes : {false, true}) {
        SCOPED_TRACE(folderGoes ? "failed" : "saved");
        reopenWithTheDiscCutOut();
        const QString folder = path(folderGoes ? "gone" : "kept");
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString target = folder + "/disc_cutout.png";
        bool counting = false;
        QStringList asked;
        const harness::DialogAnswerer answers = user(target, counting, asked);
        bool openAfterQuit = false;
        HeldWrites held([&] {
            counting = true;
            action("Exit ").trigger();
            openAfterQuit = window().isVisible() && model().sourceImage();
            if (folderGoes)
                QDir(folder).removeRecursively();
        });
        EXPECT_EQ(files().fileSaveAsSlot(), !folderGoes);
        EXPECT_TRUE(held.ranWhileHeld);
        EXPECT_TRUE(openAfterQuit);
        EXPECT_EQ(files().changesSinceCutoutSaved() == 0, !folderGoes);

        QTRY_VERIFY_WITH_TIMEOUT(!OvMainWindow::instance(), 5000);
        if (folderGoes) {
            ASSERT_EQ(asked.size(), 2) << asked.join(", ").toStdString();
            EXPECT_TRUE(asked[0].startsWith("Could not save cut-out to file\n" + target))
                << asked[0].toStdString();
            EXPECT_TRUE(asked[1].startsWith("You have made unsaved changes")) << asked[1].toStdString();
        } else {
            EXPECT_TRUE(asked.isEmpty()) << asked.join(", ").toStdString();
            EXPECT_EQ(QImage(target).size(), QSize(96, 64));
        }
    }
}

// A close that came during a write waits for the doors that follow it to end as well: here the one that
// asks for a name goes on to write after its dialog has gone, and the close comes due as it goes.
TEST_F(Writing, ACloseThatWaitedForAWriteWaitsForTheNextDoorToEnd)
{
    {
        HeldWrites held([] { window().close(); });
        ASSERT_TRUE(files().writeProjectFile(path("work.ovpj")));
    }
    ASSERT_TRUE(OvMainWindow::instance());
    const harness::DialogAnswerer answers([&](QDialog& dialog) {
        auto* chooser = qobject_cast<QFileDialog*>(&dialog);
        if (!chooser)
            return dialog.reject();
        chooser->setOption(QFileDialog::DontConfirmOverwrite);
        chooser->findChild<QLineEdit*>("fileNameEdit")->setText(path("disc_cutout.png"));
        dialog.accept();
        QElapsedTimer going;
        going.start();
        while (going.elapsed() < 300)
            QCoreApplication::processEvents();
    });
    EXPECT_TRUE(files().fileSaveAsSlot());
    EXPECT_EQ(QImage(path("disc_cutout.png")).size(), QSize(96, 64));
    QTRY_VERIFY_WITH_TIMEOUT(!OvMainWindow::instance(), 5000);
}

// A name that is a link names the file that the link leads to, whether that file is there yet or not: each
// save writes that file, leaves the link as it was, and counts as made.
TEST_F(Writing, EverySaveOntoALinkWritesTheFileThatItLeadsTo)
{
    const struct {
        const char* action;
        const char* link;
        const char* leadsTo;
    } saves[] = {
        {"Save As...", "out.png", "real/made.png"},
        {"Save", "out.png", "real/made.png"},
        {"Save Project As...", "out.ovpj", "real/made.ovpj"},
        {"Save Project", "out.ovpj", "real/made.ovpj"},
    };
    ASSERT_TRUE(QDir().mkpath(path("real")));
    bool counting = true;
    QStringList asked;
    for (const auto& [name, link, leadsTo] : saves) {
        ASSERT_TRUE(QFile::link(path(leadsTo), path(link)) || QFileInfo(path(link)).isSymLink());
        for (const bool fileIsThere : {false, true}) {
            SCOPED_TRACE(std::string(name) + (fileIsThere ? ", onto a file" : ", onto no file yet"));
            QFile::remove(path(leadsTo));
            if (fileIsThere)
                harness::writeFile(path(leadsTo), untouched);
            asked.clear();
            const harness::DialogAnswerer answers = user(path(link), counting, asked);
            action(name).trigger();
            settle();

            EXPECT_TRUE(QFileInfo(path(link)).isSymLink());
            EXPECT_EQ(QFileInfo(path(link)).symLinkTarget(), path(leadsTo));
            const QByteArray written = harness::contentsOf(path(leadsTo));
            EXPECT_FALSE(written.isEmpty());
            EXPECT_NE(written, untouched);
            if (QString(link).endsWith(".png")) {
                EXPECT_EQ(QImage(path(leadsTo)).size(), QSize(96, 64));
                EXPECT_EQ(files().cutoutPath(), path(link));
            } else {
                EXPECT_EQ(files().projectPath(), path(link));
                EXPECT_EQ(files().changesSinceProjectSaved(), 0);
            }
            EXPECT_FALSE(files().hasUnsavedWork());
            // A file dialog, and the question whether to replace a file that is there.
            for (const QString& question : asked)
                EXPECT_TRUE(question.startsWith("Save") || question.contains("already exists"))
                    << question.toStdString();
        }
    }
}

namespace {

/// Saves the cut-out and the project by their keys while `failing` makes each write fail, then names good
/// files: each save, by its keys or its menu entry, must open its dialog or write at once, and no key may
/// reach the canvas as a tool's.
class FailedWrites : public Writing {
protected:
    using Failing = std::function<void(const std::function<void()>& saves)>;

    void expectEverySaveReadyAfter(const Failing& failing, const QString& badCutout,
                                   const QString& badProject,
                                   const QString& projectNotSaved = "Could not save project to file")
    {
        QString named;
        QStringList asked;
        const harness::DialogAnswerer answers([&](QDialog& dialog) {
            if (auto* chooser = qobject_cast<QFileDialog*>(&dialog)) {
                asked << chooser->windowTitle();
                chooser->setOption(QFileDialog::DontConfirmOverwrite);
                chooser->findChild<QLineEdit*>("fileNameEdit")->setText(named);
                return dialog.accept();
            }
            auto* box = qobject_cast<QMessageBox*>(&dialog);
            asked << (box ? box->text().section('\n', 0, 0) : dialog.windowTitle());
            dialog.reject();
        });
        const WkTool* tool = WkTool::currentTool();
        const auto key = [](Qt::KeyboardModifiers modifiers) {
            // As a window manager would, once the dialogs have gone.
            window().activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(&window()));
            QTest::keyClick(&canvas(), Qt::Key_S, modifiers);
            settle();
        };
        const Qt::KeyboardModifiers saveProject = Qt::ControlModifier | Qt::AltModifier;
        const Qt::KeyboardModifiers saveAs = Qt::ControlModifier | Qt::ShiftModifier;

        failing([&] {
            named = badProject;
            key(saveProject);
            named = badCutout;
            key(saveAs);
        });
        EXPECT_EQ(asked, QStringList(
                             {"Save Project", projectNotSaved, "Save As", "Could not save cut-out to file"}));
        EXPECT_FALSE(QFileInfo(badProject).isFile());
        EXPECT_FALSE(QFileInfo(badCutout).isFile());

        // Save writes where Save As wrote.
        const struct {
            const char* name;
            const char* named;
            QStringList asked;
            const char* written;
            std::function<void()> save;
        } saves[] = {
            {"Save Project", "good.ovpj", {"Save Project"}, "good.ovpj", [&] { key(saveProject); }},
            {"Save As", "good.png", {"Save As"}, "good.png", [&] { key(saveAs); }},
            {"Save Project As",
             "again.ovpj",
             {"Save Project"},
             "again.ovpj",
             [] { action("Save Project As...").trigger(); }},
            {"Save", "", {}, "good.png", [&] { key(Qt::ControlModifier); }},
        };
        for (const auto& [name, file, dialogs, written, save] : saves) {
            SCOPED_TRACE(name);
            asked.clear();
            named = path(file);
            QFile::remove(path(written));
            save();
            EXPECT_EQ(asked, dialogs);
            EXPECT_TRUE(QFileInfo(path(written)).isFile());
        }
        EXPECT_EQ(files().projectPath(), path("again.ovpj"));
        EXPECT_EQ(WkTool::currentTool(), tool) << "a key reached the canvas";
    }
};

} // namespace

TEST_F(FailedWrites, NoSpaceLeavesEverySaveReady)
{
    expectEverySaveReadyAfter(
        [](const std::function<void()>& saves) {
            const harness::FileSizeLimit fullDisk(0);
            saves();
        },
        path("full.png"), path("full.ovpj"));
}

TEST_F(FailedWrites, NoMemoryLeavesEverySaveReady)
{
    expectEverySaveReadyAfter(
        [](const std::function<void()>& saves) {
            FileWrite::setSeam([](const std::function<void()>&) { throw std::bad_alloc(); });
            saves();
            FileWrite::setSeam({});
        },
        path("starved.png"), path("starved.ovpj"));
}

TEST_F(FailedWrites, NoThreadLeavesEverySaveReady)
{
    expectEverySaveReadyAfter(
        [](const std::function<void()>& saves) {
            const ScopedThreadRefusal noThreads;
            saves();
        },
        path("threadless.png"), path("threadless.ovpj"));
}

TEST_F(FailedWrites, AFolderLeavesEverySaveReady)
{
    ASSERT_TRUE(QDir().mkpath(path("d.png")) && QDir().mkpath(path("d.ovpj")));
    expectEverySaveReadyAfter([](const std::function<void()>& saves) { saves(); }, path("d"), path("d"));
}

// Root may write where it likes, until it gives up the powers that let it.
TEST_F(FailedWrites, AReadOnlyPlaceLeavesEverySaveReady)
{
    ASSERT_TRUE(QDir().mkpath(path("locked")));
    ASSERT_TRUE(QFile::setPermissions(path("locked"), QFile::ReadOwner | QFile::ExeOwner));
    EXPECT_TRUE(harness::passesWithoutOverridingPermissions([&] {
        expectEverySaveReadyAfter([](const std::function<void()>& saves) { saves(); }, path("locked/c.png"),
                                  path("locked/p.ovpj"), "Could not open file ");
    }));
}
