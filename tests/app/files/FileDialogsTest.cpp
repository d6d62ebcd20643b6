#include "files/FileDialogs.h"
#include "app/files/RecordingHost.h"
#include "app/harness/Processes.h"

#include <QApplication>
#include <QIcon>
#include <QPixmap>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

// A file dialog that finds no room for its window is refused, and the box that says so names what the user
// asked for, as the look for room before it does: it named the dialog's title ("Open", "Load Project").
TEST(FileDialogs, ADialogRefusedForWantOfRoomNamesTheTaskAskedFor)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    enum class Asked { FileToOpen, FileToSave, Folder };
    const auto refused = [](Asked asked) {
        RecordingHost host;
        // The toolkit converts each size of the icon as it makes the dialog's window: some 140 MB here.
        QPixmap icon(3000, 3000);
        icon.fill(Qt::red);
        QApplication::setWindowIcon(QIcon(icon));
        icon = QPixmap();
        harness::capAddressSpace(rlim_t(32) << 20);
        const QString chosen = asked == Asked::FileToOpen
                                   ? askForFileToOpen(nullptr, "Loading a project", "Load Project", {}, "*")
                               : asked == Asked::FileToSave
                                   ? askForFileToSave(nullptr, "Saving the project", "Save Project", {}, "*")
                                   : askForFolder(nullptr, "Choosing a folder");
        std::fprintf(stderr, "[%s] %s\n", qPrintable(chosen), qPrintable(host.errors.join(" | ")));
        std::_Exit(EXIT_SUCCESS);
    };
    const harness::OneArenaInFreshChildren oneArena;
    EXPECT_EXIT(refused(Asked::FileToOpen), testing::ExitedWithCode(EXIT_SUCCESS),
                "\\[\\] Loading a project: Out of memory\n$");
    EXPECT_EXIT(refused(Asked::FileToSave), testing::ExitedWithCode(EXIT_SUCCESS),
                "\\[\\] Saving the project: Out of memory\n$");
    EXPECT_EXIT(refused(Asked::Folder), testing::ExitedWithCode(EXIT_SUCCESS),
                "\\[\\] Choosing a folder: Out of memory\n$");
}
