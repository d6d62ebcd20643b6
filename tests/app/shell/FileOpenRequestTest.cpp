/*
 * Drives the requests by which the system hands the editor a file, and checks what each one
 * changes and what it must leave alone. Control files publish an input and an output path, which
 * are read back through the gas pipe functions, while pictures become the document or wait for the
 * window. The later tests let a picture arrive in the middle of an action, by running the request
 * from a held write, from a dialog's event loop or behind a blocked queue, and then check that the
 * action still finishes on the old document.
 */
#include "app/files/OddFiles.h"
#include "app/harness/Files.h"
#include "app/harness/ScriptedCommand.h"
#include "app/window/HeldWrites.h"
#include "app/window/WindowFixture.h"
#include "files/FileHost.h"
#include "host/GasPipe.h"
#include "image/NamedImage.h"
#include "shell/OvApplication.h"

#include <QAbstractButton>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QStatusBar>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <memory>

#include <sys/stat.h>

using FileOpenRequest = WindowFixture;

TEST_F(FileOpenRequest, AControlFileOnlyPublishesItsPathsAndOneThatCouldNotTakeTheCutoutIsRefused)
{
    start();
    // The name ends in .png although it contains .ovpx, so it must open as a picture: only the
    // last suffix decides. It stays the document through all the refusals below.
    ASSERT_TRUE(harness::discPicture().save(path("job.ovpx.png")));
    OvApplication::openRequestedFile(window(), path("job.ovpx.png"));
    settle();

    const harness::DialogAnswerer user;
    // The upper-case suffix must count as a control file too, and the relative src values are
    // expected to resolve against the folder that holds it.
    harness::writeFile(path("JOB.OVPX"),
                       "<j><i id='imageIn' src='other.png'/><o id='imageOut' src='cut.png'/></j>");
    OvApplication::openRequestedFile(window(), path("JOB.OVPX"));
    EXPECT_EQ(gasPipeInputPath(), path("other.png"));
    EXPECT_EQ(gasPipeOutputPath(), path("cut.png"));
    EXPECT_TRUE(user.boxes().isEmpty());

    // Climbs from the test folder to /proc, for example ../../proc/cut.png from a folder two
    // levels deep, so the refusal also covers a relative path that leaves the folder.
    const QByteArray unwritable = QDir(path("")).relativeFilePath("/proc/cut.png").toUtf8();
    ASSERT_EQ(::mkfifo(qPrintable(path("pipe.ovpx")), 0600), 0);
    ASSERT_TRUE(QFile::link("/dev/zero", path("zero.ovpx")));
    const char* notRegular = "It is not a regular file but a pipe, a device or a socket";
    const struct {
        const char* name;
        QByteArray xml;
        const char* reason;
    } refusals[] = {
        {"missing.ovpx", {}, "Unable to open XML control file"},
        {"pipe.ovpx", {}, notRegular},
        {"zero.ovpx", {}, notRegular},
        {"broken.ovpx", "<j><o id='imageOut' src='cut.png'/>", "not well-formed"},
        {"nowhere.ovpx", "<i id='imageIn' src='other.png'/>", "names no \"imageOut\""},
        {"lost.ovpx", "<o id='imageOut' src='missing/cut.png'/>", "Unable to write the cut-out to"},
        {"locked.ovpx", "<o id='imageOut' src='" + unwritable + "'/>",
         "Unable to write the cut-out to"}, // even for root
    };
    for (const auto& [name, xml, reason] : refusals) {
        SCOPED_TRACE(name);
        // Rows without XML must not be written: that would create the missing file, block on the
        // pipe or write through the link into the device.
        if (!xml.isEmpty())
            harness::writeFile(path(name), xml);
        const qsizetype boxesBefore = user.boxes().size();
        // Opening a FIFO for reading normally blocks until a writer comes, which would freeze the
        // window. The pipe therefore has to be refused without such a wait, and the check wraps
        // every row.
        EXPECT_FALSE(oddfiles::waitsForAWriter(
            path("pipe.ovpx"), [&] { OvApplication::openRequestedFile(window(), path(name)); }));

        ASSERT_EQ(user.boxes().size(), boxesBefore + 1);
        EXPECT_TRUE(user.boxes().last().text.contains(path(name)));
        EXPECT_TRUE(user.boxes().last().text.contains(reason)) << user.boxes().last().text.toStdString();
        // A refusal changes nothing: both paths from the accepted control file and the open
        // picture stay as they were, even for a row that has a valid imageIn.
        EXPECT_EQ(gasPipeInputPath(), path("other.png"));
        EXPECT_EQ(gasPipeOutputPath(), path("cut.png"));
        ASSERT_TRUE(model().sourceImage());
        EXPECT_EQ(model().sourceImage()->filename(), path("job.ovpx.png"));
    }
}

TEST_F(FileOpenRequest, AControlFileThatComesBeforeTheWindowIsTakenAtOnceAndNeverWaitsAsAPicture)
{
    const harness::DialogAnswerer user;
    QString waiting = "earlier.png";
    harness::writeFile(path("job.ovpx"),
                       "<j><i id='imageIn' src='early.png'/><o id='imageOut' src='cut.png'/></j>");
    // True means that the request was dealt with here, so the picture name already waiting is left
    // untouched.
    EXPECT_TRUE(OvApplication::takeRequestedFile(path("job.ovpx"), waiting));
    EXPECT_EQ(waiting, "earlier.png");
    EXPECT_EQ(gasPipeInputPath(), path("early.png"));
    EXPECT_EQ(gasPipeOutputPath(), path("cut.png"));
    EXPECT_TRUE(user.boxes().isEmpty());

    harness::writeFile(path("nowhere.OVPX"), "<i id='imageIn' src='other.png'/>");
    // A refused control file also counts as dealt with: the user gets one box, and the file is not
    // kept to be opened later as a picture.
    EXPECT_TRUE(OvApplication::takeRequestedFile(path("nowhere.OVPX"), waiting));
    EXPECT_EQ(waiting, "earlier.png");
    ASSERT_EQ(user.boxes().size(), 1);
    EXPECT_TRUE(user.boxes().last().text.contains(path("nowhere.OVPX")));
    EXPECT_TRUE(user.boxes().last().text.contains("names no \"imageOut\""))
        << user.boxes().last().text.toStdString();
    EXPECT_EQ(gasPipeOutputPath(), path("cut.png"));

    // False means that the file is left for the window, and its path replaces the one that waited
    // before.
    EXPECT_FALSE(OvApplication::takeRequestedFile(path("picture.png"), waiting));
    EXPECT_EQ(waiting, path("picture.png"));
    EXPECT_EQ(user.boxes().size(), 1);
}

// A file that the system asks the editor to open comes when it will. While the document has to stay, as a
// file is written, or while another action waits for the user's answer in its file dialog or its question,
// it is turned away in words and asks nothing: a question on top would let the file replace the document
// that the action goes on with once answered, and during a write nobody could answer it.
TEST_F(FileOpenRequest, AFileThatComesWhileTheDocumentMustStayIsTurnedAwayInWords)
{
    start();
    open();
    maskDisc();
    choose("Create Cut-Out");
    ASSERT_TRUE(QImage(30, 20, QImage::Format_ARGB32).save(path("late.png")));
    FileHandler& files = *window().fileHandler();
    const QString target = path("disc_cutout.png");

    const struct {
        const char* name;
        std::function<void(const std::function<void()>& arrive)> act;
    } doors[] = {
        {"a write",
         [&](const std::function<void()>& arrive) {
             // Runs the arrival while the write is held back; ranWhileHeld guards against the
             // request having come only after the write was over.
             const HeldWrites held(arrive);
             EXPECT_TRUE(files.writeProjectFile(path("disc.ovpj")));
             EXPECT_TRUE(held.ranWhileHeld);
         }},
        {"Save As", [&](const std::function<void()>&) { files.fileSaveAsSlot(); }},
        {"a change of Workspace Resolution", [](const std::function<void()>&) { model().setResolution(2); }},
    };
    for (const auto& door : doors) {
        SCOPED_TRACE(door.name);
        QStringList asked;
        QString shown;
        bool arrived = false;
        const auto arrive = [&] {
            // Cleared first, so that the text read below can only come from this request.
            window().statusBar()->clearMessage();
            OvApplication::openRequestedFile(window(), path("late.png"));
            shown = window().statusBar()->currentMessage();
            arrived = true;
        };
        const QDialog* asking = nullptr;
        const harness::DialogAnswerer user([&](QDialog& dialog) {
            auto* box = qobject_cast<QMessageBox*>(&dialog);
            // The first dialog seen before the arrival belongs to the action itself. It is left
            // open, and the request is queued to run in its event loop.
            if (!asking && !arrived) {
                asking = &dialog;
                // From the dialog's own loop, as the system's request comes.
                QTimer::singleShot(0, &dialog, arrive);
                return;
            }
            // The answerer may be called again for the same dialog before the queued request has
            // run; answering now would end the action too early.
            if (&dialog == asking && !arrived)
                return;
            // Any other dialog is one that the late file caused, or came with no question open, as
            // during the write. It is noted as a failure but still answered, so that the test
            // cannot hang.
            if (&dialog != asking)
                asked.append(box ? box->text() : dialog.windowTitle());
            harness::answerAsOneWhoSavesTo(dialog, target);
        });
        door.act(arrive);
        settle();

        EXPECT_TRUE(arrived);
        EXPECT_TRUE(asked.isEmpty()) << asked.join(", ").toStdString();
        EXPECT_EQ(shown.toStdString(), "Busy - late.png was not opened. Please try again in a moment.");
        ASSERT_TRUE(model().sourceImage());
        // The late picture is 30 by 20, so the size tells whether it replaced the document.
        EXPECT_EQ(model().sourceImage()->size(), harness::discPicture().size());
    }
    // The interrupted actions must have completed as well: the project was written, the cut-out
    // saved and the resolution changed.
    EXPECT_TRUE(QFileInfo(path("disc.ovpj")).isFile());
    EXPECT_EQ(QImage(target).size(), harness::discPicture().size());
    EXPECT_EQ(model().resolution(), 2);
}

// A change of Workspace Resolution goes on after its question: the window is disabled until the queue has
// drained and the session at the new resolution begins. A file that comes then, through the system or as a
// download, is turned away too: it would end the change half done and replace the document.
TEST_F(FileOpenRequest, AFileThatComesWhileANewResolutionWaitsForItsSessionIsTurnedAway)
{
    start();
    ASSERT_TRUE(QImage(30, 20, QImage::Format_ARGB32).save(path("late.png")));
    const harness::DialogAnswerer user;

    const struct {
        const char* name;
        std::function<void()> arrive;
    } doors[] = {
        {"a request of the system", [&] { OvApplication::openRequestedFile(window(), path("late.png")); }},
        {"a download",
         [] {
             FileHost::current().receiveImage(
                 NamedImage(QImage(30, 20, QImage::Format_ARGB32), QUrl("https://example.com/late.png")));
         }},
    };
    for (const auto& door : doors) {
        SCOPED_TRACE(door.name);
        open();
        // The round before left the resolution at 2; opening the picture again has to bring it
        // back to 1, or setResolution(2) would change nothing.
        ASSERT_EQ(model().resolution(), 1);
        // The queue drains only once the file has come, which a reading would wait for.
        auto blocker = std::make_unique<harness::QueueBlocker>();
        model().setResolution(2);
        ASSERT_FALSE(window().isEnabled()) << "the new session is not waited for";
        // Only queued here: it runs once the event loop turns, so the file arrives while the queue
        // is still blocked and the window disabled.
        QTimer::singleShot(0, &window(), [&] { blocker.reset(); });
        window().statusBar()->clearMessage();
        door.arrive();
        EXPECT_EQ(window().statusBar()->currentMessage().toStdString(),
                  "Busy - late.png was not opened. Please try again in a moment.");
        settle();

        EXPECT_TRUE(window().isEnabled());
        ASSERT_TRUE(model().sourceImage());
        EXPECT_EQ(model().sourceImage()->size(), harness::discPicture().size());
        EXPECT_EQ(model().resolution(), 2);
        // At resolution 2 the working size is half the picture's in each direction, which shows
        // that the new session did begin.
        EXPECT_EQ(model().workingSize(), harness::discPicture().size() / 2);
    }
    EXPECT_TRUE(user.boxes().isEmpty());
}
