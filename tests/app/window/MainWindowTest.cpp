/*
 * Drives the main window as a user would, by menu entries, keys and mouse strokes, and compares
 * what it shows, asks and keeps with what is expected. start() puts up a window, open() gives it a
 * picture, and maskDisc() puts work on it that can be lost. Commands run on the engine's thread,
 * so settle() or a timed wait stands between handing over work and checking it, unless a test
 * wants the engine to be still behind. A DialogAnswerer answers and records the dialogs that come
 * up during its lifetime, so the place where it is declared decides which boxes a test counts.
 */
#include "app/harness/Processes.h"
#include "app/harness/ScriptedCommand.h"
#include "app/panels/Controls.h"
#include "app/window/Hands.h"
#include "app/window/WindowFixture.h"
#include "common/FailingAllocations.h"

#include "document/DocumentHost.h"
#include "document/PolyRegion.h"
#include "document/commands/PxCmdGenerateMask.h"
#include "files/FileHost.h"
#include "panels/ImageBlendingWindow.h"
#include "panels/RegionalProperties.h"
#include "panels/TipWindow.h"
#include "panels/colour/ColourWorkspace.h"
#include "support/HelpLinks.h"
#include "support/ProductStrings.h"
#include "support/ThreadStart.h"
#include "tools/BrushingTool.h"
#include "tools/NoTool.h"
#include "tools/WkTool.h"
#include "widgets/ToolPalette.h"
#include "window/WorkspaceSettingsDialog.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressBar>
#include <QScreen>
#include <QSet>
#include <QSettings>
#include <QSpinBox>
#include <QStatusBar>

#include <optional>
#include <utility>

namespace {

using MainWindow = WindowFixture;

// Searches the window's children at any depth, so submenus such as Recent Files are found by their
// own title. The mnemonic marks are taken out before comparing: "Recent &Files" answers to "Recent
// Files". A missing title throws, which fails the test instead of returning a reference to
// nothing.
QMenu& menu(const QString& title)
{
    for (QMenu* candidate : OvMainWindow::instance()->findChildren<QMenu*>()) {
        if (candidate->title().remove('&') == title)
            return *candidate;
    }
    throw std::invalid_argument("No menu " + title.toStdString());
}

// Joins the entries with '|' and writes a separator as '-'. The texts keep their '&' and their
// spaces, so a comparison also notices a moved mnemonic.
std::string entriesOf(const QString& title)
{
    QStringList texts;
    for (const QAction* entry : menu(title).actions())
        texts << (entry->isSeparator() ? "-" : entry->text());
    return texts.join('|').toStdString();
}

// Dereferences the current tool without a check. A window without a chosen tool still has one,
// named "No Tool", so the name can be read right after start().
std::string currentTool()
{
    return WkTool::currentTool()->name().toStdString();
}

/// Has the user press keys while it is being left, when no tool is current.
class ToolLeftUnderKeys : public WkTool {
public:
    ToolLeftUnderKeys() : WkTool({"Left Under Keys", "Left Under Keys"}, {}) {}

    bool isAllowed() const override { return true; }
    ViewTabs allowedViewTabs() const override { return AllViewTabs; }

    // Counts the keys sent, so that a test can tell that the switch really passed through
    // uninstall().
    int keysDuringSwitch = 0;

protected:
    void uninstall(WkTool* next) override
    {
        // The base class must go first: the keys are meant to arrive after this tool has been left
        // and before the next one is in place.
        WkTool::uninstall(next);
        for (const Qt::Key key : {Qt::Key_Escape, Qt::Key_Alt, Qt::Key_Space}) {
            QTest::keyPress(OvMainWindow::instance(), key);
            QTest::keyRelease(OvMainWindow::instance(), key);
            ++keysDuringSwitch;
        }
    }
};

TEST_F(MainWindow, StartsEmptyWithItsMenusAndNoKeyTakenTwice)
{
    start();
    EXPECT_EQ(window().windowTitle(), "Orvale 3");
    EXPECT_EQ(currentTool(), "No Tool");
    EXPECT_EQ(entriesOf("File"),
              "&Open...|&Close|&Save|Save &As...|&Revert Mask|Re&vert All|-|&Load Project...|"
              "Save &Project|Sa&ve Project As...|Rever&t Project|-|Recent &Files|"
              "Recent Pro&jects|-|E&xit ");
    EXPECT_EQ(entriesOf("Window"),
              "Tip|Navigator|Edge Finding|Edge Blending|-|Options|Color Workspace|Patch Properties|Tools");
    EXPECT_EQ(entriesOf("Help"), " &Help|&Tutorials|Enable &Plug-ins ...|-|&About Orvale 3 ...");
    // The count also keeps the loop below from passing on an empty menu.
    EXPECT_EQ(menu("Brush").actions().size(), 12);
    for (const QAction* brush : menu("Brush").actions())
        EXPECT_FALSE(brush->isEnabled());

    // Two actions of one window that share a shortcut make it ambiguous, and Qt then triggers
    // neither of them. The set takes in all the shortcuts of an action, not just its first, and
    // the failure names the key.
    QSet<QKeySequence> taken;
    for (const QAction* each : window().actions()) {
        for (const QKeySequence& key : each->shortcuts()) {
            EXPECT_FALSE(taken.contains(key)) << key.toString().toStdString();
            taken << key;
        }
    }
}

// The tests' platform has no program that opens addresses, as a desktop without a browser has none.
TEST_F(MainWindow, HelpThatNoProgramOpensShowsItsAddress)
{
    start();
    const harness::DialogAnswerer user;
    Hands().type(Qt::Key_F1);
    // The space belongs to the text of the entry, " &Help", and tells it apart from the menu's
    // title.
    choose(" Help");
    ASSERT_EQ(user.boxes().size(), 2) << "the menu entry and F1";
    for (const auto& box : user.boxes())
        EXPECT_TRUE(box.text.contains(QUrl(helpRoot() + '/' + HelpPage::Contents).toLocalFile()))
            << box.text.toStdString();
}

// Memory that runs out as the first picture opens leaves no work to save.
TEST_F(MainWindow, AnInternalErrorAdvisesSavingAProjectOnlyWhereThereIsWork)
{
    start();
    const harness::DialogAnswerer user;
    // Reported directly, without using up memory. No picture is open yet, so this box must lack
    // the advice that the second report, made after open(), has to carry.
    FileHost::current().reportMemoryShortage("Loading file big.png", "Out of memory");
    open(harness::discPicture(), "disc.png");
    FileHost::current().reportMemoryShortage("Creating Cut-Out...", "Out of memory");
    ASSERT_EQ(user.boxes().size(), 2);
    EXPECT_TRUE(user.boxes()[0].text.contains("big.png"));
    EXPECT_FALSE(user.boxes()[0].text.contains("Project File"));
    EXPECT_TRUE(user.boxes()[1].text.contains("Save your work in a<br/>Project File"));
}

// A file dialog that finds no room says so, and a project that has no name yet would need one to be saved:
// the box advises saving the project only where saving it asks for no name.
TEST_F(MainWindow, ADialogShortOfRoomAdvisesSavingAProjectOnlyWhereThatAsksForNoName)
{
    // The engine has its own thread, and a child that is merely forked would have only the calling
    // thread. In this style the child starts the test program afresh and runs the test up to its
    // EXPECT_EXIT.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const harness::OneArenaInFreshChildren oneArena;
    for (const bool named : {false, true}) {
        SCOPED_TRACE(named ? "a project with a name" : "no project yet");
        // Runs in the child process, so its findings reach the parent only as one line on stderr
        // and an exit code. An ASSERT that fails in here just returns from the lambda; the child
        // then has not exited by itself, and EXPECT_EXIT reports that as a failure.
        const auto saveUnder = [&] {
            start();
            open();
            if (named) {
                ASSERT_TRUE(window().fileHandler()->writeProjectFile(path("work.ovpj")));
            }
            const harness::DialogAnswerer user;
            ASSERT_TRUE(keepToolkitThreads());
            // Room for the box, not for a file dialog beside it.
            harness::capAddressSpace(rlim_t(5) << 19);
            // Only the action runs under the cap. It is lifted at once, because collecting and
            // printing the texts needs memory again.
            action("Save As...").trigger();
            harness::liftAddressSpaceCap();
            const QStringList found = [&] {
                QStringList texts;
                for (const auto& box : user.boxes())
                    texts.append(box.text);
                return texts;
            }();
            // Exactly one box may have come up, naming both the shortage and the operation.
            // Otherwise the texts of all boxes are printed, which match neither pattern and so
            // show up in the parent's failure message.
            const bool told = found.size() == 1 && found[0].contains("Out of memory") &&
                              found[0].contains("Saving the cut-out");
            std::fprintf(stderr, "%s\n",
                         !told                               ? qPrintable(found.join(" | "))
                         : found[0].contains("Project File") ? "advised"
                                                             : "not advised");
            // Leaves without running destructors or exit handlers, so that taking down the window
            // can neither add to stderr nor change the exit code. Nothing is lost by it, as stderr
            // is not buffered.
            std::_Exit(0);
        };
        // The anchors matter: "advised" alone would also be found in "not advised".
        EXPECT_EXIT(saveUnder(), testing::ExitedWithCode(0), named ? "^advised\n$" : "^not advised\n$");
    }
}

/// Renders the cut-out on an engine thread that has no memory left.
struct StarvedCutout : PxCmdGenerateMask {
    StarvedCutout() : PxCmdGenerateMask(WkModel::theModel()) {}

    void execute() override
    {
        // Lasts just as long as this call, so the shortage strikes the thread that executes the
        // command, and later commands find memory again.
        const StarvedThread noMemory;
        PxCmdGenerateMask::execute();
    }
};

// Memory that runs out is no fault of the program, and the boxes say what ran out; a fault is still told as
// an internal error. A cut-out that runs short keeps the engine, and says so without the advice to exit; the
// engine ends where it could not leave its session as it was.
TEST_F(MainWindow, LackOfMemoryIsToldAsSuchAndOnlyAFaultAsAnInternalError)
{
    // The common beginning of the boxes for a failed load and for a stopped engine. The cut-out
    // that runs short is told in a plain sentence instead.
    const QString shortage = "<p><center>Out of memory</center></p><p>while performing the operation:</p>";
    start();
    {
        const harness::DialogAnswerer user;
        const harness::OversizedPicture huge("huge.png");
        EXPECT_FALSE(window().fileHandler()->loadCopyOf(huge.image));
        open();
        maskDisc();
        PelluxThread::instance()->submit(new StarvedCutout);
        settle();
        // The box is shown by the window's thread after the engine has reported, so the test waits
        // for the count. The boxes come in a fixed order: 0 the picture that is too large, 1 the
        // starved cut-out, 2 the fatal shortage, 3 the refusal that follows it.
        ASSERT_TRUE(QTest::qWaitFor([&] { return user.boxes().size() == 2; }));
        ASSERT_FALSE(PelluxThread::instance()->isLibraryDead());
        auto* fatal = new harness::ScriptedCommand("Undoing...");
        // Set before submit(), since the engine's thread may take up the command at once.
        fatal->result = PxFatalOutOfMemory;
        PelluxThread::instance()->submit(fatal);
        settle();
        ASSERT_TRUE(PelluxThread::instance()->isLibraryDead());
        // The engine is dead by now, so the action does no work and only brings up the refusal,
        // the fourth box.
        action("Create Cut-Out").trigger();
        ASSERT_TRUE(QTest::qWaitFor([&] { return user.boxes().size() == 4; }));
        for (const auto& box : user.boxes()) {
            EXPECT_EQ(box.title, ProductStrings::displayName);
            EXPECT_FALSE(box.text.contains("internal error")) << box.text.toStdString();
        }
        EXPECT_EQ(user.boxes()[0].text, shortage + "<p><center>Loading file huge.png</center></p>");
        EXPECT_EQ(user.boxes()[1].text, "Out of memory while performing the operation: Creating Cut-out...");
        EXPECT_TRUE(user.boxes()[2].text.startsWith(shortage + "<p><center>Undoing...</center></p>"));
        EXPECT_TRUE(user.boxes()[2].text.contains("Save your work in a<br/>Project File"));
        EXPECT_TRUE(
            user.boxes()[3].text.startsWith("<p>Orvale cannot do this after running out of memory.</p>"))
            << user.boxes()[3].text.toStdString();
    }

    // A stopped engine refuses further work, so the part about a fault needs a new start. The
    // answerer of the first part ended with its block, and the next one counts from zero.
    quit();
    start();
    open();
    maskDisc();
    const harness::DialogAnswerer user;
    auto* fault = new harness::ScriptedCommand("Cleaning...");
    fault->result = PxFaulted;
    PelluxThread::instance()->submit(fault);
    settle();
    action("Create Cut-Out").trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return user.boxes().size() == 2; }));
    for (const auto& box : user.boxes())
        EXPECT_EQ(box.title, "Internal Error");
    EXPECT_TRUE(user.boxes()[0].text.contains("has detected an internal error"));
    EXPECT_TRUE(user.boxes()[1].text.startsWith("<p>Orvale cannot do this after an internal error.</p>"));
}

// Once the engine has stopped, the status bar tells of no work going on and offers no Cancel, also while the
// box that says why is up.
TEST_F(MainWindow, TheStatusBarShowsNoWorkWhileTheBoxOfAStoppedEngineIsUp)
{
    start();
    open();
    maskDisc();
    auto* bar = window().statusBar()->findChild<QProgressBar*>();
    ASSERT_TRUE(bar);
    QAction& cancel = action("Cancel");
    // Holds whether the progress bar was visible and whether Cancel was enabled when the first box
    // came up. It stays empty until then, which the wait below relies on, and later boxes do not
    // overwrite it.
    std::optional<std::pair<bool, bool>> shownUnderBox;
    // Looks at the window before accept(), while the box is still up. A check after the box has
    // closed would miss a bar that goes away only then.
    const harness::DialogAnswerer user([&](QDialog& box) {
        if (!shownUnderBox)
            shownUnderBox = {bar->isVisibleTo(&window()), cancel.isEnabled()};
        box.accept();
    });
    PelluxThread::instance()->submit(new StarvedCutout);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownUnderBox.has_value(); }));
    EXPECT_FALSE(shownUnderBox->first) << "progress bar";
    EXPECT_FALSE(shownUnderBox->second) << "Cancel";
    settle();
    EXPECT_FALSE(bar->isVisibleTo(&window()));
    EXPECT_FALSE(cancel.isEnabled());
}

TEST_F(MainWindow, ActionsFollowTheDocument)
{
    start();
    // The ampersand is there on purpose. The title shows it as it is, while the menu must double
    // it, since a single one would be taken as a mnemonic and vanish.
    open(harness::discPicture(), "R&D.png");
    EXPECT_TRUE(window().windowTitle().startsWith("Orvale 3: R&D.png (96 x 64) @ "));
    EXPECT_TRUE(entriesOf("Recent Files").ends_with("/R&&D.png"));
    EXPECT_FALSE(action("Create Cut-Out").isEnabled());
    EXPECT_FALSE(action("Undo").isEnabled());

    maskDisc();
    choose("Create Cut-Out");
    EXPECT_EQ(window().imageView()->currentViewTab(), ViewTab::Cutout);
    // A corner outside the disc, hence transparent in the cut-out. The point (48, 32) used below
    // is the middle of the 96 x 64 picture and lies inside the disc.
    EXPECT_EQ(qAlpha(model().cutoutImage()->pixel(4, 4)), 0);

    choose("Workspace");
    choose("Undo");
    EXPECT_EQ(model().statusAt({48, 32}), PxStUnassigned);
    choose("Redo");
    EXPECT_EQ(model().statusAt({48, 32}), PxStForeground);

    // Redo has brought the mask back, so Close has work to ask about; Discard lets it go on.
    const harness::DialogAnswerer user(QMessageBox::Discard);
    choose("Close");
    EXPECT_EQ(window().windowTitle(), "Orvale 3");
    EXPECT_FALSE(action("Undo").isEnabled());
    EXPECT_FALSE(action("Save").isEnabled());
}

// The recent lists that another window has changed since, as the settings have taken them in, are those
// that the File menu shows as it opens: the other's entries, and a list that was empty here.
TEST_F(MainWindow, TheFileMenuShowsTheRecentListsAsTheSettingsHoldThemAsItOpens)
{
    start();
    open();
    const QString mine = QFileInfo(path("disc.png")).canonicalFilePath();
    ASSERT_EQ(entriesOf("Recent Files"), mine.toStdString());
    EXPECT_FALSE(menu("Recent Projects").isEnabled());

    // Written straight to the settings, past the window, as another window would do it. The menus
    // may still hold the old lists until File opens.
    QSettings().setValue("FileHandling/RecentFiles", QStringList{"/theirs.png", mine});
    QSettings().setValue("FileHandling/RecentProjects", QStringList{"/theirs.ovpj"});
    QMenu& file = menu("File");
    // Opens the menu as a click on the menu bar does, which gives the window the occasion to take
    // in the lists.
    window().menuBar()->setActiveAction(file.menuAction());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&file));
    EXPECT_EQ(entriesOf("Recent Files"), "/theirs.png|" + mine.toStdString());
    EXPECT_TRUE(menu("Recent Projects").isEnabled());
    EXPECT_EQ(entriesOf("Recent Projects"), "/theirs.ovpj");
    file.close();
}

TEST_F(MainWindow, PasteOpensTheFileThatTheClipboardNames)
{
    start();
    // The name has a space and a '#'. Read as a web address it would end at "a b", with "1.png" as
    // the fragment, so Paste has to take the text as a path.
    ASSERT_TRUE(harness::discPicture().save(path("a b#1.png")));
    QGuiApplication::clipboard()->setText(path("a b#1.png"));
    choose("Paste");
    EXPECT_EQ(model().imageRect(), QRectF(0, 0, 96, 64));
}

TEST_F(MainWindow, AsksBeforeUnsavedWorkIsLost)
{
    start();
    open();
    const harness::DialogAnswerer user(QMessageBox::Cancel);
    // With Cancel as the answer to any question, true means that nothing was asked. The count of
    // one box further down confirms it.
    EXPECT_TRUE(window().okToLoseWork());

    maskDisc();
    EXPECT_FALSE(window().close());
    EXPECT_EQ(model().statusAt({48, 32}), PxStForeground);
    EXPECT_EQ(user.boxes().size(), 1);

    ASSERT_TRUE(window().fileHandler()->writeProjectFile(path("disc.ovpj")));
    EXPECT_TRUE(window().okToLoseWork());
}

TEST_F(MainWindow, WorkThatTheEngineHasNotSeenYetIsUnsavedToo)
{
    start();
    open();
    const harness::DialogAnswerer user(QMessageBox::Cancel);
    choose("Keep Exact Brush");
    // No settle() follows, so the stroke may still be on its way to the engine when the window is
    // asked about unsaved work.
    QTest::mouseClick(&canvas(), Qt::LeftButton, {}, onCanvas({48, 32}));
    EXPECT_FALSE(window().okToLoseWork());

    choose("Forced Edge Tool");
    // A drag from a point to itself is a plain click. The two clicks and the double click draw an
    // edge from (10, 10) to (10, 50).
    drag({10, 10}, {10, 10});
    drag({10, 50}, {10, 50});
    QTest::mouseDClick(&canvas(), Qt::LeftButton, {}, onCanvas({10, 50}));
    choose("Select Tool");
    // Saves the stroke and the edge, so that only the moved end, from (10, 50) to (20, 50), can
    // make the last check fail to find everything saved.
    ASSERT_TRUE(window().fileHandler()->writeProjectFile(path("disc.ovpj")));
    canvas().repaint(); // Drawing gives a shape its reach for picking.
    drag({10, 50}, {20, 50});
    EXPECT_FALSE(window().okToLoseWork());
}

TEST_F(MainWindow, ChangedBlendingIsUnsavedWork)
{
    start();
    open();
    choose("Rectangle Patch");
    drag({40, 20}, {80, 50});
    ASSERT_NE(model().activeRegion(), nullptr);
    ASSERT_TRUE(window().fileHandler()->writeProjectFile(path("disc.ovpj")));
    const harness::DialogAnswerer user(QMessageBox::Cancel);
    EXPECT_TRUE(window().okToLoseWork());
    EXPECT_TRUE(user.boxes().isEmpty());

    const auto& patchPanel = *window().findChild<RegionalProperties*>();
    controls::sliderIn(patchPanel, "Intelligent Blending").setValue(2);
    EXPECT_FALSE(window().close());
    ASSERT_EQ(user.boxes().size(), 1);

    // Also where nothing else has been done to the picture.
    open();
    // Shows that no command has changed the picture, so the question that follows can come only
    // from the blending chosen in the combo box. End picks its last entry.
    ASSERT_TRUE(model().isPristine());
    QTest::keyClick(&controls::first<QComboBox>(*window().findChild<ImageBlendingWindow*>()), Qt::Key_End);
    EXPECT_FALSE(window().close());
    EXPECT_EQ(user.boxes().size(), 2);
}

/// A picture on its own has its work in the saved cut-out. Once the document belongs to a project, whether
/// opened from it or saved as it, only saving the project saves its work.
TEST_F(MainWindow, ASavedCutoutSavesTheWorkOnlyOfAPictureThatBelongsToNoProject)
{
    start();
    open();
    FileHandler& files = *window().fileHandler();
    // Leaves a picture whose cut-out is saved and up to date. It goes back to the workspace first,
    // since an earlier run ends on the cut-out, and it settles after the stroke so that the
    // cut-out contains it. An ASSERT that fails in here ends the lambda only, not the test.
    const auto paintCutOutAndSave = [&] {
        choose("Workspace");
        choose("Keep Exact Brush");
        QTest::mouseClick(&canvas(), Qt::LeftButton, {}, onCanvas({40, 30}));
        settle();
        choose("Create Cut-Out");
        const harness::DialogAnswerer saver([&](QDialog& dialog) {
            auto& chooser = static_cast<QFileDialog&>(dialog);
            // The second and third runs save over the file of the first, and the question about
            // that would be one more dialog. The cast above is unchecked, so saving must bring up
            // nothing but the file chooser.
            chooser.setOption(QFileDialog::DontConfirmOverwrite);
            chooser.findChild<QLineEdit*>("fileNameEdit")->setText(path("disc_cutout.png"));
            dialog.accept();
        });
        ASSERT_TRUE(files.fileSaveSlot());
        ASSERT_EQ(files.changesSinceCutoutSaved(), 0);
    };

    maskDisc();
    choose("Rectangle Patch");
    drag({40, 20}, {80, 50});
    paintCutOutAndSave();
    {
        const harness::DialogAnswerer user(QMessageBox::Cancel);
        EXPECT_TRUE(window().okToLoseWork());
        EXPECT_TRUE(user.boxes().isEmpty());
    }

    ASSERT_TRUE(files.writeProjectFile(path("disc.ovpj")));
    // The order counts: the first round works on the document just saved as a project, the second
    // loads that file and thereby drops the first round's unsaved stroke.
    for (const char* belonging : {"saved as a project", "opened from it"}) {
        SCOPED_TRACE(belonging);
        if (belonging[0] == 'o') {
            files.loadProject(path("disc.ovpj"));
            settle();
            const harness::DialogAnswerer user(QMessageBox::Cancel);
            EXPECT_TRUE(window().okToLoseWork());
            EXPECT_TRUE(user.boxes().isEmpty());
        }
        paintCutOutAndSave();

        // Closing the window and the four menu entries each bring one box, five in all. Cancel
        // must leave the patch, the mask and the project's path as they were, which also lets the
        // next entry find work to ask about.
        const harness::DialogAnswerer user(QMessageBox::Cancel);
        EXPECT_FALSE(window().close());
        choose("Close");
        choose("Open...");
        choose("Revert All");
        choose("Revert Project");
        ASSERT_EQ(user.boxes().size(), 5);
        for (const harness::DialogAnswerer::Box& box : user.boxes().first(4))
            EXPECT_EQ(box.title, "Unsaved changes");
        EXPECT_EQ(user.boxes()[4].title, "Reverting project...");
        EXPECT_EQ(model().regions().size(), 1);
        EXPECT_EQ(model().statusAt({40, 30}), PxStForeground);
        EXPECT_EQ(files.projectPath(), path("disc.ovpj"));
    }
}

/// Save writes the cut-out as last created, so what was painted after it, or without one, is in no file, and
/// every door that would lose it asks first.
TEST_F(MainWindow, MasksThatTheSavedCutoutDoesNotShowAreAskedAboutByEveryDoor)
{
    // Only closing the window returns an answer that can be checked here. For the others, the box
    // and the untouched document tell that Cancel was heeded.
    const std::pair<const char*, std::function<void()>> doors[] = {
        {"Quit", [] { EXPECT_FALSE(window().close()); }},
        {"Close", [] { choose("Close"); }},
        {"Open", [] { choose("Open..."); }},
        {"Revert All", [] { choose("Revert All"); }},
    };
    const ImagePointF face(48, 32);
    start();
    for (const bool createsCutout : {true, false}) {
        for (const auto& [door, tryIt] : doors) {
            SCOPED_TRACE(std::string(door) + (createsCutout ? " after a cut-out" : " without one"));
            open();
            // Revert All asks only when there is a patch or a forced edge to lose.
            choose("Rectangle Patch");
            drag({70, 4}, {90, 14});
            maskDisc();
            // Makes the model and the last cut-out differ: the cut-out is created while the face
            // is foreground, then a stroke from (42, 32) to (54, 32) turns it into background.
            if (createsCutout) {
                choose("Create Cut-Out");
                choose("Workspace");
                choose("Delete Local Brush");
                drag(face - QPointF(6, 0), face + QPointF(6, 0));
                ASSERT_EQ(model().statusAt(face), PxStBackground);
            }
            {
                const harness::DialogAnswerer saver([&](QDialog& dialog) {
                    auto& chooser = static_cast<QFileDialog&>(dialog);
                    chooser.setOption(QFileDialog::DontConfirmOverwrite);
                    chooser.findChild<QLineEdit*>("fileNameEdit")->setText(path("disc_cutout.png"));
                    dialog.accept();
                });
                action("Save").trigger();
                settle();
            }
            const QImage saved(path("disc_cutout.png"));
            ASSERT_FALSE(saved.isNull());
            // Opaque in both cases, with a cut-out because it was created before the face was
            // deleted, and without one because the whole picture is saved. The corner (2, 60)
            // tells the two apart: 0 with a cut-out, 255 without.
            EXPECT_EQ(qAlpha(saved.pixel(face.toPoint())), 255);
            EXPECT_EQ(qAlpha(saved.pixel(2, 60)), createsCutout ? 0 : 255);
            // Both sides are bools, so this demands that the status line mentions Create Cut-Out
            // exactly when none was created.
            EXPECT_TRUE(window().statusBar()->currentMessage().contains("Create Cut-Out") != createsCutout);

            const harness::DialogAnswerer user(QMessageBox::Cancel);
            tryIt();
            ASSERT_EQ(user.boxes().size(), 1);
            EXPECT_EQ(user.boxes()[0].title, "Unsaved changes");
            EXPECT_EQ(model().regions().size(), 1);
            EXPECT_EQ(model().statusAt(face), createsCutout ? PxStBackground : PxStForeground);
        }
    }
}

TEST_F(MainWindow, FailuresAreToldInOneBoxThatGathersThemWhileItIsUp)
{
    start();
    open();
    // The patch starts at (-50, -50) and so covers no pixel. It is removed again while settle()
    // waits, so the pointer must not be used afterwards.
    const auto addPatchOffThePicture = [] {
        auto* patch = new PolyRegion(ImagePointF(-50, -50));
        patch->registerWithModel();
        patch->beginSubSession();
        settle();
    };
    const auto shownBoxes = [] {
        QList<QMessageBox*> shown = window().findChildren<QMessageBox*>("failureReport");
        // A box that has been dismissed can still be a child of the window, so only visible ones
        // count.
        shown.removeIf([](const QMessageBox* box) { return !box->isVisible(); });
        return shown;
    };
    const QString removed = "The patch was removed because it does not cover any pixel of the picture.";
    const QString cleaning = "Cleaning failed because of an internal error.";

    addPatchOffThePicture();
    addPatchOffThePicture();
    DocumentHost::current().reportFailure(cleaning);
    ASSERT_EQ(shownBoxes().size(), 1);
    // Three failures give two paragraphs: the same text is not repeated while the box is up.
    EXPECT_EQ(shownBoxes()[0]->text(), removed + "\n\n" + cleaning);

    shownBoxes()[0]->button(QMessageBox::Ok)->click();
    addPatchOffThePicture();
    ASSERT_EQ(shownBoxes().size(), 1);
    // Dismissing the box also clears what it had gathered, so the old cleaning failure does not
    // come back.
    EXPECT_EQ(shownBoxes()[0]->text(), removed);
    shownBoxes()[0]->button(QMessageBox::Ok)->click();
}

TEST_F(MainWindow, TheResolutionMenuAndBoxAgreeAlsoAfterARefusal)
{
    start();
    open();
    const QList<QAction*> entries = menu("Workspace Resolution").actions();
    entries[1]->trigger();
    settle();
    EXPECT_EQ(model().resolution(), 2);

    maskDisc();
    const harness::DialogAnswerer user(QMessageBox::No);
    entries[0]->trigger();
    EXPECT_EQ(model().resolution(), 2);
    // Triggering a checkable entry moves the check mark to it, so after the refusal the window has
    // to put the mark back on the resolution in use.
    EXPECT_TRUE(entries[1]->isChecked());
}

TEST_F(MainWindow, ReturnInANumberBoxGivesTheKeysBackToTheTools)
{
    start();
    open();
    choose("Keep Exact Brush");
    auto* size = window().findChild<QSpinBox*>("ToolOptions/Common/Size");
    // Without the focus the key would not be a fair trial: the box must first hold the keyboard in
    // order to give it back.
    size->setFocus();
    QTest::keyClick(size, Qt::Key_Return);
    EXPECT_TRUE(window().imageView()->hasFocus());
}

TEST_F(MainWindow, ANewPatchBringsItsPanelsAndRevertsClearEvenProtectedOnes)
{
    start();
    open();
    maskDisc();
    choose("Rectangle Patch");
    drag({40, 20}, {80, 50});
    ASSERT_NE(model().activeRegion(), nullptr);
    EXPECT_EQ(currentTool(), "Select Tool");
    EXPECT_TRUE(window().findChild<RegionalProperties*>()->isVisible());
    EXPECT_TRUE(window().colourWorkspace()->isVisible());

    choose("Protect Patch");
    choose("Create Cut-Out");
    choose("Revert Mask");
    // The point lies in the patch, which spans (40, 20) to (80, 50). Revert Mask takes away the
    // foreground but not the protection, so both bits are expected here and only one at (4, 4),
    // outside the patch.
    EXPECT_EQ(model().statusAt({48, 32}), PxStUnassigned | PxStProtected);
    EXPECT_EQ(model().statusAt({4, 4}), PxStUnassigned);
    // The cut-out is reverted too: the corner that was cut away is opaque again.
    EXPECT_EQ(qAlpha(model().cutoutImage()->pixel(4, 4)), 255);

    const harness::DialogAnswerer user(QMessageBox::Discard);
    choose("Revert All");
    EXPECT_TRUE(model().regions().isEmpty());
    EXPECT_EQ(model().statusAt({48, 32}), PxStUnassigned);
}

TEST_F(MainWindow, TheKeysStayWithTheMainWindowWhenANewPatchBringsItsPanels)
{
    start();
    open();
    QWidget* properties = window().findChild<RegionalProperties*>();
    // Sends the key to whichever window has the focus, as a keyboard does. Sent to the main window
    // directly, it would hide that a new panel had taken the focus.
    const auto typeKey = [](Qt::Key key) {
        QTest::keyClick(QGuiApplication::focusWindow(), key);
        settle();
    };
    typeKey(Qt::Key_R);
    ASSERT_EQ(currentTool(), "Rectangle Patch");
    drag({40, 20}, {80, 50});
    ASSERT_TRUE(properties->isVisible());
    ASSERT_TRUE(window().colourWorkspace()->isVisible());

    EXPECT_EQ(QGuiApplication::focusWindow(), window().windowHandle());
    typeKey(Qt::Key_F9);
    EXPECT_FALSE(properties->isVisible()) << "F9 reached Patch Properties";
    typeKey(Qt::Key_K);
    EXPECT_EQ(currentTool(), "Keep Exact Brush");
}

TEST_F(MainWindow, KeysThatComeWhileNoToolIsCurrentGoNowhere)
{
    start();
    open(); // so that the space bar could lend the Hand Tool
    ToolLeftUnderKeys left;
    ASSERT_TRUE(left.installSlot());
    // Created after the first tool is in place, so it counts only the switch to No Tool. A second
    // signal would mean that one of the three keys had changed the tool as well.
    const QSignalSpy switches(&model(), &WkModel::toolChanged);
    ASSERT_TRUE(NoTool::instance()->installSlot());
    EXPECT_EQ(left.keysDuringSwitch, 3);
    EXPECT_EQ(switches.count(), 1);
    EXPECT_EQ(currentTool(), "No Tool");
}

TEST_F(MainWindow, TheSpaceBarLendsTheHandTool)
{
    start();
    open();
    choose("Keep Exact Brush");
    QTest::keyPress(&canvas(), Qt::Key_Space);
    EXPECT_EQ(currentTool(), "Hand Tool");
    QTest::keyRelease(&canvas(), Qt::Key_Space);
    EXPECT_EQ(currentTool(), "Keep Exact Brush");
}

TEST_F(MainWindow, LayoutAndOptionsSurviveARestartButTabHidingDoesNot)
{
    // Looked up anew at each call, because quit() and start() replace the window and a kept
    // pointer would dangle.
    const auto tips = [] { return window().findChild<TipWindow*>(); };
    const auto palette = [] { return window().findChild<ToolPalette*>(); };
    start();
    EXPECT_FALSE(tips()->isWindow());
    choose("Navigator");
    choose("Screen Mode");
    BrushingTool::setBrushSize(37);
    // Hides the panels as the Tab key does. After the restart they must be visible again, whereas
    // the hidden Navigator, the floating panels and the brush size are kept.
    window().tabPressed(false);
    EXPECT_FALSE(tips()->isVisible() || palette()->isVisible());

    quit();
    start();
    EXPECT_EQ(BrushingTool::brushSize(), 37);
    EXPECT_FALSE(action("Navigator").isChecked());
    EXPECT_TRUE(tips()->isVisible() && tips()->isWindow());
    EXPECT_TRUE(palette()->isVisible() && palette()->isFloating());

    window().setScreenModeFullSlot();
    EXPECT_FALSE(window().menuBar()->isVisible());
    window().setScreenModeNormalSlot();
    quit();
    start();
    EXPECT_TRUE(tips()->isVisible() && !tips()->isWindow());
    EXPECT_TRUE(palette()->isVisible() && !palette()->isFloating());
}

TEST_F(MainWindow, NewColoursReachTheOutlinesBeyondThePicture)
{
    start();
    open();
    auto* patch = new PolyRegion(ImagePointF(40, 10));
    patch->registerWithModel();
    patch->polygon().addVertex({70, 10});
    // Lies above the picture, whose top edge is y = 0, so part of the outline is drawn on the
    // canvas outside the picture.
    patch->polygon().addVertex({40, -6});
    patch->beginSubSession();
    settle();
    ASSERT_TRUE(model().hasArrowTarget(patch));
    // Copies what is on the screen. Rendering the canvas into an image would draw it anew and hide
    // places that still show the old colour.
    const auto canvasOnScreen = [] {
        const QRect area(canvas().mapTo(&window(), QPoint()), canvas().size());
        return window().screen()->grabWindow(window().winId()).toImage().copy(area);
    };

    const harness::DialogAnswerer user([](QDialog& dialog) {
        OvAppPrefsStore::instance()->colour(UserColour::ActiveOutline).setColour(Qt::magenta);
        dialog.accept();
    });
    choose("Workspace Settings...");
    // Taken before the forced repaint. If the two images are equal, accepting the dialog had
    // already redrawn all that the new colour touches.
    const QImage shown = canvasOnScreen();
    canvas().repaint();
    EXPECT_TRUE(canvasOnScreen() == shown);
}

TEST_F(MainWindow, WorkspaceSettingsCommitOnOkAndRevertOnCancel)
{
    // Cancel goes first, because its round must leave the stored values as they were: green,
    // options not kept, tablet pressure on. The accepted round then starts from these and finds
    // each of them changed.
    for (const bool accepted : {false, true}) {
        WorkspaceSettingsDialog dialog(nullptr);
        OvAppPrefsStore::instance()->colour(UserColour::KeepMask).setColour(Qt::cyan);
        for (QCheckBox* box : dialog.findChildren<QCheckBox*>())
            box->toggle();
        dialog.done(accepted ? QDialog::Accepted : QDialog::Rejected);

        // Drops the store held in memory, so that the checks read what was written and not what
        // the dialog left behind.
        OvAppPrefsStore::destroyInstance();
        EXPECT_EQ(userColour(UserColour::KeepMask), accepted ? Qt::cyan : Qt::green);
        EXPECT_EQ(OvAppPrefsStore::instance()->persistOptions(), accepted);
        EXPECT_EQ(OvAppPrefsStore::instance()->useTabletPressure(), !accepted);
    }
}

} // namespace
