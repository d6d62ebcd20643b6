/*
 * Saves, copies and restores snapshots of the document over the real engine. Before each restore
 * that should succeed the model holds another picture, so what is found afterwards came from the
 * snapshot.
 */
#include "files/SavedCutoutState.h"
#include "app/harness/DocumentFixture.h"
#include "app/harness/Files.h"
#include "files/FileHandler.h"

#include <QTemporaryDir>

namespace {

class SavedState : public harness::DocumentFixture {
protected:
    bool restore(SavedCutoutState& state)
    {
        const bool restored = state.restore();
        waitUntilIdle();
        return restored;
    }

    FileHandler files;
};

TEST_F(SavedState, TheImageIsKeptUntilASnapshotIsSafelyWritten)
{
    EXPECT_FALSE(SavedCutoutState().restore());

    const QImage kept = harness::discPicture({40, 30});
    SavedCutoutState state(new OvSourceImage(NamedImage(kept)));
    EXPECT_FALSE(state.save()) << "there is no document";
    open(harness::noisePicture(96, 64));
    {
        // Noise of 96 x 64 pixels does not compress to 1000 bytes, so this write fails, and the
        // state must still hold `kept`.
        const harness::FileSizeLimit fullDisk(1000);
        EXPECT_FALSE(state.save());
    }
    SavedCutoutState copy(state);
    // `state` comes twice because a restore must not use up what it holds.
    for (SavedCutoutState* each : {&state, &state, &copy}) {
        open();
        ASSERT_TRUE(restore(*each));
        EXPECT_EQ(model().workingImage(), kept);
    }
}

TEST_F(SavedState, ASnapshotHoldsQueuedEditsAndItsCopyGoesItsOwnWay)
{
    SavedCutoutState state;
    open();
    // Nothing waits for the stroke here: `save()` must see it done, or the count below could be 0.
    queue().submit(newBrushCommand(PxStForeground, {10, 10}, {20, 20}));
    ASSERT_TRUE(state.save());
    const QByteArray first = statusBytes();
    ASSERT_GT(countStatus(PxStForeground), 0);

    SavedCutoutState copy(state);
    open(harness::discPicture({40, 30}));
    ASSERT_TRUE(state.save());
    const QTemporaryDir folder;
    // Gives `files` a project path, which the restore must clear.
    ASSERT_TRUE(files.writeProjectFile(folder.filePath("other.ovpj")));

    ASSERT_TRUE(restore(copy));
    EXPECT_EQ(statusBytes(), first);
    EXPECT_TRUE(files.projectPath().isEmpty());
    ASSERT_TRUE(restore(state));
    EXPECT_EQ(model().workingSize(), QSize(40, 30));
}

} // namespace
