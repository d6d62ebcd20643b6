/*
 * Checks how an XML control file is read: which elements count, how their paths are formed, and
 * which files and contents are refused. Loading a `GasPipe` publishes the paths that free
 * functions such as `gasPipeInputPath` answer. As those are shared by the whole process, a test
 * that expects no change compares them with the value from before. Malformed XML makes loading
 * answer false, whereas a file that cannot be taken at all throws a `HostError`.
 */
#include "host/GasPipe.h"

#include "app/files/OddFiles.h"
#include "app/harness/Files.h"
#include "host/HostError.h"

#include <QBuffer>
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

bool load(GasPipe& pipe, QByteArray xml)
{
    QBuffer device(&xml);
    device.open(QIODevice::ReadOnly);
    return pipe.load(device);
}

} // namespace

TEST(GasPipe, FindsElementsByIdAnywhereAndTheLastOneWins)
{
    GasPipe pipe("/a/b/job.ovpx");
    // `imageOut` is the id of two elements, and the later one, "last.png", counts; "IMAGEOUT" is
    // another id. The byte E9 is é in the encoding that the XML declares.
    ASSERT_TRUE(load(pipe, R"(<?xml version="1.0" encoding="ISO-8859-1"?>
        <job id="imageOut" src="root.png"><x><y><z id="imageIn" src=")"
                           "\xE9"
                           R"(.png"/></y></x>
        <out id="imageOut" src="last.png"/><out id="IMAGEOUT" src="other.png"/><e id="" n="1"/>
        <c id="config">one <b>two</b></c></job>)"));

    EXPECT_EQ(gasPipeInputPath(), "/a/b/é.png");
    EXPECT_EQ(gasPipeOutputPath(), "/a/b/last.png");
    EXPECT_EQ(gasPipeConfiguration(), "one two");
    EXPECT_EQ(pipe.attribute("", "n"), "1");
    EXPECT_TRUE(pipe.elementById("controlOut").isNull());
}

TEST(GasPipe, AppendsPathsAsTheyAreWritten)
{
    // The text is put after the control file's folder as it is, without tidying: even the absolute
    // "/tmp/in.png" becomes "/a/b//tmp/in.png", and no path at all leaves the folder.
    const struct {
        QString controlFile;
        QByteArray attribute;
        QString path;
    } cases[] = {{"/a/b/job.ovpx", "src='../in.png'", "/a/b/../in.png"},
                 {"/a/b/job.ovpx", "src='/tmp/in.png'", "/a/b//tmp/in.png"},
                 {"/a/b/job.ovpx", "", "/a/b/"},
                 {"sub/job.ovpx", "src='in.png'", QDir::currentPath() + "/sub/in.png"}};
    for (const auto& [controlFile, attribute, path] : cases) {
        GasPipe pipe(controlFile);
        ASSERT_TRUE(load(pipe, "<i id='imageIn' " + attribute + "/>"));
        EXPECT_EQ(gasPipeInputPath().toStdString(), path.toStdString());
    }
}

TEST(GasPipe, RefusesNestingThatWouldExhaustTheStack)
{
    const auto nested = [](int depth) {
        return QByteArray("<a>").repeated(depth) + QByteArray("</a>").repeated(depth);
    };
    GasPipe pipe("/a/job.ovpx");
    // At 7 bytes a level this is 700,000 bytes, less than the 1 MiB allowed, so it is refused for
    // its depth. The next one has ten times 100 levels side by side, which is no deeper than 101.
    EXPECT_FALSE(load(pipe, nested(100'000))); // within the bound on size
    EXPECT_TRUE(load(pipe, "<job>" + nested(100).repeated(10) + "</job>"));
}

TEST(GasPipe, OnlyANewControlObjectPublishesNewPaths)
{
    const QString file = QDir::home().filePath("job.ovpx");
    const auto job = [](const QByteArray& name) { return "<j><i id='imageIn' src='" + name + "'/></j>"; };
    GasPipe::create(harness::writeFile(file, job("first")));
    ASSERT_TRUE(GasPipe::loadInstance());

    harness::writeFile(file, job("second"));
    EXPECT_TRUE(GasPipe::loadInstance());
    EXPECT_EQ(gasPipeInputPath(), QDir::home().filePath("first"));

    GasPipe::create(file);
    EXPECT_TRUE(GasPipe::loadInstance());
    EXPECT_EQ(gasPipeInputPath(), QDir::home().filePath("second"));

    // Without its last ">" the XML is malformed. The path published before survives this failure
    // and that of the missing file after it.
    GasPipe::create(harness::writeFile(file, job("third").chopped(1)));
    EXPECT_FALSE(GasPipe::loadInstance());
    GasPipe::create(file + ".missing");
    EXPECT_THROW(GasPipe::loadInstance(), HostError);
    EXPECT_EQ(gasPipeInputPath(), QDir::home().filePath("second"));
}

TEST(GasPipe, AControlFileIsARegularFileOfBoundedSizeOrIsRefusedAtOnce)
{
    const QTemporaryDir folder;
    const QString pipe = folder.filePath("pipe.ovpx");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link("/dev/zero", folder.filePath("zero.ovpx")));
    const QByteArray job = "<j><i id='imageIn' src='in.png'/></j>";
    // Exactly as large as is allowed: this one loads at the end of the test, and a single space
    // more is refused.
    const QByteArray full = job + QByteArray(GasPipe::maxFileBytes - job.size(), ' ');
    const QString before = gasPipeInputPath();
    const std::pair<QString, QString> refusals[] = {
        {pipe, "It is not a regular file"},
        {folder.filePath("zero.ovpx"), "It is not a regular file"},
        {folder.path(), "It is a folder"},
        {folder.filePath("missing.ovpx"), "does not exist"},
        {harness::writeFile(folder.filePath("long.ovpx"), full + ' '), "larger than 1 MiB"},
    };
    for (const auto& [path, reason] : refusals) {
        SCOPED_TRACE(path.toStdString());
        GasPipe read(path);
        GasPipe loaded(path);
        // Opening a pipe to read blocks until someone opens it to write, so the refusal has to
        // come without such a wait.
        EXPECT_FALSE(oddfiles::waitsForAWriter(pipe, [&] {
            for (GasPipe* gasPipe : {&read, &loaded}) {
                try {
                    gasPipe == &read ? gasPipe->read() : gasPipe->load();
                    ADD_FAILURE() << "accepted";
                } catch (const HostError& error) {
                    EXPECT_TRUE(QString(error.what()).contains(path)) << error.what();
                    EXPECT_TRUE(QString(error.what()).contains(reason)) << error.what();
                }
            }
        }));
    }
    EXPECT_EQ(gasPipeInputPath(), before);

    GasPipe whole(harness::writeFile(folder.filePath("full.ovpx"), full));
    EXPECT_TRUE(whole.load());
    EXPECT_EQ(gasPipeInputPath(), folder.filePath("in.png"));
}
