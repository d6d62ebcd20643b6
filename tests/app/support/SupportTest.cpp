#include "app/harness/Dialogs.h"
#include "app/harness/Processes.h"
#include "app/harness/SettingsFile.h"
#include "support/AppLog.h"
#include "support/AppLogStream.h"
#include "support/Geometry.h"
#include "support/MainFrame.h"
#include "support/WkColor.h"

#include <QAction>
#include <QCheckBox>
#include <QColorDialog>
#include <QDateTime>
#include <QMainWindow>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTemporaryDir>
#include <QThread>
#include <QToolButton>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <new>
#include <string>

TEST(Geometry, RoundsHalvesUpAndSurvivesWildValues)
{
    EXPECT_EQ(roundHalfUp(2.5), 3);
    EXPECT_EQ(roundHalfUp(-2.5), -2);
    EXPECT_EQ(coveringPixels({-0.5, 1.25, 2, 1}), QRect(-1, 1, 3, 2));
    EXPECT_EQ(floorToInt(std::nan("")), 0);
    EXPECT_GT(coveringPixels({-1e300, 0, 3e300, 1}).width(), 0);
}

TEST(MainFrame, ANoticeThatATipPassesOverComesBackForTheRestOfItsTime)
{
    QMainWindow frame;
    auto* box = new QCheckBox(QStringLiteral("Keep"));
    box->setStatusTip(QStringLiteral("Protect any existing Keep Mask"));
    frame.setCentralWidget(box);
    setMainFrame(&frame);
    // As the pointer enters the box and leaves it.
    const auto passOver = [box] {
        QStatusTipEvent enter(box->statusTip());
        QCoreApplication::sendEvent(box, &enter);
        EXPECT_EQ(statusMessage(), box->statusTip());
        QStatusTipEvent leave{QString()};
        QCoreApplication::sendEvent(box, &leave);
    };

    showStatusMessage(QStringLiteral("Saved."), 10000);
    passOver();
    EXPECT_EQ(statusMessage(), "Saved.");
    passOver();
    EXPECT_EQ(statusMessage(), "Saved.") << "every time";

    // Neither what has replaced the notice nor a notice whose time ran out under the tip comes back.
    frame.statusBar()->showMessage(QStringLiteral("Finding Edges in Image..."));
    passOver();
    EXPECT_EQ(statusMessage(), "");
    showStatusMessage(QStringLiteral("Saved."), 10000);
    showStatusMessage(QStringLiteral("Exiting ..."));
    passOver();
    EXPECT_EQ(statusMessage(), "");
    showStatusMessage(QStringLiteral("Saved."), 50);
    QStatusTipEvent enter(box->statusTip());
    QCoreApplication::sendEvent(box, &enter);
    QThread::msleep(80);
    QStatusTipEvent leave{QString()};
    QCoreApplication::sendEvent(box, &leave);
    EXPECT_EQ(statusMessage(), "");
    setMainFrame(nullptr);
}

// Entries of a menu have no tips, and tell an empty one as the pointer passes over them; a box whose tip
// showed as the notice came tells one as the pointer leaves it. Neither takes the notice away.
TEST(MainFrame, ANoticeOutlastsTheEmptyTipsOfWhatThePointerPasses)
{
    QMainWindow frame;
    auto* box = new QCheckBox(QStringLiteral("Keep"));
    box->setStatusTip(QStringLiteral("Protect any existing Keep Mask"));
    frame.setCentralWidget(box);
    QAction entry(QStringLiteral("Save Project"));
    setMainFrame(&frame);

    showStatusMessage(QStringLiteral("Saved."), 10000);
    entry.showStatusText(box);
    EXPECT_EQ(statusMessage(), "Saved.") << "an entry of a menu";

    QStatusTipEvent enter(box->statusTip());
    QCoreApplication::sendEvent(box, &enter);
    showStatusMessage(QStringLiteral("Saved again."), 10000);
    QStatusTipEvent leave{QString()};
    QCoreApplication::sendEvent(box, &leave);
    EXPECT_EQ(statusMessage(), "Saved again.") << "a box left after the notice came";

    // What is no notice of ours is cleared as before.
    frame.statusBar()->showMessage(QStringLiteral("Finding Edges in Image..."));
    entry.showStatusText(box);
    EXPECT_EQ(statusMessage(), "");
    setMainFrame(nullptr);
}
TEST(AppLog, WritesTimedLinesInAPrivateFolderAndPrunesOldFiles)
{
    const QTemporaryDir temp;
    const QDir folder(temp.filePath("logs"));
    ASSERT_TRUE(folder.mkpath("."));
    for (const int age : {6, 8}) {
        QFile log(folder.filePath(QString("%1.log").arg(age)));
        ASSERT_TRUE(log.open(QIODevice::WriteOnly));
        log.setFileTime(QDateTime::currentDateTime().addDays(-age), QFileDevice::FileModificationTime);
    }

    AppLogStream log(folder.path());
    log.writeLine("hello");

    EXPECT_TRUE(folder.exists("6.log"));
    EXPECT_FALSE(folder.exists("8.log"));
    struct stat status {};
    ASSERT_EQ(stat(qPrintable(folder.path()), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700U);
    QFile written(log.fileName());
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_TRUE(
        QString(written.readAll()).contains(QRegularExpression(R"(^\d\d:\d\d:\d\d\.\d{3} hello\n$)")));
}

TEST(AppLog, FollowsNoLink)
{
    const QTemporaryDir temp;
    const QTemporaryDir victim;
    ASSERT_TRUE(QFile::link(victim.path(), temp.filePath("logs")));

    AppLogStream log(temp.filePath("logs"));
    log.writeLine("hello");

    EXPECT_TRUE(QDir(victim.path()).isEmpty());
}

// Short of memory a line of the log is lost, and nothing is thrown: not into the toolkit, which warns where
// it could not start a thread and would then leave its pool waiting for good for that thread, nor out of the
// end of a line of the application's, which would end the run with a signal.
TEST(AppLog, ALineWithoutRoomToBeWrittenIsDroppedAndThrowsNothing)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const harness::OneArenaInFreshChildren oneArena;
    const QString text(1 << 20, 'x');
    const struct {
        const char* name;
        std::function<void()> write;
    } cases[] = {
        {"a warning of the toolkit",
         [&] {
             harness::capAddressSpace(0);
             AppLogStream::messageHandler(QtWarningMsg, {}, text);
         }},
        {"a line of the application",
         [&] {
             AppLogLine line = appLog();
             line << text;
             // Written as the line ends.
             harness::capAddressSpace(0);
         }},
        {"a line begun without room",
         [&] {
             harness::capAddressSpace(0);
             appLog() << "Saving " << text;
         }},
        {"a line that grows without room",
         [&] {
             AppLogLine line = appLog();
             line << "Saving ";
             harness::capAddressSpace(0);
             line << text << 42;
         }},
    };
    for (const auto& [name, write] : cases) {
        SCOPED_TRACE(name);
        const auto writeShortOfRoom = [&] {
            const char* outcome = "dropped";
            try {
                write();
            } catch (const std::bad_alloc&) {
                outcome = "thrown";
            }
            harness::liftAddressSpaceCap();
            std::fprintf(stderr, "%s\n", outcome);
            std::_Exit(0);
        };
#if defined(__SANITIZE_ADDRESS__)
        // The sanitizer of addresses takes room of its own to record where each allocation was made; under a
        // cap with no room left it may find none and end the child itself.
        const std::string answers = "^dropped\n$|AddressSanitizer failed to allocate|ERROR: Failed to mmap";
        const auto answered = [](int status) { return WIFEXITED(status) && WEXITSTATUS(status) <= 1; };
#else
        const std::string answers = "^dropped\n$";
        const auto answered = testing::ExitedWithCode(0);
#endif
        EXPECT_EXIT(writeShortOfRoom(), answered, answers);
    }
}

TEST(WkColor, PersistsRevertsAndRestores)
{
    {
        WkColor colour(Qt::green, "Leaf", "Leaf", true);
        const harness::DialogAnswerer user([](QDialog& dialog) {
            dynamic_cast<QColorDialog&>(dialog).setCurrentColor(Qt::red);
            dialog.accept();
        });
        colour.action()->trigger();
    }
    WkColor colour(Qt::green, "Leaf", "Leaf", true);
    EXPECT_EQ(colour.colour(), Qt::red);

    const QSignalSpy changes(&colour, &WkColor::colorChanged);
    colour.restoreDefaultSlot();
    EXPECT_EQ(colour.colour(), Qt::green);
    colour.revertChangeSlot();
    EXPECT_EQ(colour.colour(), Qt::red);
    EXPECT_EQ(changes.size(), 2);

    delete colour.toolButton(); // as the widget that holds it would
    EXPECT_EQ(colour.toolButton()->toolTip(), "Change Leaf color");
}

// The custom colours are shared by every window: one shows the colours that another put in their slots since
// it last showed them, and keeps them there where its user fills another slot.
TEST(WkColor, TheCustomColoursKeepWhatAnotherWindowPutInTheirSlots)
{
    WkColor colour(Qt::green, "Leaf", "Leaf", false);
    const auto choose = [&](const std::function<void()>& inTheDialog) {
        const harness::DialogAnswerer user([&](QDialog& dialog) {
            inTheDialog();
            dynamic_cast<QColorDialog&>(dialog).setCurrentColor(Qt::red);
            dialog.accept();
        });
        colour.action()->trigger();
    };
    choose([] { QColorDialog::setCustomColor(2, Qt::yellow); });
    const QRgb blue = QColor(Qt::blue).rgba();
    // As another window's slot, taken in here.
    QSettings().setValue("Colors/CustomColor5", blue);
    QRgb shown = 0;
    choose([&] {
        shown = QColorDialog::customColor(5).rgba();
        QColorDialog::setCustomColor(3, Qt::red);
    });
    EXPECT_EQ(shown, blue);
    const QSettings settings;
    EXPECT_EQ(settings.value("Colors/CustomColor5").toUInt(), blue);
    EXPECT_EQ(settings.value("Colors/CustomColor3").toUInt(), QColor(Qt::red).rgba());
    EXPECT_EQ(settings.value("Colors/CustomColor2").toUInt(), QColor(Qt::yellow).rgba());
}

// As a persistent widget's: each value stored rewrites the settings file, which a colour kept as stored
// leaves as it is.
TEST(WkColor, KeptAsStoredLeavesTheSettingsFileAsItIs)
{
    {
        const WkColor stored(Qt::green, "Leaf", "Leaf", true);
    }
    const QByteArray asLeft = harness::markSettingsFile();
    ASSERT_TRUE(asLeft.contains("Leaf="));
    {
        const WkColor kept(Qt::blue, "Leaf", "Leaf", true);
        EXPECT_EQ(kept.colour(), Qt::green);
    }
    EXPECT_EQ(harness::settingsFileBytes().toStdString(), asLeft.toStdString());
}

TEST(WkColor, FromAProjectNeverWritesSettings)
{
    {
        const WkColor colour(QVariantMap{{"qColor_", QColor(Qt::red)}, {"keyname_", "Any"}, {"persist_", 1}});
        EXPECT_EQ(colour.colour(), Qt::red);
    }
    EXPECT_TRUE(QSettings().allKeys().isEmpty());
}
