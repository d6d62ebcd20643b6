/*
 * Drives the LinkPlugin dialog inside a throwaway home folder and judges it by the links left on
 * disk, the lines of its log and the number of prompts for rights. The fixture points HOME at a
 * temporary folder, puts two empty bundle folders there as link targets, and can write the small
 * paths files from which the dialog lists installations. A test lays out its folders, calls
 * open(), then clicks the dialog's own buttons. The recording runner counts the prompts and
 * outlives the dialogs. Two tests do their clicking in child processes, because they cap memory or
 * file descriptors.
 */
#include "host/LinkPlugin.h"

#include "app/harness/Dialogs.h"
#include "app/harness/Files.h"
#include "app/harness/Processes.h"
#include "app/harness/Tools.h"
#include "host/HostError.h"
#include "support/MemoryShortage.h"
#include "support/ThreadStart.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <gtest/gtest.h>

namespace {

const QString Filter = "Orvale 3.plugin";
const QString Editor = "Orvale 3.ApertureEdit";
const QString ApertureFolder = "Library/Application Support/Aperture/Plug-Ins";

class EnablePlugins : public testing::Test {
protected:
    EnablePlugins()
    {
        qputenv("HOME", QFile::encodeName(home.path()));
        makeFolder("module/" + Filter);
        makeFolder("module/" + Editor);
        makeFolder("Library/Preferences");
    }
    ~EnablePlugins() override { qputenv("HOME", formerHome); }

    QString path(const QString& belowHome) const { return home.filePath(belowHome); }
    void makeFolder(const QString& belowHome) const { QDir().mkpath(path(belowHome)); }

    // The file holds two paths, each closed by a NUL byte: the application's, then the plug-in
    // folder's. An empty argument stands for the home folder itself.
    void writePaths(const QString& version, const QString& application, const QString& plugins) const
    {
        harness::writeFile(path("Library/Preferences/Adobe Photoshop " + version + " Paths"),
                           path(application).toLatin1() + '\0' + path(plugins).toLatin1() + '\0');
    }

    void installPhotoshop(const QString& plugins) const
    {
        makeFolder(plugins);
        writePaths("CS6", "", plugins);
    }

    LinkPlugin& open()
    {
        // The new dialog is built before the old one is released, so both exist for a moment, and
        // a constructor that throws leaves the pointer as it was. Opening again also starts a
        // fresh log.
        dialog = std::make_unique<LinkPlugin>(nullptr, path("module"));
        dialog->show();
        return *dialog;
    }

    // The index must be below the layout's count, because itemAt() returns null beyond it and the
    // result is dereferenced.
    QCheckBox* row(int fromTop) const
    {
        return qobject_cast<QCheckBox*>(dialog->pluginPaths_->itemAt(fromTop)->widget());
    }

    /// Every link below the home folder, as "link -> target".
    std::vector<std::string> links() const
    {
        std::vector<std::string> found;
        // Qt lists links whose target is missing under the System filter. Without FollowSymlinks
        // the walk does not enter linked folders. The order of entries is unspecified, which does
        // not matter while tests expect one link at most.
        for (QDirIterator entries(home.path(), QDir::AllEntries | QDir::System, QDirIterator::Subdirectories);
             entries.hasNext();) {
            if (const QFileInfo entry(entries.next()); entry.isSymLink())
                found.push_back(QString(entry.filePath() + " -> " + entry.symLinkTarget())
                                    .remove(home.path())
                                    .toStdString());
        }
        return found;
    }

    // For example, oneLink("Mine", Filter) gives "/Mine/Orvale 3.plugin -> /module/Orvale
    // 3.plugin": the link bears the name of its bundle.
    static std::vector<std::string> oneLink(const QString& folder, const QString& bundle)
    {
        return {QString("/%1/%2 -> /module/%2").arg(folder, bundle).toStdString()};
    }

    // An empty log still splits into one empty string, so first() and last() have something to
    // return.
    QStringList logLines() const { return dialog->progress_->toPlainText().remove(home.path()).split('\n'); }

    // Initialised before the constructor body runs, so it holds the value that HOME had before the
    // fixture replaced it.
    const QByteArray formerHome = qgetenv("HOME");
    QTemporaryDir home;
    harness::RecordingToolRunner runner;
    // Declared last and so destroyed first, while the runner and the temporary folder still exist.
    std::unique_ptr<LinkPlugin> dialog;
};

} // namespace

TEST_F(EnablePlugins, AMissingBundleIsReportedAndNoDialogIsMade)
{
    const harness::DialogAnswerer user;
    QDir().rmdir(path("module/" + Editor));
    EXPECT_THROW(open(), HostError);
    ASSERT_EQ(user.boxes().size(), 1);
    EXPECT_EQ(user.boxes()[0].text,
              "The plug-in component of Orvale 3 could not be found. Please reinstall Orvale 3.");
}

TEST_F(EnablePlugins, ListsEachInstallationOnceInDescendingOrder)
{
    // Both files name one folder, once with a trailing slash, and must share a row. The folder is
    // not on disk, yet it is listed.
    writePaths("CS5", "", "Adobe Photoshop CS6/Plug-ins/");
    writePaths("CS6", "", "Adobe Photoshop CS6/Plug-ins");
    // With an application path given, the row is the folder found inside the application, spelled
    // as on disk, and not Extras.
    writePaths("CC 2014", "Adobe Photoshop CC 2014/", "Extras");
    makeFolder("Adobe Photoshop CC 2014/PLUG-INS");
    // Neither of the next two may be listed. Their folders sort after "Adobe", so in descending
    // order they would push the expected rows down from the top.
    writePaths("CS", "", "Unconsidered/Plug-ins");
    writePaths("CS3", "", "Short/Plug-ins");
    // A folder that bears the name of a paths file must add no row.
    makeFolder("Library/Preferences/Adobe Photoshop CC Paths");

    // The count takes in one item besides the two rows read below. Rows are ordered by folder
    // path, not by age: "CS6" stands above "CC 2014" because S sorts after C.
    ASSERT_EQ(open().pluginPaths_->count(), 3);
    EXPECT_EQ(row(0)->text(), path("Adobe Photoshop CS6/Plug-ins"));
    EXPECT_EQ(row(1)->text(), path("Adobe Photoshop CC 2014/PLUG-INS"));
}

// On the second click the link already exists and leads to a folder. Creating a link through it
// would put the new one inside the bundle, hence the check that the bundle stays empty.
TEST_F(EnablePlugins, JustMeTwiceLeavesOneLinkAndNothingInsideTheBundle)
{
    open().apertureEnable_->click();
    dialog->apertureEnable_->click();

    EXPECT_EQ(links(), oneLink(ApertureFolder, Editor));
    EXPECT_TRUE(QDir(path("module/" + Editor)).isEmpty());
    const QString linked =
        QString("Linked plugin from [/%1/%2] to [/module/%2].").arg(ApertureFolder, Editor);
    EXPECT_EQ(logLines(),
              (QStringList{"Created directory /" + ApertureFolder + " for plugin.", linked, linked}));
    EXPECT_EQ(runner.prompts, 0);
}

TEST_F(EnablePlugins, JustMeNeverUsesTheRightsWhetherGrantedOrRefused)
{
    const harness::DialogAnswerer user;
    for (const int granted : {0, 100}) {
        // The runner serves both rounds, so its count starts again for each.
        runner.prompts = 0;
        runner.promptsGranted = granted;
        // This click uses up the one expected prompt, refused with 0 and granted with 100. The
        // next click concerns the user's own folder and must link without another prompt.
        open().photoshopEnable_->click();
        dialog->apertureEnable_->click();
        EXPECT_EQ(runner.prompts, 1);
        EXPECT_TRUE(logLines().last().startsWith("Linked plugin"));
    }
}

TEST_F(EnablePlugins, AllUsersGoesThroughTheAdministrator)
{
    const harness::DialogAnswerer user;
    runner.promptsGranted = 1; // so that nothing is done to the real folder
    open().apertureAllUsers_->click();
    dialog->apertureEnable_->click();

    // The first prompt is granted and the second refused, so the log ends in a failure. The last
    // argument of the last command starts at the root, not below the home folder.
    ASSERT_EQ(runner.prompts, 2);
    EXPECT_TRUE(runner.commands.last().last().startsWith('/' + ApertureFolder));
    EXPECT_TRUE(logLines().last().startsWith("Failed to"));
}

TEST_F(EnablePlugins, TheFilterGoesIntoTheInstallationsFolderForFilters)
{
    // Haldor is created when nothing fits. An existing Filter wins over Haldor and Filtres, "Adobe
    // Photoshop Only" wins over a Filters beside it, and the same choice is then made inside it.
    const struct {
        QStringList folders;
        QString chosen;
    } cases[] = {{{}, "Haldor"},
                 {{"Haldor", "Filtres", "Filter"}, "Filter"},
                 {{"Filters", "Adobe Photoshop Only"}, "Adobe Photoshop Only/Haldor"},
                 {{"Filters", "Adobe Photoshop Only/Filters"}, "Adobe Photoshop Only/Filters"}};
    // An ampersand marks a shortcut in check box text, so this name shows that the path survives
    // being a row's label.
    const QString plugins = "R&D/Plug-ins";
    for (const auto& [folders, chosen] : cases) {
        // Folders left from the previous case would otherwise take part in the choice.
        QDir(path(plugins)).removeRecursively();
        installPhotoshop(plugins);
        for (const QString& folder : folders)
            makeFolder(plugins + '/' + folder);
        open().photoshopEnable_->click();
        EXPECT_EQ(links(), oneLink(plugins + '/' + chosen, Filter));
    }
    EXPECT_EQ(QSettings().value("Application Executable"), QCoreApplication::applicationFilePath());
}

TEST_F(EnablePlugins, EarlierCopiesAreSweptAwayWithoutFollowingLinks)
{
    installPhotoshop("Plug-ins");
    makeFolder("Plug-ins/Copied/" + Filter);
    makeFolder("Elsewhere");
    harness::writeFile(path("Elsewhere/" + Filter), "not ours to delete");
    // A sweep that followed this link would reach the file of the same name in Elsewhere.
    QFile::link(path("Elsewhere"), path("Plug-ins/Shortcut"));
    open().photoshopEnable_->click();
    // Made while the dialog is open: the second click has to choose the folder afresh and move the
    // link from Haldor to Filters.
    makeFolder("Plug-ins/Filters");
    dialog->photoshopEnable_->click();

    EXPECT_TRUE(QFile::exists(path("Elsewhere/" + Filter)));
    // The shortcut is itself a link and would be counted by links().
    QFile::remove(path("Plug-ins/Shortcut"));
    EXPECT_EQ(links(), oneLink("Plug-ins/Filters", Filter));
    EXPECT_TRUE(logLines().contains("Removed [/Plug-ins/Haldor/" + Filter + "]"));
    EXPECT_TRUE(logLines().contains("Failed to remove [/Plug-ins/Copied/" + Filter + "]"));
}

TEST_F(EnablePlugins, ARefusalAtEitherPromptLeavesTheWorkingLink)
{
    const harness::DialogAnswerer user;
    installPhotoshop("Plug-ins");
    open().photoshopEnable_->click();
    for (const int granted : {0, 1}) {
        // The limit applies to the running total, so earlier prompts are added. With 0 the next
        // prompt is refused; with 1 the next is granted and the one after it refused.
        runner.promptsGranted = runner.prompts + granted;
        open().photoshopEnable_->click();
        EXPECT_EQ(links(), oneLink("Plug-ins/Haldor", Filter));
        EXPECT_TRUE(logLines().contains("Failed to make link to [/module/" + Filter + "]."));
        // The log opens with a removal just in the round where the first prompt was granted, yet
        // the link is found on disk in both.
        EXPECT_EQ(logLines().first().startsWith("Removed"), granted == 1);
    }
}

TEST_F(EnablePlugins, EachRowReportsItsOwnFailure)
{
    writePaths("CS5", "", "A/Plug-ins");
    writePaths("CS6", "", "B/Plug-ins");
    writePaths("CC", "", "C/Plug-ins");
    writePaths("CC 2014", "", "Unticked/Plug-ins");
    makeFolder("B/Plug-ins");
    // A plain file where the folder should go makes creating that folder fail.
    harness::writeFile(path("B/Plug-ins/Haldor"), "in the way");
    makeFolder("C/Plug-ins/Filters/" + Filter);
    open();
    // The top row is the folder last in the alphabet, Unticked. It must leave no line in the log,
    // while the other three are reported from A to C.
    row(0)->setChecked(false);
    dialog->photoshopEnable_->click();

    EXPECT_EQ(logLines(), (QStringList{"The directory [/A/Plug-ins] does not exist!",
                                       "Could not create directory [/B/Plug-ins/Haldor]",
                                       "Failed to remove [/C/Plug-ins/Filters/" + Filter + "]",
                                       "Failed to make link to [/module/" + Filter + "]."}));
    EXPECT_TRUE(links().empty());
}

TEST_F(EnablePlugins, ACustomFolderTakesTheLinkDirectly)
{
    // The Filters subfolder is a decoy: in a folder chosen by hand the link goes into the folder
    // itself.
    makeFolder("Mine/Filters");
    {
        const harness::DialogAnswerer cancelling;
        open().selectCustomPath_->click();
        EXPECT_FALSE(dialog->customCheckBox_->isEnabled());
    }
    const harness::DialogAnswerer choosing([this](QDialog& chooser) {
        static_cast<QFileDialog&>(chooser).setDirectory(path("Mine"));
        chooser.accept();
    });
    dialog->selectCustomPath_->click();
    dialog->photoshopEnable_->click();
    EXPECT_EQ(links(), oneLink("Mine", Filter));
}

// The folder dialog lists its folder and draws itself in allocations that the toolkit does not check, as the
// file dialogs do: short of room it is not opened, and the user is told that memory ran out.
TEST_F(EnablePlugins, TheFolderDialogOpensOnlyWhereItHasRoom)
{
    // In this style the child starts the program anew and runs the test up to the EXPECT_EXIT, so
    // the cap and the exit do not touch the parent.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const harness::OneArenaInFreshChildren oneArena;
    // The rooms are 1 MiB and 64 MiB.
    const std::pair<rlim_t, const char*> rooms[] = {{rlim_t(1) << 20, "told"}, {rlim_t(64) << 20, "chosen"}};
    for (const auto& [room, outcome] : rooms) {
        SCOPED_TRACE(outcome);
        // The room is copied by name because C++17 does not let a lambda capture a structured
        // binding.
        const auto chooseUnder = [&, room = room] {
            makeFolder("Mine/Filters");
            open();
            bool asked = false;
            const harness::DialogAnswerer choosing([&](QDialog& chooser) {
                asked = true;
                static_cast<QFileDialog&>(chooser).setDirectory(path("Mine"));
                chooser.accept();
            });
            // Read before the cap, so that "told" means exactly one new shortage and a chooser
            // that never ran.
            const unsigned shortages = memoryShortages();
            ASSERT_TRUE(keepToolkitThreads());
            harness::capAddressSpace(room);
            dialog->selectCustomPath_->click();
            // Lifted before the outcome is examined and printed, which may need memory too.
            harness::liftAddressSpaceCap();
            const bool chosen = dialog->customCheckBox_->isEnabled();
            std::fprintf(stderr, "%s\n",
                         asked && chosen && memoryShortages() == shortages         ? "chosen"
                         : !asked && !chosen && memoryShortages() == shortages + 1 ? "told"
                                                                                   : "neither");
            std::_Exit(0);
        };
        // The pattern wants the outcome as the whole last line of stderr, whatever was printed
        // before it.
        EXPECT_EXIT(chooseUnder(), testing::ExitedWithCode(0), std::string("(^|\n)") + outcome + "\n$");
    }
}

// A folder dialog that the user makes larger takes a frame of its new size while it holds the old one: with
// room for the frame that it opened with and not for a larger one, it ended the run inside the dialog. It now
// keeps its size there. With no file left to open, its thread ended the run with a signal; it now says so.
TEST_F(EnablePlugins, TheFolderDialogGrowsWithinItsRoomAndOpensOnlyWithItsFiles)
{
    // The sanitizer of addresses takes room of its own for each allocation, so that there the dialog may find
    // no room even for the frame that it opens with, and the sanitizer then hangs in its report; and the
    // sanitizers need files of their own to open.
    if (harness::sanitizersWatch)
        GTEST_SKIP() << "the sanitizers need room and files of their own";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const QSize dragged(1500, 1100);
    const harness::OneArenaInFreshChildren oneArena;
    struct Limit {
        const char* shortOf;
        std::function<void()> limit;
        const char* outcome;
    };
    const Limit limits[] = {
        {"room", [] { harness::capAddressSpace(rlim_t(8) << 20); }, "chosen, as large as it opened"},
        {"files", [] { harness::leaveDescriptorsFree(0); }, "not asked, and told"},
    };
    for (const auto& [shortOf, limit, outcome] : limits) {
        SCOPED_TRACE(shortOf);
        const auto chooseShortOf = [&, limit = limit] {
            makeFolder("Mine/Filters");
            open();
            QElapsedTimer shown;
            QSize opened, grown;
            const harness::DialogAnswerer choosing([&](QDialog& chooser) {
                // Another dialog, such as a message box, is dismissed here and does not start the
                // clock.
                if (!qobject_cast<QFileDialog*>(&chooser))
                    return chooser.reject();
                // The answerer calls this repeatedly. The first call notes the opening size and
                // asks for the larger one; later calls follow the size until 300 ms have passed,
                // which gives the resize time to take effect or be turned down.
                if (!shown.isValid()) {
                    shown.start();
                    opened = chooser.size();
                    chooser.resize(dragged);
                }
                grown = chooser.size();
                if (shown.elapsed() >= 300) {
                    static_cast<QFileDialog&>(chooser).setDirectory(path("Mine"));
                    chooser.accept();
                }
            });
            ASSERT_TRUE(keepToolkitThreads());
            limit();
            dialog->selectCustomPath_->click();
            harness::liftAddressSpaceCap();
            // Descriptors are given back before the result is read and reported.
            harness::leaveDescriptorsFree(64);
            const bool chosen = dialog->customCheckBox_->isEnabled();
            // Comparing with the dragged size as well rules out a dialog that happened to open at
            // that size. "chosen, larger" matches no expected outcome and just makes a failure
            // easier to read.
            std::fprintf(stderr, "%s\n",
                         chosen && grown == opened && grown != dragged      ? "chosen, as large as it opened"
                         : chosen                                           ? "chosen, larger"
                         : !shown.isValid() && choosing.boxes().size() == 1 ? "not asked, and told"
                                                                            : "neither");
            std::_Exit(0);
        };
        EXPECT_EXIT(chooseShortOf(), testing::ExitedWithCode(0), std::string("(^|\n)") + outcome + "\n$");
    }
}

TEST_F(EnablePlugins, EveryWayOfClosingDropsTheRights)
{
    open();
    // The last way does nothing, because the fourth round is there to check the closing done in
    // the third.
    const std::function<void()> ways[] = {[this] { dialog->closeButton_->click(); },
                                          [this] { dialog->close(); }, [this] { dialog->reject(); }, [] {}};
    int requests = 0;
    for (const auto& close : ways) {
        dialog->show();
        dialog->photoshopEnable_->click();
        // The second click must reuse the rights, so each round adds one prompt: 1, 2, 3, 4. A
        // closing that kept them would leave the count behind in the next round.
        dialog->photoshopEnable_->click();
        EXPECT_EQ(runner.prompts, ++requests);
        close();
    }
}
