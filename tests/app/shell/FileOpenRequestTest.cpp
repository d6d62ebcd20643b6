#include "app/harness/Files.h"
#include "app/window/WindowFixture.h"
#include "host/GasPipe.h"
#include "shell/OvApplication.h"

using FileOpenRequest = WindowFixture;

TEST_F(FileOpenRequest, AControlFileOnlyPublishesItsPathsAndAnUnreadableOneDoesNoHarm)
{
    start();
    ASSERT_TRUE(harness::discPicture().save(path("job.ovpx.png")));
    OvApplication::openRequestedFile(window(), path("job.ovpx.png"));
    settle();

    const harness::DialogAnswerer user;
    harness::writeFile(path("JOB.OVPX"), "<in id='imageIn' src='other.png'/>");
    for (const char* name : {"JOB.OVPX", "missing.ovpx"}) {
        OvApplication::openRequestedFile(window(), path(name));
        EXPECT_EQ(gasPipeInputPath(), path("other.png"));
        ASSERT_TRUE(model().sourceImage());
        EXPECT_EQ(model().sourceImage()->filename(), path("job.ovpx.png"));
    }
    EXPECT_TRUE(user.boxes().isEmpty());
}
