/*
 * Runs the tests in a home folder that is deleted at the end, without a screen and with empty
 * settings for each test. The environment is set before the QApplication is made, which reads it
 * as it starts.
 */
#include <QApplication>
#include <QDir>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

/// Points everything that names a folder of the user's at `home`.
void moveHomeTo(const QDir& home)
{
    for (const char* variable : {"HOME", "TMPDIR", "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS", "XDG_DATA_HOME",
                                 "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"})
        qputenv(variable, QFile::encodeName(home.path()));
}

class EmptySettingsForEachTest : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo&) override { QSettings().clear(); }
};

} // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);

    const QTemporaryDir home;
    if (!home.isValid())
        qFatal("Cannot make a home folder for the tests");
    moveHomeTo(home.path());
    qputenv("QT_QPA_PLATFORM", "offscreen");

    const QApplication application(argc, argv);
    QApplication::setOrganizationName("Haldor");
    QApplication::setApplicationName("Orvale3");
    QApplication::setStyle("Fusion");

    // The list of listeners owns this one and deletes it, so it must come from `new`.
    testing::UnitTest::GetInstance()->listeners().Append(new EmptySettingsForEachTest);
    return RUN_ALL_TESTS();
}
