#include "app/harness/Files.h"
#include "app/harness/ScriptedCommand.h"
#include "app/window/WindowFixture.h"
#include "files/FileHost.h"
#include "image/NamedImage.h"
#include "support/FileTypes.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QUrl>

#include <atomic>
#include <chrono>

namespace {

using namespace std::chrono_literals;

/// What no save writes: a file that still holds it was not touched.
const QByteArray untouched = "left as it was";

/// Set on the window's thread once the wait's box has come up, for a job that is to outlast it.
std::atomic<bool> boxCame = false;

/// A job that runs until the wait's box has come up, and at least `length`.
harness::LongJob* jobOutlastingTheBox(std::chrono::milliseconds length)
{
    boxCame = false;
    return new harness::LongJob(length, [] { return boxCame.load(); });
}

class SavingWhileBusy : public WindowFixture {
protected:
    SavingWhileBusy()
    {
        start();
        open();
        maskDisc();
        choose("Create Cut-Out");
        cutoutAskedAt = PelluxThread::instance()->numCmdsSubmitted();
    }

    static FileHandler& files() { return *window().fileHandler(); }

    /// What the status line says as a download of a small picture ends now.
    static QString shownAsAPictureArrives()
    {
        FileHost::current().receiveImage(
            NamedImage(QImage(30, 20, QImage::Format_ARGB32), QUrl("https://example.com/late.png")));
        return window().statusBar()->currentMessage();
    }

    /// That picture came, was turned away in words with no question asked, and the document stayed.
    static void expectTurnedAway(bool arrived, const QStringList& asked, const QString& shown)
    {
        EXPECT_TRUE(arrived);
        EXPECT_TRUE(asked.isEmpty()) << asked.join(", ").toStdString();
        EXPECT_EQ(shown.toStdString(), "Busy - late.png was not opened. Please try again in a moment.");
        ASSERT_TRUE(model().sourceImage());
        EXPECT_EQ(model().sourceImage()->size(), harness::discPicture().size());
    }

    /// A saved cut-out holds the masks of then, before the jobs that its saves wait for.
    int changesSinceCutout() const
    {
        return int(PelluxThread::instance()->numCmdsSubmitted() - cutoutAskedAt);
    }

    /// What counts as saved, and where.
    struct Marks {
        int cutoutChanges;
        int projectChanges;
        QString cutoutPath;
        QString projectPath;
        QStringList recentProjects;
        bool operator==(const Marks&) const = default;
    };

    static Marks marks()
    {
        return {files().changesSinceCutoutSaved(), files().changesSinceProjectSaved(), files().cutoutPath(),
                files().projectPath(), files().recentProjects()};
    }

    /// What the screen showed as the write began, after a wait that the user left alone.
    struct AtTheWrite {
        bool boxIsShown = true;
        bool windowIsDrawnAgain = false;
        bool isBusy = false;
    };

    /// Notes when the box hides, and whether the window is drawn after that.
    class BoxWatch : public QObject {
    public:
        explicit BoxWatch(QDialog& box) : box_(&box)
        {
            box.installEventFilter(this);
            qApp->installEventFilter(this);
        }

        bool eventFilter(QObject* target, QEvent* event) override
        {
            if (target == box_ && event->type() == QEvent::Hide)
                boxHidden_ = true;
            auto* widget = qobject_cast<QWidget*>(target);
            if (boxHidden_ && event->type() == QEvent::Paint && widget && widget->window() == &window())
                drawnSince_ = true;
            return false;
        }

        AtTheWrite now() const
        {
            const QCursor* cursor = QGuiApplication::overrideCursor();
            return {box_ && box_->isVisible(), drawnSince_, cursor && cursor->shape() == Qt::WaitCursor};
        }

    private:
        QPointer<QWidget> box_;
        bool boxHidden_ = false;
        bool drawnSince_ = false;
    };

    /// Triggers `text` while the queue runs a job. The user names `target` in a file dialog, and cancels the
    /// wait's box when `cancel`. Answers whether the box was seen; `atTheWrite` tells what the screen showed
    /// as the write began.
    static bool saveWhileBusy(const QString& text, const QString& target, bool cancel,
                              AtTheWrite* atTheWrite = nullptr)
    {
        std::unique_ptr<BoxWatch> watch;
        const QMetaObject::Connection writing =
            QObject::connect(window().statusBar(), &QStatusBar::messageChanged, [&](const QString& message) {
                if (message.startsWith("Saving") && watch && atTheWrite)
                    *atTheWrite = watch->now();
            });
        bool sawBox = false;
        const harness::DialogAnswerer user([&](QDialog& dialog) {
            if (auto* chooser = qobject_cast<QFileDialog*>(&dialog)) {
                chooser->setOption(QFileDialog::DontConfirmOverwrite);
                chooser->findChild<QLineEdit*>("fileNameEdit")->setText(target);
                dialog.accept();
                return;
            }
            ASSERT_EQ(dialog.objectName(), "engineWait");
            sawBox = true;
            boxCame = true;
            if (cancel)
                dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
            else
                watch = std::make_unique<BoxWatch>(dialog);
        });
        action(text).trigger();
        QObject::disconnect(writing);
        return sawBox;
    }

    unsigned cutoutAskedAt = 0;
};

struct Save {
    const char* action;
    const char* file;
    /// Saves once without a job, so that `action` has a path to reuse.
    std::function<void(const QString& path)> before;
};

} // namespace

TEST_F(SavingWhileBusy, CancelWritesNothingAndAJobThatEndsLetsTheSaveGoAhead)
{
    const auto savedAs = [](const QString& path) { ASSERT_FALSE(saveWhileBusy("Save As...", path, false)); };
    const Save saves[] = {
        {"Save", "disc_cutout.png", savedAs},
        {"Save As...", "other_cutout.png", {}},
        {"Save Project", "disc.ovpj",
         [](const QString& path) { ASSERT_TRUE(files().writeProjectFile(path)); }},
        {"Save Project As...", "other.ovpj", {}},
    };
    for (const Save& save : saves) {
        SCOPED_TRACE(save.action);
        const QString target = path(save.file);
        if (save.before)
            save.before(target);
        harness::writeFile(target, untouched);

        auto* job = jobOutlastingTheBox(3s);
        const auto cancelled = job->cancelled;
        PelluxThread::instance()->submit(job);
        const Marks before = marks();
        ASSERT_TRUE(saveWhileBusy(save.action, target, true));
        EXPECT_EQ(harness::contentsOf(target), untouched);
        EXPECT_EQ(marks(), before);
        settle();
        EXPECT_TRUE(*cancelled);
        EXPECT_TRUE(window().isEnabled());
        EXPECT_FALSE(QApplication::activeModalWidget());

        // Long enough for the box, which the user leaves alone.
        PelluxThread::instance()->submit(jobOutlastingTheBox(1500ms));
        AtTheWrite atTheWrite;
        EXPECT_TRUE(saveWhileBusy(save.action, target, false, &atTheWrite));
        // Nothing is drawn while the window's thread writes: the box has to be gone from the screen first.
        EXPECT_FALSE(atTheWrite.boxIsShown);
        EXPECT_TRUE(atTheWrite.windowIsDrawnAgain);
        EXPECT_TRUE(atTheWrite.isBusy);
        EXPECT_NE(harness::contentsOf(target), untouched);
        const bool isProject = QFileInfo(target).suffix() == projectFileType().extension;
        EXPECT_EQ(isProject ? files().projectPath() : files().cutoutPath(), target);
        EXPECT_EQ(isProject ? files().changesSinceProjectSaved() : files().changesSinceCutoutSaved(),
                  isProject ? 0 : changesSinceCutout());
        if (!isProject) {
            EXPECT_EQ(QImage(target).size(), QSize(96, 64));
        }
    }
}

// A picture that a download or a drop brings while a save waits for the engine is turned away at once: the
// document cannot be replaced until the save is over, so a question about unsaved work would be asked for
// nothing, and its "lost" untrue.
TEST_F(SavingWhileBusy, APictureThatArrivesMeanwhileIsTurnedAwayWithoutAQuestion)
{
    const QString target = path("disc.ovpj");
    ASSERT_TRUE(files().writeProjectFile(target));
    harness::writeFile(target, untouched);
    PelluxThread::instance()->submit(jobOutlastingTheBox(1500ms));
    QStringList asked;
    QString shown;
    bool arrived = false;
    const harness::DialogAnswerer user([&](QDialog& dialog) {
        if (auto* box = qobject_cast<QMessageBox*>(&dialog)) {
            asked.append(box->text());
            if (box->button(QMessageBox::Discard))
                return box->button(QMessageBox::Discard)->click();
            return dialog.reject();
        }
        if (dialog.objectName() != "engineWait" || std::exchange(arrived, true))
            return;
        boxCame = true;
        // From the wait's own loop, as a download's end comes, where a question would be answered.
        QTimer::singleShot(0, &dialog, [&] { shown = shownAsAPictureArrives(); });
    });
    action("Save Project").trigger();
    settle();

    expectTurnedAway(arrived, asked, shown);
    EXPECT_NE(harness::contentsOf(target), untouched);
    EXPECT_EQ(files().changesSinceProjectSaved(), 0);
}

// While another action waits for the user's answer, in its file dialog or its question, a picture that a
// download brings is turned away: a question about unsaved work on top would let the picture replace the
// document that the action goes on with once answered, so that it saved or reverted the new one.
TEST_F(SavingWhileBusy, APictureThatArrivesWhileAnotherActionAsksIsTurnedAway)
{
    const QString target = path("disc_cutout.png");
    const struct {
        const char* name;
        std::function<void()> act;
    } doors[] = {
        {"Save As", [] { files().fileSaveAsSlot(); }},
        {"a change of Workspace Resolution", [] { model().setResolution(2); }},
    };
    for (const auto& door : doors) {
        SCOPED_TRACE(door.name);
        QStringList asked;
        QString shown;
        const QDialog* asking = nullptr;
        bool arrived = false;
        const harness::DialogAnswerer user([&](QDialog& dialog) {
            auto* box = qobject_cast<QMessageBox*>(&dialog);
            if (!asking) {
                asking = &dialog;
                // From the dialog's own loop, as a download's end comes.
                QTimer::singleShot(0, &dialog, [&] {
                    window().statusBar()->clearMessage();
                    shown = shownAsAPictureArrives();
                    arrived = true;
                });
                return;
            }
            if (&dialog == asking && !arrived)
                return;
            if (&dialog != asking)
                asked.append(box ? box->text() : dialog.windowTitle());
            harness::answerAsOneWhoSavesTo(dialog, target);
        });
        door.act();
        settle();

        expectTurnedAway(arrived, asked, shown);
    }
    EXPECT_EQ(QImage(target).size(), harness::discPicture().size());
    EXPECT_EQ(model().resolution(), 2);
}

// A close that the program is sent while a save waits for the engine, from code or from a session that
// ends, waits for the save as the window manager's does: the work is saved, nothing asks about losing it,
// and no failure is told of a save that was never tried.
TEST_F(SavingWhileBusy, ACloseSentWhileASaveWaitsForTheEngineWaitsForTheSave)
{
    enum class Way { Close, Event };
    const struct {
        const char* name;
        const char* action;
        const char* file;
        Way way;
        bool afterTheBox;
    } cases[] = {
        {"Save Project, close() at once", "Save Project", "disc.ovpj", Way::Close, false},
        {"Save, a close event at once", "Save", "disc_cutout.png", Way::Event, false},
        {"Save Project, a close event over the box", "Save Project", "disc.ovpj", Way::Event, true},
        {"Save, close() over the box", "Save", "disc_cutout.png", Way::Close, true},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        reopenWithTheDiscCutOut();
        const QString target = path(test.file);
        // Once, so that the save has a path to write to.
        const bool isProject = QFileInfo(target).suffix() == projectFileType().extension;
        if (isProject) {
            ASSERT_TRUE(files().writeProjectFile(target));
        } else {
            ASSERT_FALSE(saveWhileBusy("Save As...", target, false));
        }
        harness::writeFile(target, untouched);
        // A mark and its cut-out, so that the save has work to keep and leaves none unsaved.
        drag({48, 8}, {48, 20});
        choose("Create Cut-Out");

        const auto sendClose = [way = test.way] {
            if (way == Way::Close) {
                window().close();
                return;
            }
            QCloseEvent event;
            QCoreApplication::sendEvent(&window(), &event);
        };
        QStringList asked;
        const harness::DialogAnswerer user([&](QDialog& dialog) {
            if (dialog.objectName() == "engineWait") {
                boxCame = true;
                if (test.afterTheBox)
                    QTimer::singleShot(0, &dialog, sendClose);
                return;
            }
            auto* box = qobject_cast<QMessageBox*>(&dialog);
            const bool written = harness::contentsOf(target) != untouched;
            asked.append((written ? "after the save: " : "before the save: ") +
                         (box ? box->text().section('\n', 0, 0) : dialog.windowTitle()));
            harness::answerAsOneWhoSavesTo(dialog, target);
        });
        PelluxThread::instance()->submit(test.afterTheBox ? jobOutlastingTheBox(100ms)
                                                          : new harness::LongJob(300ms));
        if (!test.afterTheBox)
            QTimer::singleShot(100ms, &window(), sendClose);
        // From the window's own event loop, as a menu's entry is chosen, for whatever that loop may do next.
        QEventLoop running;
        QObject::connect(&window(), &QObject::destroyed, &running, &QEventLoop::quit);
        QTimer::singleShot(0, &running, [&] { action(test.action).trigger(); });
        QTimer::singleShot(5s, &running, &QEventLoop::quit);
        running.exec();

        EXPECT_FALSE(OvMainWindow::instance());
        // The job that the save waited for counts as a change, which a saved project holds and a saved
        // cut-out does not.
        const QStringList questions =
            isProject ? QStringList()
                      : QStringList{"after the save: You have made unsaved changes that will be lost."};
        EXPECT_EQ(asked, questions) << asked.join(", ").toStdString();
        EXPECT_NE(harness::contentsOf(target), untouched);
    }
}
