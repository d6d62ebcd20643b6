// The real program in an address space too small for what it is asked to do, as on a system short of memory.

#include "app/harness/Files.h"
#include "end_to_end/Subject.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTest>

#include <functional>
#include <stdexcept>
#include <string>

namespace {

// The sanitizers' shadow memory alone takes more address space than these caps leave.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)

constexpr qint64 MB = 1'000'000;

/// A photograph of 24 megapixels, as a host sends it.
QString writeLargePicture(const Desktop& desktop)
{
    const QString path = desktop.path("large.png");
    EXPECT_TRUE(subject::picture().scaled(6000, 4000).save(path));
    return path;
}

/// Roughly the least cap under which `suffices`, to within `precision`: between 64 and 512 MB.
qint64 leastCapThat(const std::function<bool(qint64)>& suffices, qint64 precision)
{
    qint64 tooLittle = 64 * MB;
    qint64 enough = 512 * MB;
    while (enough - tooLittle > precision) {
        const qint64 cap = (tooLittle + enough) / 2;
        (suffices(cap) ? enough : tooLittle) = cap;
    }
    return enough;
}

/// Whether the editor, started under `cap`, shows its window and quits from it with 0.
bool opensAndQuitsUnder(Desktop& desktop, qint64 cap)
{
    desktop.capAddressSpace(cap);
    desktop.start();
    desktop.waitUntil("the window or the end",
                      [&] { return !desktop.editorRuns() || desktop.windowWithKeyboard() == "Orvale 3"; });
    if (desktop.editorRuns())
        desktop.press("ctrl+q");
    return desktop.waitForExit() == 0;
}

/// Fails the test where a run that ended with `status` did not end from the window, or with 11 and its words.
void expectZeroOrElevenAndItsWords(const Desktop& desktop, int status)
{
    if (status == 11)
        EXPECT_TRUE(desktop.errors().contains("orvale: out of memory")) << desktop.errors().toStdString();
    else
        EXPECT_EQ(status, 0) << desktop.errors().toStdString();
}

/// Ends a run that a failed step left, whatever it shows, so that the next step starts its own.
void endAfterAFailure(Desktop& desktop)
{
    for (const char* key : {"Escape", "ctrl+q"})
        if (desktop.editorRuns())
            desktop.press(key);
    try {
        desktop.waitForExit();
    } catch (const std::runtime_error&) {
    }
}

// Whatever the cap, the window opens and works, or the run ends with 11 and says so; never with a signal, and
// the host's file is as it was. At 700 MB the window was once drawn with too little left to paint in.
TEST(ShortOfMemory, AHostsLargePictureOpensInAWorkingWindowOrEndsWithElevenAndItsReason)
{
    Desktop desktop;
    desktop.acceptAgreementBeforehand();
    const QString picture = writeLargePicture(desktop);
    const QByteArray sent = harness::contentsOf(picture);
    for (const qint64 cap : {300 * MB, 700 * MB}) {
        SCOPED_TRACE(cap / MB);
        desktop.capAddressSpace(cap);
        desktop.start({"--aperture", picture});
        // The boxes that say what ran out, as the picture was read or later: of lack of memory, which is no
        // internal error.
        const auto tellsOfLackOfMemory = [&] { return desktop.windowWithKeyboard() == "Orvale 3"; };
        desktop.waitUntil("the analysis, a box or the end", [&] {
            return !desktop.editorRuns() || tellsOfLackOfMemory() ||
                   desktop.log().contains("Finding Edges in Image... - hasFinished");
        });
        if (desktop.editorRuns() && tellsOfLackOfMemory()) {
            desktop.press("Return");
            desktop.waitUntil("the end or the window", [&] {
                return !desktop.editorRuns() || desktop.windowWithKeyboard().startsWith("Orvale 3: ");
            });
        }
        if (desktop.editorRuns()) {
            desktop.waitForWindow("^Orvale 3: ");
            desktop.press("ctrl+q");
        }
        expectZeroOrElevenAndItsWords(desktop, desktop.waitForExit());
        EXPECT_TRUE(harness::contentsOf(picture) == sent);
    }
}

enum class Start { Opened, EndedShort };

/// Starts the editor under `cap` and quits it once its window has the keyboard. Fails the test where the run
/// ends otherwise than with 0 from the window or with 11 and its words.
Start startUnder(Desktop& desktop, qint64 cap)
{
    SCOPED_TRACE(std::to_string(double(cap) / MB) + " MB");
    desktop.capAddressSpace(cap);
    desktop.start();
    desktop.waitUntil("the window or the end",
                      [&] { return !desktop.editorRuns() || desktop.windowWithKeyboard() == "Orvale 3"; });
    const bool opened = desktop.editorRuns();
    if (opened)
        desktop.press("ctrl+q");
    int status = 0;
    try {
        status = desktop.waitForExit();
    } catch (const std::runtime_error& crash) {
        ADD_FAILURE() << crash.what();
        return Start::EndedShort;
    }
    expectZeroOrElevenAndItsWords(desktop, status);
    EXPECT_TRUE(status == 11 || opened);
    return opened ? Start::Opened : Start::EndedShort;
}

// While the window was built and first drawn, the toolkit and the C libraries under it wrote to blocks
// that had found no room, and a start a little short of memory could end with a segmentation fault deep
// inside them. Every cap from 16 MB below the least that opens the window to 4 MB above it ends with the
// window or with 11 and its words.
TEST(ShortOfMemory, AStartUnderAnyCapOpensTheWindowOrEndsWithElevenAndItsWords)
{
    Desktop desktop;
    desktop.acceptAgreementBeforehand();
    // Roughly the least that opens the window here: what the build and the system need varies.
    const qint64 enough =
        leastCapThat([&](qint64 cap) { return startUnder(desktop, cap) == Start::Opened; }, 2 * MB);
    int opened = 0;
    int endedShort = 0;
    // On a busy machine the least room moves by a few megabytes from start to start (141 MB opened, 141.5 to
    // 143.5 did not); where none opened up to 4 MB above, go on until one does.
    for (qint64 cap = enough - 16 * MB; cap <= enough + 4 * MB || (opened == 0 && cap <= enough + 24 * MB);
         cap += MB / 2)
        ++(startUnder(desktop, cap) == Start::Opened ? opened : endedShort);
    EXPECT_GT(opened, 0);
    EXPECT_GT(endedShort, 0);
}

/// Roughly the least cap under which a start shows the window that `shown` tells of, which `leave` closes.
qint64 leastThatShows(Desktop& desktop, const std::function<bool()>& shown, const QString& leave)
{
    return leastCapThat(
        [&](qint64 cap) {
            desktop.capAddressSpace(cap);
            desktop.start();
            desktop.waitUntil("a window or the end", [&] { return !desktop.editorRuns() || shown(); });
            const bool showed = desktop.editorRuns();
            if (showed)
                desktop.press(leave);
            desktop.waitForExit();
            return showed;
        },
        MB);
}

// Started with a large picture a little above the least room that opens the window, the window was drawn as
// the picture was read, and it told why the picture could not be opened, in allocations of the toolkit's that
// found no room: the run ended with a segmentation fault or an abort. Every cap from 1 MB below that least to
// 6 MB above it ends with the window, the picture open or a box that says why not, or with 11 and its words.
TEST(ShortOfMemory, AStartWithALargePictureJustAboveTheLeastRoomEndsWithTheWindowOrElevenAndItsWords)
{
    Desktop desktop;
    desktop.acceptAgreementBeforehand();
    const QString picture = writeLargePicture(desktop);
    const qint64 least = leastThatShows(
        desktop, [&] { return desktop.windowWithKeyboard() == "Orvale 3"; }, "ctrl+q");
    for (qint64 cap = least - MB; cap <= least + 6 * MB; cap += MB / 2) {
        SCOPED_TRACE(std::to_string(double(cap - least) / MB) + " MB above the least");
        desktop.capAddressSpace(cap);
        desktop.start({picture});
        // A box beside the window, which bears the same title.
        const auto tells = [&] { return desktop.windowsShown("Orvale 3") >= 2; };
        desktop.waitUntil("the picture, a box or the end", [&] {
            return !desktop.editorRuns() || desktop.windowWithKeyboard().startsWith("Orvale 3: ") || tells();
        });
        if (desktop.editorRuns() && tells()) {
            desktop.press("Return");
            desktop.waitUntil("the end or the window", [&] {
                return !desktop.editorRuns() ||
                       (!tells() && desktop.windowWithKeyboard().startsWith("Orvale 3"));
            });
        }
        if (desktop.editorRuns())
            desktop.press("ctrl+q");
        try {
            expectZeroOrElevenAndItsWords(desktop, desktop.waitForExit());
        } catch (const std::runtime_error& crash) {
            ADD_FAILURE() << crash.what();
        }
    }
}

// On a screen of 1920 by 1080, just above the least room that opens the window, the About box and the
// Workspace Settings ended the run with a segmentation fault as they opened or closed, in the paint of the
// window behind them: its own paint, between its panels and bars, clips to dozens of rectangles, and that
// clip found no room. At a few caps a little above that least, found to 16 KB, each opens, is drawn and
// closes, and the run quits; the window behind may wait for room meanwhile, and say so in its title, but it
// waited some 30 s after the dialog had gone, until the toolkit gave back the splash's pictures that it kept.
TEST(ShortOfMemory, DialogsJustAboveTheLeastRoomOfAFullScreenWindowOpenAndClose)
{
    constexpr qint64 KB = 1024;
    struct Step {
        const char* keys;
        const char* title;
    };
    const Step steps[] = {{"alt+e w", "Workspace Settings"}, {"alt+h a", "About Orvale 3"}};
    Desktop desktop({1920, 1080});
    desktop.acceptAgreementBeforehand();
    // Drawn, as its title says: one that waits for room says so there.
    const auto drawn = [&](const QString& title) { return desktop.windowWithKeyboard() == title; };
    const qint64 enough = leastCapThat([&](qint64 cap) { return opensAndQuitsUnder(desktop, cap); }, 16 * KB);
    int opened = 0;
    // The least room moves from start to start on a busy machine: where none opened, go on until one does.
    for (qint64 above = 40 * KB; above <= 120 * KB || (opened == 0 && above <= 2 * MB); above += 40 * KB)
        for (const Step& step : steps) {
            SCOPED_TRACE(std::string(step.keys) + ", " + std::to_string(above / KB) + " KB above the least");
            desktop.capAddressSpace(enough + above);
            try {
                desktop.start();
                desktop.waitUntil("the window or the end",
                                  [&] { return !desktop.editorRuns() || drawn("Orvale 3"); });
                if (desktop.editorRuns()) {
                    // A menu takes the next key once it is drawn.
                    for (const QString& key : QString(step.keys).split(' ')) {
                        desktop.press(key);
                        QTest::qWait(300);
                    }
                    desktop.waitUntil("the dialog or the end",
                                      [&] { return !desktop.editorRuns() || drawn(step.title); });
                    if (desktop.editorRuns()) {
                        ++opened;
                        desktop.press("Escape");
                        // Drawn again within a moment of the dialog's going, in the room that the dialog
                        // held and that the pictures kept to draw sooner held.
                        QDeadlineTimer soon(5000);
                        while (desktop.editorRuns() && !drawn("Orvale 3") && !soon.hasExpired())
                            QTest::qWait(100);
                        EXPECT_TRUE(!desktop.editorRuns() || drawn("Orvale 3"))
                            << desktop.windowWithKeyboard().toStdString();
                    }
                    if (desktop.editorRuns())
                        desktop.press("ctrl+q");
                }
                expectZeroOrElevenAndItsWords(desktop, desktop.waitForExit());
            } catch (const std::runtime_error& failure) {
                ADD_FAILURE() << failure.what();
                endAfterAFailure(desktop);
            }
        }
    EXPECT_GT(opened, 0);
}

// On a screen of 1920 by 1080, some 8 MB above the least room that opens the window, File > Open and Load
// Project ended the run with a segmentation fault as the dialog's window was made: the toolkit copies the
// window's icon, in every size it has, into blocks that it does not check. Over the band where that came,
// each opens its dialog, is refused in a box, or ends with 11 and its words; above it, each opens.
TEST(ShortOfMemory, FileDialogsSomeMegabytesAboveTheLeastRoomOpenOrAreRefusedInWords)
{
    constexpr qint64 KB = 1024;
    struct Step {
        const char* key;
        const char* title;
    };
    const Step steps[] = {{"ctrl+o", "Open"}, {"ctrl+alt+o", "Load Project"}};
    Desktop desktop({1920, 1080});
    desktop.acceptAgreementBeforehand();
    const auto mainWindowDrawn = [&] { return desktop.windowWithKeyboard() == "Orvale 3"; };
    // A box beside the window, which bears the same title while the window behind is drawn, and its own while
    // that waits for room.
    const auto tells = [&] {
        return desktop.windowsShown("Orvale 3") >= 2 ||
               (mainWindowDrawn() && desktop.windowsShown("Orvale 3 - not enough memory to draw: nothing is "
                                                          "lost, it is drawn once there is room") == 1);
    };
    const qint64 enough = leastCapThat([&](qint64 cap) { return opensAndQuitsUnder(desktop, cap); }, 16 * KB);
    for (const Step& step : steps) {
        int openedAtTheTop = 0;
        constexpr qint64 top = 9400 * KB;
        for (qint64 above = 7400 * KB; above <= top || (openedAtTheTop == 0 && above <= 12 * MB);
             above += 200 * KB) {
            SCOPED_TRACE(std::string(step.key) + ", " + std::to_string(above / KB) + " KB above the least");
            desktop.capAddressSpace(enough + above);
            try {
                desktop.start();
                desktop.waitUntil("the window or the end",
                                  [&] { return !desktop.editorRuns() || mainWindowDrawn(); });
                if (desktop.editorRuns()) {
                    desktop.press(step.key);
                    desktop.waitUntil("the dialog, a box or the end", [&] {
                        return !desktop.editorRuns() || desktop.windowWithKeyboard() == step.title || tells();
                    });
                    if (desktop.editorRuns()) {
                        openedAtTheTop += above >= top && desktop.windowWithKeyboard() == step.title;
                        desktop.press(tells() ? "Return" : "Escape");
                        desktop.waitUntil("the window or the end", [&] {
                            return !desktop.editorRuns() ||
                                   (!tells() && desktop.windowWithKeyboard() != step.title);
                        });
                    }
                    if (desktop.editorRuns())
                        desktop.press("ctrl+q");
                }
                expectZeroOrElevenAndItsWords(desktop, desktop.waitForExit());
            } catch (const std::runtime_error& failure) {
                ADD_FAILURE() << failure.what();
                endAfterAFailure(desktop);
            }
        }
        EXPECT_GT(openedAtTheTop, 0) << step.key;
    }
}

/// Quits a run that may hold unsaved work, or a box over its window, giving the work up.
void quitDiscarding(Desktop& desktop)
{
    try {
        if (desktop.editorRuns() && !desktop.windowWithKeyboard().startsWith("Orvale 3: "))
            desktop.press("Return");
        if (desktop.editorRuns())
            desktop.press("ctrl+q");
        desktop.waitUntil("the box or the end", [&] {
            return !desktop.editorRuns() || desktop.windowWithKeyboard() == "Unsaved changes";
        });
        if (desktop.editorRuns()) {
            desktop.press("Tab");
            desktop.press("space");
        }
        desktop.waitForExit();
    } catch (const std::runtime_error&) {
        endAfterAFailure(desktop);
    }
}

/// Starts the editor under `cap` with `picture` and paints a stroke of the Delete Exact Brush, which needs
/// no edges, on its ground: whether the stroke was painted, with the window in front and the run going.
/// A box that tells that the edges found no room is answered first.
bool startWithUnsavedWork(Desktop& desktop, qint64 cap, const QString& picture)
{
    desktop.capAddressSpace(cap);
    desktop.start({picture});
    const auto mainWindow = [&] { return desktop.windowWithKeyboard().startsWith("Orvale 3: "); };
    const auto tells = [&] { return desktop.windowWithKeyboard() == "Orvale 3"; };
    const auto painted = [&] { return desktop.log().contains("Brushing... - hasFinished"); };
    try {
        desktop.waitUntil("the edges, a box or the end", [&] {
            return !desktop.editorRuns() || tells() ||
                   (mainWindow() && desktop.log().contains("Finding Edges in Image... - hasFinished"));
        });
        // The box may come a moment after the edges' end.
        QTest::qWait(500);
        if (desktop.editorRuns() && tells()) {
            desktop.press("Return");
            desktop.waitUntil("the window or the end", [&] { return !desktop.editorRuns() || mainWindow(); });
        }
        if (desktop.editorRuns() && mainWindow()) {
            const QPoint start = subject::groundOnScreen(desktop) + QPoint(40, 0);
            for (int tries = 0; tries < 2 && !desktop.engineBegins("Brushing...", 0); ++tries) {
                desktop.press("d");
                desktop.drag(start, start + QPoint(0, 60));
                desktop.engineBegins("Brushing...", 5'000);
            }
            desktop.waitUntil("the stroke or the end", [&] {
                return !desktop.editorRuns() || painted() || !desktop.engineBegins("Brushing...", 0);
            });
        }
        if (desktop.editorRuns() && painted() && mainWindow())
            return true;
    } catch (const std::runtime_error&) {
    }
    quitDiscarding(desktop);
    return false;
}

// The box that asks whether to lose unsaved work as the window closes was never tried short of memory. From
// the least room that holds a picture and a stroke up to 10 MB above it, the box opens, a Cancel keeps the
// work (the window asks again at the next close), and discarding the work quits with 0.
TEST(ShortOfMemory, TheQuitBoxFromTheLeastRoomUpKeepsTheWorkOrQuitsAsAnswered)
{
    Desktop desktop({1920, 1080});
    desktop.acceptAgreementBeforehand();
    const QString picture = desktop.path("disc.png");
    ASSERT_TRUE(subject::picture().save(picture));
    const auto mainWindow = [&] { return desktop.windowWithKeyboard().startsWith("Orvale 3: "); };
    const auto asks = [&] { return desktop.windowWithKeyboard() == "Unsaved changes"; };
    const qint64 least = leastCapThat(
        [&](qint64 cap) {
            const bool painted = startWithUnsavedWork(desktop, cap, picture);
            if (painted)
                quitDiscarding(desktop);
            return painted;
        },
        MB / 4);
    int asked = 0;
    for (qint64 cap = least; cap <= least + 10 * MB; cap += MB / 2) {
        SCOPED_TRACE(std::to_string(double(cap - least) / MB) + " MB above the least");
        if (!startWithUnsavedWork(desktop, cap, picture))
            continue;
        try {
            desktop.press("ctrl+q");
            desktop.waitUntil("the box or the end", [&] { return !desktop.editorRuns() || asks(); });
            ASSERT_TRUE(desktop.editorRuns())
                << "ended with the work unsaved: " << desktop.errors().toStdString();
            ++asked;
            desktop.press("Escape");
            desktop.waitUntil("the window or the end", [&] { return !desktop.editorRuns() || mainWindow(); });
            ASSERT_TRUE(desktop.editorRuns())
                << "ended with the work unsaved: " << desktop.errors().toStdString();
            desktop.press("ctrl+q");
            desktop.waitUntil("the box again or the end", [&] { return !desktop.editorRuns() || asks(); });
            ASSERT_TRUE(desktop.editorRuns())
                << "ended with the work unsaved: " << desktop.errors().toStdString();
            desktop.press("Tab");
            desktop.press("space");
            EXPECT_EQ(desktop.waitForExit(), 0) << desktop.errors().toStdString();
        } catch (const std::runtime_error& failure) {
            ADD_FAILURE() << failure.what();
            quitDiscarding(desktop);
        }
    }
    EXPECT_GT(asked, 0);
}

// The plug-ins' dialog, and the folder dialog that it opens for an installation that it did not find, were
// never tried short of memory. From the least room that opens a full-screen window up to 10 MB above it, each
// opens, is refused in a box, or the run ends with 11 and its words; never with a signal.
TEST(ShortOfMemory, ThePluginsFolderDialogFromTheLeastRoomUpOpensOrIsRefusedInWords)
{
    constexpr qint64 KB = 1024;
    Desktop desktop({1920, 1080});
    desktop.acceptAgreementBeforehand();
    // The dialog opens only beside the plug-ins that it links, in the program's own folder.
    const QString folder = desktop.path("program");
    ASSERT_TRUE(QDir().mkpath(folder + "/Orvale 3.plugin") &&
                QDir().mkpath(folder + "/Orvale 3.ApertureEdit"));
    ASSERT_TRUE(QFile::copy(QCoreApplication::applicationDirPath() + "/orvale", folder + "/orvale"));
    desktop.useProgram(folder + "/orvale");
    const QString plugins = "Enable plug-ins";
    const auto mainWindowDrawn = [&] { return desktop.windowWithKeyboard() == "Orvale 3"; };
    // A box beside the window, which bears the same title.
    const auto tells = [&] { return desktop.windowsShown("Orvale 3") >= 2; };
    const qint64 enough = leastCapThat([&](qint64 cap) { return opensAndQuitsUnder(desktop, cap); }, 16 * KB);
    int opened = 0;
    for (qint64 above = 0; above <= 10 * MB; above += 500 * KB) {
        SCOPED_TRACE(std::to_string(above / KB) + " KB above the least");
        desktop.capAddressSpace(enough + above);
        try {
            desktop.start();
            desktop.waitUntil("the window or the end",
                              [&] { return !desktop.editorRuns() || mainWindowDrawn(); });
            if (desktop.editorRuns()) {
                // A menu takes the next key once it is drawn.
                desktop.press("alt+h");
                QTest::qWait(300);
                desktop.press("p");
                desktop.waitUntil("the plug-ins, a box or the end", [&] {
                    return !desktop.editorRuns() || desktop.windowWithKeyboard() == plugins || tells();
                });
            }
            if (desktop.editorRuns() && desktop.windowWithKeyboard() == plugins) {
                // Select..., beside Custom.
                desktop.click(desktop.placeOf(plugins).topLeft() + QPoint(415, 247));
                desktop.waitUntil("the folder dialog, a box or the end", [&] {
                    return !desktop.editorRuns() || desktop.windowWithKeyboard() == "Find Directory" ||
                           tells();
                });
                if (desktop.editorRuns()) {
                    opened += desktop.windowWithKeyboard() == "Find Directory";
                    desktop.press(tells() ? "Return" : "Escape");
                    // The box that refused it belongs to the main window, which then takes the keyboard.
                    desktop.waitUntil("the plug-ins, the window or the end", [&] {
                        return !desktop.editorRuns() ||
                               (!tells() && (desktop.windowWithKeyboard() == plugins || mainWindowDrawn()));
                    });
                }
                if (desktop.editorRuns() && desktop.windowWithKeyboard() == plugins)
                    desktop.press("Escape");
            } else if (desktop.editorRuns() && tells()) {
                desktop.press("Return");
            }
            if (desktop.editorRuns()) {
                desktop.waitUntil("the window or the end",
                                  [&] { return !desktop.editorRuns() || mainWindowDrawn(); });
                desktop.press("ctrl+q");
            }
            expectZeroOrElevenAndItsWords(desktop, desktop.waitForExit());
        } catch (const std::runtime_error& failure) {
            ADD_FAILURE() << failure.what();
            endAfterAFailure(desktop);
        }
    }
    EXPECT_GT(opened, 0);
}

// The agreement is a smaller window than the editor's: with room for it alone, the start ends for lack of
// memory once it has been accepted. What the user accepted was kept in memory until the settings were next
// copied to their folder, and the start ended without copying them: the agreement was asked for again at
// every start.
TEST(ShortOfMemory, AnAgreementAcceptedJustBeforeTheStartRunsShortIsKept)
{
    Desktop desktop;
    const QString settings = desktop.path("Haldor/Orvale3.conf");
    const auto asksForAgreement = [&] { return desktop.windowWithKeyboard() == "Welcome to Orvale 3"; };
    const qint64 least = leastThatShows(desktop, asksForAgreement, "Escape");
    // On a busy machine the least room moves from start to start: where a cap left room for the window, a
    // smaller one is tried, with the agreement not yet accepted.
    bool endedShort = false;
    for (qint64 cap = least + 2 * MB; cap > least && !endedShort; cap -= MB / 2) {
        SCOPED_TRACE(std::to_string(double(cap - least) / MB) + " MB above the least");
        QFile::remove(settings);
        desktop.capAddressSpace(cap);
        desktop.start();
        desktop.waitUntil("the agreement or the end",
                          [&] { return !desktop.editorRuns() || asksForAgreement(); });
        ASSERT_TRUE(desktop.editorRuns()) << desktop.errors().toStdString();
        desktop.press("Return");
        desktop.waitUntil("the end or the window", [&] {
            return !desktop.editorRuns() || desktop.windowWithKeyboard() == "Orvale 3";
        });
        // The window may come before the start has ended, which then finds no room.
        if (desktop.editorRuns())
            desktop.press("ctrl+q");
        const int status = desktop.waitForExit();
        endedShort = status == 11;
        if (!endedShort) {
            EXPECT_EQ(status, 0) << desktop.errors().toStdString();
            continue;
        }
        EXPECT_TRUE(desktop.errors().contains("orvale: out of memory")) << desktop.errors().toStdString();
        EXPECT_EQ(QSettings(settings, QSettings::IniFormat).value("AcceptedAgreementVersion").toInt(), 1);
    }
    EXPECT_TRUE(endedShort) << "Every cap left room for the window: none shows the end";
}

#endif

} // namespace
