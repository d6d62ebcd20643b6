// The tests here stand in for a host editor's plug-in: they hand a picture over and look at what comes back.

#include "app/harness/Files.h"
#include "app/harness/SharedMemory.h"
#include "end_to_end/Subject.h"

#include <QDataStream>
#include <QDir>
#include <QImageReader>
#include <QProcess>

#include <functional>
#include <span>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Starts the editor as a host does, through shared buffers (--gp), a control file (--xmlgp) or a
// picture's own path (--aperture), drives it by keys, and checks its exit status and what came
// back. For buffers, BufferFormat decides how toBuffer writes samples and how fromBuffer reads
// them, and Buffers holds the pair and turns it into arguments. The Host fixture supplies the
// desktop, the job folder and the key sequences that end a run. With buffers, 0 means that a
// cut-out came back, 1 that the work or the agreement was declined, 2 that nothing was edited, and
// 12 that the hand-off failed or no display was found. The tests let a run end before they read
// its result.
struct BufferFormat {
    int bits;
    const char* byteOrder;

    int fullScale() const { return bits == 8 ? 255 : 32768; }
    QDataStream::ByteOrder order() const
    {
        // The QByteArray makes this a comparison of text; two bare char pointers would be compared
        // by address. Whatever is not "little" counts as big-endian.
        return byteOrder == QByteArray("little") ? QDataStream::LittleEndian : QDataStream::BigEndian;
    }
};

constexpr BufferFormat EightBits{8, "little"};

QByteArray toBuffer(const QImage& picture, BufferFormat format)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream.setByteOrder(format.order());
    // Four bytes a pixel leave no padding at the end of a row, so the loop over sizeInBytes()
    // meets samples alone, in the order red, green, blue, alpha.
    const QImage rgba = picture.convertToFormat(QImage::Format_RGBA8888);
    for (const uchar sample : std::span(rgba.constBits(), size_t(rgba.sizeInBytes()))) {
        if (format.bits == 8)
            stream << quint8(sample);
        else
            stream << quint16((sample * format.fullScale() + 254) /
                              255); // up: the editor shows it rounded down
    }
    return bytes;
}

// The inverse of toBuffer for a picture of subject::Size; a buffer of another size does not fit.
// At 16 bits it rounds to the nearest, so a sample of 1, sent as (32768 + 254) / 255 = 129, comes
// back as 255 * 129 / 32768 = 1.004, hence 1. Sent rounded down, as 128, it would be 0.996, which
// an editor that rounds down shows as 0.
QImage fromBuffer(const QByteArray& bytes, BufferFormat format)
{
    QDataStream stream(bytes);
    stream.setByteOrder(format.order());
    QImage rgba(subject::Size, QImage::Format_RGBA8888);
    for (uchar& sample : std::span(rgba.bits(), size_t(rgba.sizeInBytes()))) {
        if (quint16 deep = 0; format.bits == 16) {
            stream >> deep;
            sample = uchar(qRound(255.0 * deep / format.fullScale()));
        } else {
            stream >> sample;
        }
    }
    return rgba;
}

/// The two buffers of one hand-off. The result buffer starts as noise.
struct Buffers {
    // The members are initialised in the order of their declaration, and each step leans on an
    // earlier one: both toBuffer calls read format, and result copies untouched. Moving a
    // declaration below would break that. A bytesMissing above 0 cuts that many bytes off the end
    // of the source alone.
    explicit Buffers(BufferFormat bufferFormat, int bytesMissing = 0)
        : format(bufferFormat),
          untouched(toBuffer(harness::noisePicture(subject::Size.width(), subject::Size.height()), format)),
          source(toBuffer(subject::picture(), format).chopped(bytesMissing)), result(untouched)
    {}

    QStringList arguments() const
    {
        // The order is the editor's command line: the result comes before the source. Tests
        // replace entries by index, 6 for the byte order and 7 for the document's name, so a new
        // entry ahead of these shifts them.
        return {"--gp",
                result.descriptor(),
                source.descriptor(),
                QString::number(subject::Size.width()),
                QString::number(subject::Size.height()),
                QString::number(format.bits),
                format.byteOrder,
                "Disc.psd"};
    }

    BufferFormat format;
    // The noise that result began with, kept to show afterwards that a run wrote nothing there.
    QByteArray untouched;
    harness::SharedMemory source;
    harness::SharedMemory result;
};

class Host : public testing::Test {
protected:
    // With the agreement accepted, a run goes straight to its window. Tests that need the
    // agreement unanswered remove the settings file again before they start the editor.
    Host() { desktop.acceptAgreementBeforehand(); }

    /// Each answers the exit status.
    int maskAndApply()
    {
        subject::mask(desktop);
        return finishWith("ctrl+s");
    }
    int maskAndDiscard()
    {
        subject::mask(desktop);
        desktop.press("ctrl+q");
        desktop.waitForWindow("^Unsaved changes");
        // Tab moves the focus off the button that the box opens with, and space presses the one it
        // reaches, which gives the work up.
        desktop.press("Tab");
        return finishWith("space");
    }
    int finishWith(const QString& key)
    {
        desktop.press(key);
        return desktop.waitForExit();
    }

    /// In a folder whose name is not ASCII, and names `output` for the cut-out.
    QString writeControlFile(const QByteArray& output) const
    {
        QDir().mkpath(job);
        // EXPECT and not ASSERT, since ASSERT returns without a value and so compiles only in a
        // function that returns void.
        EXPECT_TRUE(subject::picture().save(job + "/in.png"));
        return harness::writeFile(job + "/job.ovpx",
                                  "<job><in id='imageIn' src='in.png'/><out id='imageOut' src='" + output +
                                      "'/></job>");
    }

    static void expectOrangeDisc(const QImage& cutout)
    {
        subject::expectCutOut(cutout);
        // An exact comparison: the colour at the centre must survive the way there and back
        // unchanged, at 16 bits too.
        EXPECT_EQ(cutout.pixel(subject::Centre), subject::picture().pixel(subject::Centre));
    }

    Desktop desktop;
    // Built from desktop, so it must stay declared after it.
    const QString job = desktop.path("Überblick 写真");
};

class HostWithBuffers : public Host, public testing::WithParamInterface<BufferFormat> {};

TEST_P(HostWithBuffers, GetsTheCutoutBack)
{
    Buffers buffers(GetParam());
    desktop.start(buffers.arguments());
    desktop.waitForWindow("^Orvale 3: Disc.psd");
    ASSERT_EQ(maskAndApply(), 0);
    expectOrangeDisc(fromBuffer(buffers.result.bytes(), GetParam()));
}

// Byte order makes no difference to samples of one byte, so eight bits appear once and sixteen
// bits in both orders.
INSTANTIATE_TEST_SUITE_P(EachFormat, HostWithBuffers,
                         testing::Values(EightBits, BufferFormat{16, "little"}, BufferFormat{16, "big"}),
                         [](const auto& test) {
                             // Gives little8, little16 and big16. The names must differ from each
                             // other and hold only letters, digits or underscores.
                             return test.param.byteOrder + std::to_string(test.param.bits);
                         });

TEST_F(Host, ValuesThatLookLikeTheToolkitsOptionsAreOnlyValues)
{
    const Buffers buffers(EightBits);
    // Each pair would read as an option with its value if the toolkit were given the whole command
    // line. The name turning up in the window's title shows that it arrived as a plain value.
    const std::pair<QString, QString> orderAndName[] = {{"-display", ":77"}, {"-platform", "offscreen"}};
    for (const auto& [byteOrder, name] : orderAndName) {
        QStringList arguments = buffers.arguments();
        arguments[6] = byteOrder;
        arguments[7] = name;
        desktop.start(arguments);
        desktop.waitForWindow("^Orvale 3: " + name);
        EXPECT_EQ(finishWith("ctrl+q"), 2) << name.toStdString();
    }
}

// The counterpart, without a host: the toolkit's options stay the user's, and the file is what they leave.
TEST_F(Host, AStandAloneLaunchOpensTheFileAfterTheToolkitsOptions)
{
    ASSERT_TRUE(subject::picture().save(desktop.path("disc.png")));
    desktop.start({"-style", "fusion", desktop.path("disc.png")});
    desktop.waitForWindow("^Orvale 3: disc.png");
    // Without a host, closing an unedited picture is 0, where a hand-off answers 2.
    EXPECT_EQ(finishWith("ctrl+q"), 0);
}

TEST_F(Host, WithoutADisplayAHostLaunchEndsWithTwelveAndTheReason)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Each of these could lead the toolkit to a display or choose its platform, so one left over
    // from the system running the tests could let the window open after all.
    for (const char* name :
         {"DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET", "XDG_SESSION_TYPE", "QT_QPA_PLATFORM"})
        environment.remove(name);
    environment.insert("HOME", desktop.path(""));
    QProcess editor;
    editor.setProcessEnvironment(environment);
    editor.start(QCoreApplication::applicationDirPath() + "/orvale", Buffers(EightBits).arguments());
    ASSERT_TRUE(editor.waitForFinished(60'000));
    // The exit code has a meaning only after a normal exit, so this is checked along with it.
    EXPECT_EQ(editor.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(editor.exitCode(), 12);
    EXPECT_TRUE(editor.readAllStandardError().contains("There is no display to open a window on"));
}

TEST_F(Host, AnUneditedPictureEndsWithTwoHoweverItIsClosed)
{
    Buffers buffers(EightBits);
    for (const char* key : {"ctrl+q", "ctrl+s"}) {
        desktop.start(buffers.arguments());
        desktop.waitForWindow("^Orvale 3: ");
        EXPECT_EQ(finishWith(key), 2) << key;
    }
    // Checked after both runs, so neither closing nor saving an unedited picture may touch the
    // result. Comparing inside EXPECT_TRUE keeps a failure from printing both buffers.
    EXPECT_TRUE(buffers.result.bytes() == buffers.untouched);
}

TEST_F(Host, DiscardingEndsWithOne)
{
    Buffers buffers(EightBits);
    desktop.start(buffers.arguments());
    EXPECT_EQ(maskAndDiscard(), 1);
    EXPECT_TRUE(buffers.result.bytes() == buffers.untouched);
}

TEST_F(Host, DecliningTheAgreementIsNoSuccess)
{
    // Takes back the acceptance that the fixture's constructor stored, so that the agreement is
    // asked for.
    QFile::remove(desktop.path("Haldor/Orvale3.conf"));
    const Buffers buffers(EightBits);
    desktop.start(buffers.arguments());
    desktop.waitForWindow("^Welcome");
    // A host must not take this for a finished edit, hence 1; a launch without a host ends with 0
    // here.
    EXPECT_EQ(finishWith("alt+d"), 1);
}

TEST_F(Host, AHandOffThatCannotBeReadEndsWithTwelve)
{
    // One byte less than the size and format in the arguments call for.
    const Buffers tooShort(EightBits, 1);
    desktop.start(tooShort.arguments());
    EXPECT_EQ(desktop.waitForExit(), 12);
    EXPECT_TRUE(desktop.log().contains("Unable to map"));

    // Nothing has called writeControlFile in this test, so there is no such file to open.
    desktop.start({"--xmlgp", job + "/job.ovpx"});
    EXPECT_EQ(desktop.waitForExit(), 12);
    EXPECT_TRUE(desktop.log().contains("Unable to open XML control file: " + job));

    desktop.start({"--xmlgp"});
    EXPECT_EQ(desktop.waitForExit(), 12);
    EXPECT_TRUE(desktop.log().contains("Usage: orvale --xmlgp CONTROL_FILE"));
}

TEST_F(Host, AControlFileOrPictureThatIsNoRegularFileEndsWithTwelveAtOnce)
{
    QDir().mkpath(job);
    const QString pipe = job + "/pipe";
    // Opening a pipe for reading blocks until something opens it for writing, and /dev/zero never
    // comes to an end. An editor that simply opened or read either would hang instead of ending
    // with 12.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link("/dev/zero", job + "/zero"));
    const auto naming = [&](const char* name, const QByteArray& input) {
        return harness::writeFile(job + '/' + name, "<job><in id='imageIn' src='" + input +
                                                        "'/><out id='imageOut' src='out.png'/></job>");
    };
    // The first two are themselves the control file; the last two are ordinary control files that
    // name the pipe or the device as their input picture.
    const std::pair<QString, QString> cases[] = {
        {pipe, "Unable to open XML control file: " + pipe},
        {job + "/zero", "Unable to open XML control file: " + job + "/zero"},
        {naming("piped.ovpx", "pipe"), "Input image cannot be read. It is not a regular file"},
        {naming("zeroed.ovpx", "zero"), "Input image cannot be read. It is not a regular file"},
    };
    for (const auto& [controlFile, reason] : cases) {
        desktop.start({"--xmlgp", controlFile});
        EXPECT_EQ(desktop.waitForExit(), 12) << controlFile.toStdString();
        EXPECT_TRUE(desktop.log().contains(reason)) << controlFile.toStdString();
    }
}

TEST_F(Host, AControlFileGetsTheCutoutAsPng)
{
    desktop.start({"--xmlgp", writeControlFile("out.png")});
    ASSERT_EQ(maskAndApply(), 0);
    expectOrangeDisc(QImage(job + "/out.png"));
}

TEST_F(Host, AControlFileGetsNothingButStatusZeroAfterDiscarding)
{
    desktop.start({"--xmlgp", writeControlFile("out.png")});
    // With shared buffers the same keys end with 1. Here the status is that of a success, and only
    // the missing output file tells that nothing was handed back.
    EXPECT_EQ(maskAndDiscard(), 0);
    EXPECT_FALSE(QFile::exists(job + "/out.png"));
}

TEST_F(Host, AControlFileWithNoWayBackEndsWithTwelveBeforeAnyWork)
{
    QFile::remove(desktop.path("Haldor/Orvale3.conf")); // as a new user, who has yet to see the agreement
    // In "gone/../out.png" the system looks up "gone" first and fails, though the path tidied up
    // would name a writable place; the message must keep the path as it was given. The name of 300
    // letters exceeds the 255 bytes that common file systems allow.
    const struct {
        QByteArray output;
        QString reason;
    } cases[] = {{"", "names no \"imageOut\""},
                 {"missing/out.png", "Unable to write the cut-out to " + job},
                 {"gone/../out.png",
                  "Unable to write the cut-out to " + job + "/gone/../out.png: No such file or directory"},
                 {QByteArray(300, 'n'), ": File name too long"}};
    for (const auto& [output, reason] : cases) {
        desktop.start({"--xmlgp", writeControlFile(output)});
        EXPECT_EQ(desktop.waitForExit(), 12) << output.data();
        EXPECT_TRUE(desktop.log().contains(reason)) << output.data();
    }
}

TEST_F(Host, AnExternalEditorFindsTheCutoutInItsOwnFile)
{
    const QString path = desktop.path("disc.tiff");
    ASSERT_TRUE(subject::picture().convertToFormat(QImage::Format_RGBX64).save(path));
    desktop.start({"--aperture", path});
    ASSERT_EQ(maskAndApply(), 0);

    EXPECT_EQ(QImageReader::imageFormat(path), "tiff");
    // Sixteen bits for each of four channels: the cut-out must not come back reduced to eight.
    EXPECT_EQ(QImage(path).depth(), 64);
    expectOrangeDisc(QImage(path));
}

/// A hand-off whose way back the test blocks after the start, and may free again.
struct BlockedWayBack {
    const char* name;
    QStringList arguments;
    // Each round runs prepare before the start, and block once the mask is painted. An ASSERT
    // inside one of these leaves only that function, not the test.
    std::function<void()> prepare, block, unblock;
    /// A file put in the place of the picture is a change that Save and Apply asks about first.
    bool asksFirst;
    std::function<QImage()> cutout;
    QString reason;
};

TEST_F(Host, AWayBackThatFailsKeepsTheWorkUntilItWorksOrTheUserQuitsWithTwelve)
{
    Buffers buffers(EightBits);
    // The same memory that the editor is to write to, so cutting it to length 0 from here takes
    // away what it would map. Growing it again fills it with zeros, not with the former noise.
    const int result = buffers.result.descriptor().toInt();
    const QString picture = desktop.path("disc.png");
    const QString output = job + "/out/cutout.png";
    const QString controlFile = writeControlFile("out/cutout.png");
    const BlockedWayBack cases[] = {
        {"shared buffers", buffers.arguments(),
         [&] { ASSERT_EQ(::ftruncate(result, buffers.untouched.size()), 0); },
         [&] { ASSERT_EQ(::ftruncate(result, 0), 0); },
         [&] { ASSERT_EQ(::ftruncate(result, buffers.untouched.size()), 0); }, false,
         [&] { return fromBuffer(buffers.result.bytes(), EightBits); }, "Unable to map"},
        {"control file",
         {"--xmlgp", controlFile},
         [&] { ASSERT_TRUE(QDir().mkpath(job + "/out")); },
         [&] { ASSERT_TRUE(QDir(job + "/out").removeRecursively()); },
         [&] { ASSERT_TRUE(QDir().mkpath(job + "/out")); },
         false,
         [&] { return QImage(output); },
         "Unable to write the cut-out to " + output + ": "},
        {"external editor",
         {"--aperture", picture},
         [&] {
             // Passes where a folder left in the picture's place could be removed, and also where
             // there was none, as in the first round, when rmdir fails but nothing is in the way.
             ASSERT_TRUE(QDir().rmdir(picture) || !QFileInfo(picture).isDir());
             ASSERT_TRUE(subject::picture().save(picture));
         },
         [&] { ASSERT_TRUE(QFile::remove(picture) && QDir().mkdir(picture)); },
         [&] { ASSERT_TRUE(QDir().rmdir(picture)); },
         true,
         [&] { return QImage(picture); },
         "Unable to write the cut-out to " + picture + ": "},
    };
    for (const BlockedWayBack& way : cases) {
        // Giving up comes first, and its round ends with unblock, so that the second round can
        // prepare and start afresh.
        for (const bool retry : {false, true}) {
            SCOPED_TRACE(way.name + std::string(retry ? ", tried again" : ", given up"));
            way.prepare();
            desktop.start(way.arguments);
            subject::mask(desktop);
            // Only now, since a way back that is already blocked at the start can end the run with
            // 12 before there is any work to keep.
            way.block();
            desktop.press("ctrl+s");
            if (way.asksFirst) {
                // The closing $ tells this question from the box "Save and Apply failed", whose
                // title begins alike.
                desktop.waitForWindow("^Save and Apply$");
                desktop.press("alt+y");
            }
            desktop.waitForWindow("^Save and Apply failed$");
            desktop.press("Return");
            desktop.waitForWindow("^Orvale 3: ");
            if (retry) {
                way.unblock();
                desktop.press("ctrl+s");
                if (way.asksFirst) {
                    desktop.waitForWindow("^Save and Apply$");
                    desktop.press("alt+y");
                }
                ASSERT_EQ(desktop.waitForExit(), 0);
                expectOrangeDisc(way.cutout());
            } else {
                desktop.press("ctrl+q");
                desktop.waitForWindow("^Unsaved changes");
                desktop.press("Tab");
                // Discarding would otherwise end with 1. After a failed hand-back it is 12, and
                // the reason must stand among the errors.
                EXPECT_EQ(finishWith("space"), 12);
                EXPECT_TRUE(desktop.errors().contains(way.reason)) << desktop.errors().toStdString();
                way.unblock();
            }
        }
    }
}

TEST_F(Host, AnExternalEditorsFileThatChangedMeanwhileIsReplacedOnlyWhenTheUserSaysYes)
{
    const QString path = desktop.path("disc.png");
    ASSERT_TRUE(subject::picture().save(path));
    desktop.start({"--aperture", path});
    subject::mask(desktop);
    // Raw samples, 8 * 8 * 4 = 256 bytes, and no picture file: the question must come from the
    // file having changed, whatever it now holds.
    const QByteArray other = toBuffer(harness::noisePicture(8, 8), EightBits);
    harness::writeFile(path, other); // copied over it, as cp does

    desktop.press("ctrl+s");
    desktop.waitForWindow("^Save and Apply$");
    // Return takes the box's default, which must leave the other content alone and the window open
    // with its work.
    desktop.press("Return");
    desktop.waitForWindow("^Orvale 3: ");
    EXPECT_EQ(harness::contentsOf(path), other);

    // The refusal is not remembered: saving again asks again, and only this yes replaces the file.
    desktop.press("ctrl+s");
    desktop.waitForWindow("^Save and Apply$");
    desktop.press("alt+y");
    ASSERT_EQ(desktop.waitForExit(), 0);
    expectOrangeDisc(QImage(path));
}

} // namespace
