#include "platform/AppleAuthorisor.h"

#include "app/harness/Dialogs.h"
#include "app/harness/Tools.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using haldor::AppleAuthorisor;

TEST(AppleAuthorisor, PassesArgumentsWholeAndAnswersWithTheToolsOwnStatus)
{
    harness::RecordingToolRunner runner;
    const harness::DialogAnswerer user;
    const QTemporaryDir folder;
    // A shell would split or expand this name, so one folder entry of exactly this name shows that
    // the argument arrived whole.
    const QString name = "a b; $(c) 'd' é";

    AppleAuthorisor authorisor(nullptr, "test");
    EXPECT_EQ(runner.prompts, 1);
    EXPECT_TRUE(authorisor.execute("/bin/mkdir", {folder.filePath(name)}));
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList(name));

    // A command that runs and fails gives false but costs no rights and shows no box, unlike a
    // refusal.
    EXPECT_FALSE(authorisor.execute("/bin/false", {}));
    EXPECT_TRUE(authorisor.hasRights());
    EXPECT_TRUE(user.boxes().isEmpty());
}

TEST(AppleAuthorisor, ARefusalIsReportedOnceAndIsFinal)
{
    const struct {
        int promptsGranted;
        int status;
    } cases[] = {{0, 126}, {0, 127}, {0, ToolRunner::NotStarted}, {1, 126}, {1, 127}};
    for (const auto& [promptsGranted, status] : cases) {
        SCOPED_TRACE(testing::Message() << "status " << status << " after " << promptsGranted);
        harness::RecordingToolRunner runner;
        runner.promptsGranted = promptsGranted;
        runner.refusalStatus = status;
        const harness::DialogAnswerer user;

        AppleAuthorisor authorisor(nullptr, "do this");
        EXPECT_FALSE(authorisor.execute("/bin/true", {}));
        EXPECT_FALSE(authorisor.execute("/bin/true", {}));

        EXPECT_FALSE(authorisor.hasRights());
        // With 0 granted the constructor's prompt is refused, giving 1; with 1 granted the first
        // execute prompts again and is refused, giving 2. The second execute adds none.
        EXPECT_EQ(runner.prompts, promptsGranted + 1);
        ASSERT_EQ(user.boxes().size(), 1);
        EXPECT_EQ(user.boxes()[0].title, "Insufficient privileges");
        EXPECT_EQ(user.boxes()[0].text, "You need to be an administrator of this computer to do this.");
    }
}
