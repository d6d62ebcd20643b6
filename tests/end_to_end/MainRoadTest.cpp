#include "app/harness/Processes.h"
#include "end_to_end/Subject.h"

namespace {

void chooseFile(Desktop& desktop, const QString& key, const QString& dialogTitle, const QString& name)
{
    desktop.press(key);
    desktop.waitForWindow(dialogTitle);
    desktop.press("ctrl+a");
    desktop.type(desktop.path(name));
    desktop.press("Return");
}

QImage cutOutSaveAndQuit(Desktop& desktop, const QString& name)
{
    subject::mask(desktop);
    desktop.press("ctrl+u");
    desktop.waitForEngine("Creating Cut-out...");
    chooseFile(desktop, "ctrl+shift+s", "^Save", name);
    desktop.waitUntil("the saved file", [&] { return QFile::exists(desktop.path(name)); });
    desktop.waitForWindow("^Orvale 3: ");
    desktop.press("ctrl+q");
    EXPECT_EQ(desktop.waitForExit(), 0);
    return QImage(desktop.path(name));
}

TEST(MainRoad, FromTheFirstRunToASavedCutout)
{
    Desktop desktop;
    ASSERT_TRUE(subject::picture().save(desktop.path("disc.png")));
    desktop.start();
    desktop.waitForWindow("^Welcome to Orvale 3$");
    desktop.press("alt+a");
    desktop.waitForWindow("^Orvale 3$");
    chooseFile(desktop, "ctrl+o", "^Open", "disc.png");

    subject::expectCutOut(cutOutSaveAndQuit(desktop, "cutout.png"));
}

// With too few files to open, the toolkit ended the start with a signal where the event loop of a thread
// found none, and a window that found none to be drawn in waited for ever; on a small stack, the reading of
// the fonts' settings ended it with a segmentation fault. Such a start now ends at once with 12 and the
// reason, and one with room for the window finds room for every command too.
TEST(MainRoad, AStartShortOfFilesOrStackEndsWithTwelveAndTheReasonAndOneWithEnoughWorks)
{
    Desktop desktop;
    desktop.acceptAgreementBeforehand();
    ASSERT_TRUE(subject::picture().save(desktop.path("disc.png")));
    const struct {
        int files;
        qint64 stackKiB;
        QString reason;
    } starts[] = {
        // From six: with fewer, the sanitizers' own checks find no room for the pipe that they look through.
        {6, 8192, "Too many open files (at most 6 may be open): the window needs room for"},
        {14, 8192, "Too many open files (at most 14 may be open): the window needs room for"},
        {40, 8192, "Too many open files (at most 40 may be open): the window needs room for"},
        {1024, 48, "The stack may grow to no more than 48 KiB: the window needs at least 128 KiB"},
        {1024, 96, "The stack may grow to no more than 96 KiB: the window needs at least 128 KiB"},
    };
    for (const auto& [files, stackKiB, reason] : starts) {
        SCOPED_TRACE(reason.toStdString());
        desktop.limitOpenFiles(files);
        desktop.limitStack(stackKiB * 1024);
        desktop.start({desktop.path("disc.png")});
        EXPECT_EQ(desktop.waitForExit(), 12);
        EXPECT_TRUE(desktop.errors().contains(reason)) << desktop.errors().toStdString();
    }

    desktop.limitOpenFiles(48);
    desktop.limitStack(128 * 1024);
    desktop.start();
    desktop.waitForWindow("^Orvale 3$");
    chooseFile(desktop, "ctrl+o", "^Open", "disc.png");
    subject::expectCutOut(cutOutSaveAndQuit(desktop, "cutout.png"));
}

/// The window with a picture open and its edges found, and then no more files that it may open.
class LeftNoFilesToOpen : public testing::Test {
protected:
    void SetUp() override
    {
        if (harness::sanitizersWatch)
            GTEST_SKIP() << "the sanitizers need files of their own to open";
        desktop.acceptAgreementBeforehand();
        ASSERT_TRUE(subject::picture().save(desktop.path("disc.png")));
        desktop.start({desktop.path("disc.png")});
        desktop.waitForEngine("Finding Edges in Image...");
        desktop.waitForWindow("^Orvale 3: disc.png");
        desktop.leaveNoFilesToOpen();
    }

    Desktop desktop;
};

// Lowered on a running window, the limit on open files ended the run at the next file dialog with a signal;
// and a box that came up then waited for ever for the descriptor of the memory that its contents were to be
// shared with the display in, the window and its work with it. The door now says why it cannot open, in a box
// that is drawn and answered, and the window goes on as before once files may be opened again.
TEST_F(LeftNoFilesToOpen, AFileDialogSaysSoAndTheWindowGoesOn)
{
    desktop.press("ctrl+o");
    desktop.waitForWindow("^Opening a picture$");
    desktop.press("Return");
    desktop.waitForWindow("^Orvale 3: disc.png");
    desktop.leaveFilesToOpen();
    subject::expectCutOut(cutOutSaveAndQuit(desktop, "cutout.png"));
}

// A stroke with no file left to open ended the engine, whose worker could not start, and the box that said so
// called it an internal error. The stroke is now left undone, the box says what ran out, and the engine goes
// on once files may be opened again.
TEST_F(LeftNoFilesToOpen, AStrokeSaysWhatRanOutAndTheEngineGoesOn)
{
    const QPoint start = subject::groundOnScreen(desktop) + QPoint(40, 0);
    desktop.press("shift+d");
    desktop.drag(start, start + QPoint(0, 60));
    desktop.waitForWindow("^Orvale 3$");
    desktop.press("Return");
    desktop.waitForWindow("^Orvale 3: disc.png");
    desktop.leaveFilesToOpen();
    subject::expectCutOut(cutOutSaveAndQuit(desktop, "cutout.png"));
}

// Revert Mask with no file left to open ended the engine, whose worker could not start for the copy of the
// picture into the cut-out. The clearing ahead of the copy is now left undone and says what ran out, the copy
// with it, and the engine goes on once files may be opened again.
TEST_F(LeftNoFilesToOpen, ARevertSaysWhatRanOutAndTheEngineGoesOn)
{
    desktop.press("alt+f");
    desktop.press("r");
    desktop.waitForWindow("^Orvale 3$");
    desktop.press("Return");
    desktop.waitForWindow("^Orvale 3: disc.png");
    desktop.leaveFilesToOpen();
    subject::expectCutOut(cutOutSaveAndQuit(desktop, "cutout.png"));
}

TEST(MainRoad, ASixteenBitTiffKeepsItsDepth)
{
    Desktop desktop;
    QImage deep = subject::picture().convertToFormat(QImage::Format_RGBX64);
    const QColor fine = QColor::fromRgba64(0xEB12, 0x8C34, 0x1E56);
    deep.setPixelColor(subject::Centre, fine);
    ASSERT_TRUE(deep.save(desktop.path("disc.tiff")));
    desktop.acceptAgreementBeforehand();
    desktop.start({desktop.path("disc.tiff")});

    const QImage cutout = cutOutSaveAndQuit(desktop, "cutout.tiff");
    subject::expectCutOut(cutout);
    EXPECT_EQ(cutout.pixelColor(subject::Centre), fine);
}

TEST(MainRoad, DecliningTheAgreementAndAboutEndQuietly)
{
    Desktop desktop;
    desktop.start();
    desktop.waitForWindow("^Welcome");
    desktop.press("alt+d");
    EXPECT_EQ(desktop.waitForExit(), 0);

    desktop.start({"--about"});
    desktop.waitForWindow("^About Orvale 3$");
    desktop.press("Return");
    EXPECT_EQ(desktop.waitForExit(), 0);
}

} // namespace
