#include "app/files/OddFiles.h"
#include "app/harness/Files.h"
#include "app/window/WindowFixture.h"
#include "host/GasPipe.h"
#include "shell/OvApplication.h"

#include <QDir>

#include <sys/stat.h>

using FileOpenRequest = WindowFixture;

TEST_F(FileOpenRequest, AControlFileOnlyPublishesItsPathsAndOneThatCouldNotTakeTheCutoutIsRefused)
{
    start();
    ASSERT_TRUE(harness::discPicture().save(path("job.ovpx.png")));
    OvApplication::openRequestedFile(window(), path("job.ovpx.png"));
    settle();

    const harness::DialogAnswerer user;
    harness::writeFile(path("JOB.OVPX"),
                       "<j><i id='imageIn' src='other.png'/><o id='imageOut' src='cut.png'/></j>");
    OvApplication::openRequestedFile(window(), path("JOB.OVPX"));
    EXPECT_EQ(gasPipeInputPath(), path("other.png"));
    EXPECT_EQ(gasPipeOutputPath(), path("cut.png"));
    EXPECT_TRUE(user.boxes().isEmpty());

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
        if (!xml.isEmpty())
            harness::writeFile(path(name), xml);
        const qsizetype boxesBefore = user.boxes().size();
        EXPECT_FALSE(oddfiles::waitsForAWriter(
            path("pipe.ovpx"), [&] { OvApplication::openRequestedFile(window(), path(name)); }));

        ASSERT_EQ(user.boxes().size(), boxesBefore + 1);
        EXPECT_TRUE(user.boxes().last().text.contains(path(name)));
        EXPECT_TRUE(user.boxes().last().text.contains(reason)) << user.boxes().last().text.toStdString();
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
    EXPECT_TRUE(OvApplication::takeRequestedFile(path("job.ovpx"), waiting));
    EXPECT_EQ(waiting, "earlier.png");
    EXPECT_EQ(gasPipeInputPath(), path("early.png"));
    EXPECT_EQ(gasPipeOutputPath(), path("cut.png"));
    EXPECT_TRUE(user.boxes().isEmpty());

    harness::writeFile(path("nowhere.OVPX"), "<i id='imageIn' src='other.png'/>");
    EXPECT_TRUE(OvApplication::takeRequestedFile(path("nowhere.OVPX"), waiting));
    EXPECT_EQ(waiting, "earlier.png");
    ASSERT_EQ(user.boxes().size(), 1);
    EXPECT_TRUE(user.boxes().last().text.contains(path("nowhere.OVPX")));
    EXPECT_TRUE(user.boxes().last().text.contains("names no \"imageOut\""))
        << user.boxes().last().text.toStdString();
    EXPECT_EQ(gasPipeOutputPath(), path("cut.png"));

    EXPECT_FALSE(OvApplication::takeRequestedFile(path("picture.png"), waiting));
    EXPECT_EQ(waiting, path("picture.png"));
    EXPECT_EQ(user.boxes().size(), 1);
}
