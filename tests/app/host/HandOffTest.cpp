/*
 * Checks the three ways in which a host hands a picture over and takes a cut-out back: shared
 * memory buffers, an XML control file that names input and output, and an image file replaced in
 * place. A typical test makes a hand-off, compares its input and output images with what was sent,
 * calls `writeBack`, which throws on failure, or `handBack`, which answers the failure as text,
 * and looks at the host's side again. Refusals are told apart by the text of the `HostError`.
 * Cases that may end or starve the process, or that need permissions to hold, run in child
 * processes.
 */
#include "app/files/OddFiles.h"
#include "app/harness/Dialogs.h"
#include "app/harness/DocumentFixture.h"
#include "app/harness/Files.h"
#include "app/harness/Processes.h"
#include "app/harness/ScriptedCommand.h"
#include "app/harness/SharedMemory.h"
#include "app/image/CutShortFiles.h"
#include "app/image/DeepPicture.h"
#include "app/image/TiffFiles.h"
#include "common/FailingAllocations.h"
#include "host/ControlFileHandOff.h"
#include "host/ExternalEditorHandOff.h"
#include "host/GasPipe.h"
#include "host/HostError.h"
#include "host/MappedFile.h"
#include "host/SharedBufferHandOff.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <optional>
#include <sched.h>
#include <set>
#include <span>
#include <string>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using harness::SharedMemory;

namespace {

// The words follow the order of the command line: the result's descriptor, the source's, width,
// height, bits per channel, byte order and the picture's name. "1 2 8 big" is thus one pixel wide
// and two high, at four bytes a pixel, 8 bytes in all.
SharedBufferLaunch launch(const SharedMemory& result, const SharedMemory& source, const QString& format)
{
    return SharedBufferLaunch::decode(QStringList{result.descriptor(), source.descriptor()} +
                                      format.split(' ') + QStringList("photo.psd"));
}

QByteArray hex(const char* digits)
{
    return QByteArray::fromHex(digits);
}

/// The first pixel of a 16-bit master: blue, green, red, alpha.
std::vector<quint16> firstPixel16(const OvSourceImage* image)
{
    // The samples are copied out at once, as the view points into the image's own memory. The
    // image must hold 16 bits a sample; at 8 bits the cast would read two samples as one.
    const auto* samples = static_cast<const quint16*>(image->masterView().data);
    return {samples, samples + 4};
}

/// Cuts the top left pixel of the external editor's cut-out away, as stored, and hands the cut-out back.
void cutTheCornerAndHandBack(ExternalEditorHandOff& handOff, int bits)
{
    // Sample 3 is alpha at either depth, as both store blue, green, red, alpha. It is written
    // through the view straight into the image's memory, past the image itself, which is why
    // `markMasterChanged` has to follow before the way back.
    const PxImage master = handOff.outputImage()->masterView();
    if (bits == 16)
        reinterpret_cast<quint16*>(master.data)[3] = 0;
    else
        static_cast<uchar*>(master.data)[3] = 0;
    handOff.outputImage()->markMasterChanged();
    handOff.writeBack();
}

} // namespace

TEST(SharedBuffers, EightBitChannelsKeepTheirNamesBothWays)
{
    // Two pixels of red, green, blue, alpha: 0A 14 1E 28 is read as 10, 20, 30, 40. The result's
    // buffer starts with other values and has one byte more than the picture needs, EE, which has
    // to come through untouched.
    SharedMemory source(QByteArray("\x0A\x14\x1E\x28\x32\x3C\x46\x50"));
    SharedMemory result(hex("01020304 05060708 EE"));
    SharedBufferHandOff handOff(launch(result, source, "1 2 8 big"));

    EXPECT_EQ(handOff.inputImage()->filename(), "photo.psd");
    EXPECT_EQ(handOff.inputImage()->image().pixel(0, 0), qRgba(10, 20, 30, 40));
    EXPECT_EQ(handOff.inputImage()->image().pixel(0, 1), qRgba(50, 60, 70, 80));
    EXPECT_EQ(handOff.outputImage()->image().pixel(0, 1), qRgba(5, 6, 7, 8));

    handOff.outputImage()->copyPixels(*handOff.inputImage());
    // Changing the output image leaves the host's buffer alone; it is `writeBack` that fills it,
    // and then only its first 8 bytes.
    EXPECT_EQ(result.bytes(), hex("01020304 05060708 EE"));
    handOff.writeBack();
    EXPECT_EQ(result.bytes(), source.bytes() + hex("EE"));
}

TEST(SharedBuffers, SixteenBitSamplesFollowTheHostsByteOrderAndAreClamped)
{
    // Red, green, blue, alpha: 0201 is 0x0102 in little-endian order, 0403 is 0x0304, FFFF is
    // 65535 and 0080 is 32768. Samples go no higher than 32768 once taken over, so blue comes down
    // to that and goes back as 0080.
    const QByteArray little = hex("0201 0403 FFFF 0080");
    const struct {
        // The word is compared with its case: "Little" counts as big-endian here, so the second
        // case sends the same samples with the bytes of each the other way round.
        QString order;
        QByteArray sent;
        QByteArray returned;
    } cases[] = {{"little", little, hex("0201 0403 0080 0080")},
                 {"Little", hex("0102 0304 FFFF 8000"), hex("0102 0304 8000 8000")}};
    for (const auto& [order, sent, returned] : cases) {
        SCOPED_TRACE(order.toStdString());
        SharedMemory source(sent);
        SharedMemory result(sent);
        SharedBufferHandOff handOff(launch(result, source, "1 1 16 " + order));

        const std::vector<quint16> expected{32768, 0x0304, 0x0102, 32768};
        EXPECT_EQ(handOff.inputImage()->format(), PxPixelColour15);
        EXPECT_EQ(firstPixel16(handOff.inputImage()), expected);
        EXPECT_EQ(firstPixel16(handOff.outputImage()), expected);
        // The source's buffer is turned to little-endian in place, without the clamping, since
        // FFFF is still there; the result's stays as the host sent it until the way back.
        EXPECT_EQ(source.bytes(), little);
        EXPECT_EQ(result.bytes(), sent);

        handOff.writeBack();
        EXPECT_EQ(result.bytes(), returned);
    }
}

TEST(SharedBuffers, RefusesWhatTheBuffersDoNotHold)
{
    const SharedMemory whole(QByteArray(16, 0));
    const SharedMemory cut(QByteArray(15, 0));
    // Some of these would get past a check of the product alone: -2 by -2 multiplies to a fitting
    // 16 bytes, and so does 1 by 1 at 32 bits a channel; 32768 by 32768 at 4 bytes is 2^32, which
    // is 0 in 32 bits, and the last product does not fit into 64 bits.
    for (const char* format :
         {"0 2 8 little", "2 -2 8 little", "-2 -2 8 little", "2x 2 8 little", "1 1 32 little",
          "2 2 16 little", "32768 32768 8 little", "2147483647 2147483647 16 little"})
        EXPECT_THROW(SharedBufferHandOff{launch(whole, whole, format)}, HostError) << format;
    // One byte too few in either buffer is enough to refuse, first in the source's and then in the
    // result's.
    EXPECT_THROW(SharedBufferHandOff{launch(whole, cut, "2 2 8 little")}, HostError);
    EXPECT_THROW(SharedBufferHandOff{launch(cut, whole, "2 2 8 little")}, HostError);

    SharedBufferLaunch values = launch(whole, whole, "2 2 8 little");
    SharedBufferHandOff handOff(values);
    // The size that was good when the hand-off began has to be looked at again before writing: a
    // write into the mapping past the file's end would raise SIGBUS.
    ASSERT_EQ(::ftruncate(values.resultDescriptor, 0), 0);
    EXPECT_THROW(handOff.writeBack(), HostError);

    values.sourceDescriptor = values.resultDescriptor = 9999;
    EXPECT_THROW(SharedBufferHandOff{values}, HostError);
}

// A descriptor that is no buffer of the host's, or that may not be written, was refused without a word of
// why.
TEST(SharedBuffers, ADescriptorThatIsNoBufferIsRefusedWithTheReason)
{
    const QTemporaryDir folder;
    const QString file = harness::writeFile(folder.filePath("pixels"), QByteArray(16, 0));
    int pipeEnds[2] = {-1, -1};
    ASSERT_EQ(::pipe(pipeEnds), 0);
    // A number that no open file is expected to have, and which the loop therefore must not close.
    const int closed = 9999;
    int socketEnds[2] = {-1, -1};
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, socketEnds), 0);
    const SharedMemory cut(QByteArray(15, 0));
    // The loop closes what it was given, so the short buffer goes in as a duplicate and `cut`
    // keeps its own descriptor. Its 15 bytes are one short of the 16 that 2 by 2 pixels need. The
    // file open for reading only is refused because a shared mapping that is written to needs a
    // descriptor open for both.
    const struct {
        const char* what;
        int descriptor;
        const char* reason;
    } cases[] = {
        {"a buffer cut short", ::dup(cut.descriptor().toInt()), "it holds 15 bytes"},
        {"a pipe", pipeEnds[0], "it is a pipe, not a file"},
        {"a socket", socketEnds[0], "it is a socket, not a file"},
        {"the null device", ::open("/dev/null", O_RDWR), "it is a device, not a file"},
        {"a folder", ::open(QFile::encodeName(folder.path()), O_RDONLY | O_DIRECTORY),
         "it is a folder, not a file"},
        {"a file open for reading only", ::open(QFile::encodeName(file), O_RDONLY), "Permission denied"},
        {"a closed descriptor", closed, "Bad file descriptor"},
    };
    const SharedMemory source(QByteArray(16, 0));
    for (const auto& [what, descriptor, reason] : cases) {
        SCOPED_TRACE(what);
        // The descriptor under test takes the result's place; the source beside it is whole, so
        // the refusal can come from the first one alone.
        const QString words =
            QString::number(descriptor) + ' ' + source.descriptor() + " 2 2 8 little photo.psd";
        try {
            SharedBufferHandOff{SharedBufferLaunch::decode(words.split(' '))};
            ADD_FAILURE() << "taken over";
        } catch (const HostError& error) {
            EXPECT_EQ(error.what(), QString("Unable to map 16 bytes of the host's descriptor %1: %2")
                                        .arg(descriptor)
                                        .arg(reason)
                                        .toStdString());
        }
        if (descriptor != closed)
            ::close(descriptor);
    }
    ::close(pipeEnds[1]);
    ::close(socketEnds[1]);
}

// A host's buffer that was only given its size has no room yet for its pages, and where its file system was
// full, the first look at them ended the run with a bus error instead of the reason.
TEST(SharedBuffers, ABufferWithoutRoomForItsPagesIsRefusedWithTheReason)
{
    // In this style the child is started afresh and runs this test from its start up to the
    // EXPECT_EXIT, instead of being forked from a process whose other threads may hold locks.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const QTemporaryDir folder;
    const auto takeOverFromAFullFileSystem = [&] {
        // A small file system of the child's own, which goes with it.
        const QByteArray place = QFile::encodeName(folder.path());
        // A mount namespace of the child's own, made private all the way down so that the new
        // mount does not spread to the parent's, then 64 KiB of tmpfs over the folder. That needs
        // the right to mount; without it the child says so and fails.
        if (::unshare(CLONE_NEWNS) != 0 || ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", place.constData(), "tmpfs", 0, "size=64k") != 0) {
            std::fprintf(stderr, "no file system of its own: %s\n", std::strerror(errno));
            std::_Exit(EXIT_FAILURE);
        }
        const int result = ::open(place + "/result", O_RDWR | O_CREAT, 0600);
        const SharedMemory source(QByteArray(256 * 256 * 4, 7));
        // `ftruncate` gives the file its size but no pages: 256 by 256 pixels at 4 bytes are
        // 262144 bytes, four times what the file system holds. So the size is right, and the lack
        // shows when the pages are wanted.
        if (result < 0 || ::ftruncate(result, 256 * 256 * 4) != 0)
            std::_Exit(EXIT_FAILURE);
        const QString words =
            QString::number(result) + ' ' + source.descriptor() + " 256 256 8 little photo.psd";
        try {
            SharedBufferHandOff{SharedBufferLaunch::decode(words.split(' '))};
        } catch (const HostError& error) {
            std::fprintf(stderr, "%s\n", error.what());
            // `_Exit` ends the child here without destructors or exit handlers, so that it does
            // not go on into the rest of the test; the status tells the parent that the reason was
            // given.
            std::_Exit(EXIT_SUCCESS);
        }
        std::_Exit(EXIT_FAILURE);
    };
    EXPECT_EXIT(takeOverFromAFullFileSystem(), testing::ExitedWithCode(EXIT_SUCCESS),
                "\nUnable to map 262144 bytes of the host's descriptor [0-9]+: No space left on device\n$");
}

// A host may cut its buffers short at any moment, even after they were found whole: a buffer that it cut
// while its pixels were copied ended the run with a bus error instead of the reason.
TEST(SharedBuffers, ABufferThatTheHostCutsShortMeanwhileIsRefusedWithTheReason)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto takeOverWhileTheHostCuts = [](bool cutsTheSource, const char* format) {
        // 8 bytes a pixel are just enough for the 16-bit format and more than enough for the 8-bit
        // one, so both pass the check of size until the cut.
        SharedMemory source(QByteArray(256 * 256 * 8, 7));
        SharedMemory result(QByteArray(256 * 256 * 8, 9));
        const int cut = (cutsTheSource ? source : result).descriptor().toInt();
        // The teller is handed the copying as `read`, by when the buffers are mapped and checked;
        // cutting first and then calling `read` puts the cut between the two. 100 bytes leave the
        // first page, and touching a later one raises SIGBUS.
        HandOff::setReadingTeller([&](const QString&, const QFileDevice*, const std::function<void()>& read) {
            if (::ftruncate(cut, 100) != 0)
                std::_Exit(EXIT_FAILURE);
            // The copy runs on a thread of its own, so that the bus error arises off the main
            // thread. An exception that left the thread's function would end the program, so it is
            // carried over and thrown again here.
            std::exception_ptr thrown;
            std::thread([&] {
                try {
                    read();
                } catch (...) {
                    thrown = std::current_exception();
                }
            }).join();
            if (thrown)
                std::rethrow_exception(thrown);
        });
        try {
            SharedBufferHandOff{launch(result, source, format)};
        } catch (const HostError& error) {
            std::fprintf(stderr, "%s\n", error.what());
            std::_Exit(EXIT_SUCCESS);
        }
        std::_Exit(EXIT_FAILURE);
    };
    // "Unable to copy", not "Unable to map": it shows that the cut was met while copying and not
    // by the check before. The numbers differ between formats and buffers, so the pattern leaves
    // them open.
    const char* const cutShort =
        "\nUnable to copy [0-9]+ bytes of the host's descriptor [0-9]+: the host cut it "
        "short to 100 bytes\n$";
    for (const bool cutsTheSource : {true, false}) {
        for (const char* format : {"256 256 8 little", "256 256 16 big"}) {
            SCOPED_TRACE(std::string(format) + (cutsTheSource ? ", source" : ", result"));
            EXPECT_EXIT(takeOverWhileTheHostCuts(cutsTheSource, format),
                        testing::ExitedWithCode(EXIT_SUCCESS), cutShort);
        }
    }

    // On the way back, the cut may come between the look at the buffer's size and the copy.
    const auto writeWhatTheHostCut = [] {
        SharedMemory buffer(QByteArray(1 << 20, 5));
        const int descriptor = buffer.descriptor().toInt();
        // The size still fits here, and is cut to nothing only after mapping. `touch` then has to
        // answer false for a write that met the missing pages, instead of letting SIGBUS end the
        // child.
        const MappedFile mapped(descriptor, 1 << 20, false);
        if (!mapped.data() || ::ftruncate(descriptor, 0) != 0)
            std::_Exit(EXIT_FAILURE);
        const bool wrote = mapped.touch([&] { std::memset(mapped.data(), 0, 1 << 20); });
        std::_Exit(wrote ? EXIT_FAILURE : EXIT_SUCCESS);
    };
    EXPECT_EXIT(writeWhatTheHostCut(), testing::ExitedWithCode(EXIT_SUCCESS), "");

    // A bus error that is no copy's is left to end the run as it would have.
    const auto touchBeyondAnotherMapping = [] {
        SharedMemory buffer(QByteArray(1 << 16, 5));
        const int descriptor = buffer.descriptor().toInt();
        const MappedFile mapped(descriptor, 1 << 16, false);
        // A second mapping of the same file, outside `mapped`. Reading it within `touch` raises
        // SIGBUS at an address that is not the mapping's own, which must not be taken for a copy
        // cut short.
        void* other = ::mmap(nullptr, 1 << 16, PROT_READ, MAP_SHARED, descriptor, 0);
        if (!mapped.data() || other == MAP_FAILED || ::ftruncate(descriptor, 0) != 0)
            std::_Exit(EXIT_FAILURE);
        // `volatile` makes sure that the byte is really read, and with it that the fault happens.
        mapped.touch([&] { std::fprintf(stderr, "%d\n", *static_cast<volatile const uchar*>(other)); });
        std::_Exit(EXIT_FAILURE);
    };
#if defined(__SANITIZE_ADDRESS__)
    // There the sanitizer's own handling reports it and ends the child.
    const auto endedByIt = [](int status) {
        // The sanitizer catches the signal and exits with a status of its own, so the child counts
        // as exited and not as killed.
        return WIFEXITED(status) && WEXITSTATUS(status) != EXIT_SUCCESS;
    };
    const char* const said = "AddressSanitizer: BUS";
#else
    const auto endedByIt = testing::KilledBySignal(SIGBUS);
    const char* const said = "";
#endif
    EXPECT_EXIT(touchBeyondAnotherMapping(), endedByIt, said);
}

// Gives each test a folder of its own, which is deleted with the fixture, and a picture of 5 by 3
// pixels. Control files are written there, so the relative names in them lead to files in that
// folder.
class FileHandOff : public testing::Test {
protected:
    static QByteArray controlFileXml(const QByteArray& input, const QByteArray& output)
    {
        // The names go in as they are, unescaped: one test passes "<" to make the XML malformed.
        return "<j><i id='imageIn' src='" + input + "'/><o id='imageOut' src='" + output + "'/></j>";
    }
    QString controlFile(const QByteArray& input, const QByteArray& output) const
    {
        // Each call writes the same job.ovpx, so a later one replaces the control file of an
        // earlier one.
        return harness::writeFile(folder.filePath("job.ovpx"), controlFileXml(input, output));
    }
    /// Each control file is refused with a reason that contains the text beside it.
    void expectRefused(std::span<const std::pair<QByteArray, QString>> cases) const
    {
        for (const auto& [xml, reason] : cases) {
            SCOPED_TRACE(xml.toStdString());
            try {
                ControlFileHandOff{harness::writeFile(folder.filePath("job.ovpx"), xml)};
                ADD_FAILURE() << "accepted";
            } catch (const HostError& error) {
                EXPECT_TRUE(QString(error.what()).contains(reason)) << error.what();
            }
        }
    }

    QTemporaryDir folder;
    QImage picture = harness::noisePicture(5, 3);
};

TEST_F(FileHandOff, AnyPngNamedByAControlFileGoesBackAsEightBitRgba)
{
    // Without alpha, with a palette, and at 16 bits a channel: all three come back as 8 bits with
    // alpha. The files have no suffix, so the format is named on saving and on loading.
    for (const auto format : {QImage::Format_RGB888, QImage::Format_Indexed8, QImage::Format_RGBA64}) {
        const QImage sent = picture.convertToFormat(format);
        ASSERT_TRUE(sent.save(folder.filePath("in"), "png"));
        // Nothing is cut out here: the output image begins as a copy of the input, so the way back
        // writes the whole picture.
        ControlFileHandOff(controlFile("in", "out")).writeBack();
        EXPECT_EQ(QImage(folder.filePath("out"), "png"), sent.convertToFormat(QImage::Format_ARGB32))
            << format;
    }
}

// The pictures, and the copies made of them, are read by the teller, here on a thread of its own, which is
// told the files' names; the file itself goes with the reading of the pictures, so that the share read can be
// told. What the teller's thread made belongs to the calling thread.
TEST_F(FileHandOff, EachHandOffReadsItsPictureByTheReadingTeller)
{
    std::vector<std::pair<QString, bool>> told;
    // The teller belongs to the whole program, and this one holds a reference to a local of the
    // test; the guard below takes it away on every way out, also when an ASSERT returns early.
    HandOff::setReadingTeller(
        [&](const QString& name, const QFileDevice* file, const std::function<void()>& read) {
            told.emplace_back(name, file != nullptr);
            // Joining keeps the call synchronous: when the teller returns, the picture has been
            // read and the hand-off can go on with it.
            std::thread(read).join();
        });
    const auto plain = qScopeGuard([] { HandOff::setReadingTeller({}); });
    ASSERT_TRUE(picture.save(folder.filePath("in.png")));

    const ExternalEditorHandOff external(folder.filePath("in.png"));
    const ControlFileHandOff control(controlFile("in.png", "out.png"));
    const SharedMemory source(QByteArray(8, '\x10')), result(QByteArray(8, '\x20'));
    const SharedBufferHandOff shared(launch(result, source, "1 2 8 little"));
    for (const HandOff* handOff : std::initializer_list<const HandOff*>{&external, &control, &shared}) {
        // The images were made on the teller's thread, which has ended; an object left belonging
        // to it would have no event loop to serve it.
        EXPECT_EQ(handOff->inputImage()->thread(), QThread::currentThread());
        EXPECT_EQ(handOff->outputImage()->thread(), QThread::currentThread());
    }
    for (const HandOff* handOff : std::initializer_list<const HandOff*>{&external, &control}) {
        EXPECT_EQ(handOff->inputImage()->image(), picture.convertToFormat(QImage::Format_ARGB32));
        EXPECT_EQ(handOff->outputImage()->image(), handOff->inputImage()->image());
    }
    // 0x20 is 32, the result's filling, and not the source's 0x10: the output image starts from
    // the buffer of the result.
    EXPECT_EQ(shared.outputImage()->image().pixel(0, 1), qRgba(32, 32, 32, 32));
    // The external editor's file and its copy; the control file's picture, the image made of it and its
    // copy; the shared buffers.
    const std::vector<std::pair<QString, bool>> expected{{"in.png", true},  {"in.png", false},
                                                         {"in.png", true},  {"in.png", false},
                                                         {"in.png", false}, {"photo.psd", false}};
    EXPECT_EQ(told, expected);
}

TEST_F(FileHandOff, AControlFileThatLeadsNowhereIsAnError)
{
    ASSERT_TRUE(picture.save(folder.filePath("in.png")));
    ASSERT_TRUE(picture.save(folder.filePath("bitmap.png"), "bmp"));
    // No name, a file that is missing, a bitmap under a PNG's name, and a "<" that breaks the XML
    // itself.
    for (const char* input : {"", "in", "bitmap.png", "<"})
        EXPECT_THROW(ControlFileHandOff{controlFile(input, "out.png")}, HostError) << input;
}

TEST_F(FileHandOff, AControlFileWithoutItsPictureSaysSo)
{
    const std::pair<QByteArray, QString> cases[] = {
        {"<j><o id='imageOut' src='out.png'/></j>", "names no \"imageIn\""},
        {controlFileXml("", "out.png"), "names no \"imageIn\""},
        {controlFileXml("missing.png", "out.png"),
         "does not exist. Its path is: " + folder.filePath("missing.png")},
        {controlFileXml("empty.png", "out.png"), "is empty. Its path is: " + folder.filePath("empty.png")},
    };
    harness::writeFile(folder.filePath("empty.png"), "");
    expectRefused(cases);

    const QString locked = folder.filePath("locked.png");
    ASSERT_TRUE(picture.save(locked) && QFile::setPermissions(locked, {}));
    const QString job = controlFile("locked.png", "out.png");
    // Taking every permission away does not stop root, so this check runs in a child that cannot
    // override them. The child runs the test from its start, and so makes a locked picture and a
    // control file of its own.
    const auto refusesAnUnreadablePicture = [&] {
        try {
            ControlFileHandOff{job};
            ADD_FAILURE() << "accepted";
        } catch (const HostError& error) {
            EXPECT_TRUE(QString(error.what()).startsWith("Input image cannot be read")) << error.what();
        }
    };
    EXPECT_TRUE(harness::passesWithoutOverridingPermissions(refusesAnUnreadablePicture));
}

TEST_F(FileHandOff, AControlFilesPictureThatIsCutShortTooLargeOrDamagedSaysSo)
{
    // The test relies on the order of `wholeFiles`: first an 8-bit PNG, then a deep one, and last
    // a picture that is no PNG.
    const QByteArray png = cutshort::wholeFiles()[0].bytes;
    harness::writeFile(folder.filePath("cut.png"), png.first(png.size() * 9 / 10));
    // A PNG's signature has 8 bytes, so 4 of them are a beginning that ends early, and not another
    // kind of file.
    harness::writeFile(folder.filePath("signature.png"), png.first(4));
    // The file claims 400 million pixels, against a bound of 268 million.
    harness::writeFile(folder.filePath("huge.png"), oddfiles::pngClaiming(20000, 20000));
    harness::writeFile(folder.filePath("damaged.png"), cutshort::withBadChecksum(png));
    harness::writeFile(folder.filePath("deep.png"),
                       cutshort::withBadChecksum(cutshort::wholeFiles()[1].bytes));
    harness::writeFile(folder.filePath("bitmap.png"), cutshort::wholeFiles().back().bytes);
    // A chunk that runs past the end, which the end chunk follows: damaged, not cut.
    const std::vector<cutshort::DamagedFile> damaged = cutshort::damagedFiles();
    const auto chunk =
        std::ranges::find(damaged, std::string_view("chunk.png"), &cutshort::DamagedFile::name);
    harness::writeFile(folder.filePath("chunk.png"), chunk->bytes);
    const std::pair<QByteArray, QString> cases[] = {
        {controlFileXml("cut.png", "out.png"),
         "Input image ends early: it may not have been copied or written whole. Its path is: " +
             folder.filePath("cut.png")},
        {controlFileXml("signature.png", "out.png"),
         "Input image ends early: it may not have been copied or written whole. Its path is: " +
             folder.filePath("signature.png")},
        {controlFileXml("huge.png", "out.png"),
         "The picture is too large: it has 20000 x 20000 pixels, and at most 268 million can be opened. Its "
         "path is: " +
             folder.filePath("huge.png")},
        {controlFileXml("damaged.png", "out.png"),
         "Input image cannot be read as a PNG, although it begins as one: it may be damaged. Its path is: " +
             folder.filePath("damaged.png")},
        {controlFileXml("deep.png", "out.png"),
         "Input image cannot be read as a PNG, although it begins as one: it may be damaged. Its path is: " +
             folder.filePath("deep.png")},
        {controlFileXml("chunk.png", "out.png"),
         "Input image cannot be read as a PNG, although it begins as one: it may be damaged"},
        {controlFileXml("bitmap.png", "out.png"), "Input image appears not to be a PNG. Its path is: "},
    };
    expectRefused(cases);
}

// Every row is there.
TEST_F(FileHandOff, AHostsPngThatLacksOnlyItsEndChunkOpensAtItsDepth)
{
    const QByteArray shallow = cutshort::wholeFiles()[0].bytes;
    const QByteArray deep = cutshort::wholeFiles()[1].bytes;
    const QImage pixels = QImage::fromData(shallow).convertToFormat(QImage::Format_ARGB32);
    const std::vector<Pixel16> deepPixels16 =
        deepPixels(OvSourceImage(harness::writeFile(folder.filePath("whole.png"), deep)));
    const harness::DialogAnswerer user;
    // The end chunk has no data, so it is 12 bytes long: 4 for the length, 4 for the type and 4
    // for the checksum. Chopping them off leaves the rows whole.
    harness::writeFile(folder.filePath("in.png"), shallow.chopped(12));
    const ControlFileHandOff controlled(controlFile("in.png", "out.png"));
    EXPECT_EQ(controlled.inputImage()->image().convertToFormat(QImage::Format_ARGB32), pixels);

    for (const auto& [bytes, master] :
         {std::pair{shallow, OvSourceImage::QImageMaster}, std::pair{deep, OvSourceImage::Rgba16Master}}) {
        const ExternalEditorHandOff edited(
            harness::writeFile(folder.filePath("edited.png"), bytes.chopped(12)));
        EXPECT_EQ(edited.inputImage()->imageMaster(), master);
        // A deep picture must stay deep: its 16-bit samples are compared with those of the whole
        // file, as a comparison at 8 bits could hide a loss.
        if (master == OvSourceImage::Rgba16Master)
            EXPECT_EQ(deepPixels(*edited.inputImage()), deepPixels16);
        else
            EXPECT_EQ(edited.inputImage()->image().convertToFormat(QImage::Format_ARGB32), pixels);
    }
    EXPECT_TRUE(user.boxes().isEmpty());
}

/// The error that the hand-off of the file at `path` is refused with, after the one box that tells the user
/// why; the box's text goes to `shown`.
QString refusalOf(const QString& path, QString& shown)
{
    const harness::DialogAnswerer user;
    try {
        ExternalEditorHandOff{path};
        ADD_FAILURE() << "accepted";
    } catch (const HostError& error) {
        EXPECT_EQ(user.boxes().size(), 1);
        // Without a box the text stays empty, so that the caller's comparison fails instead of
        // reading past the end of an empty list.
        shown = user.boxes().empty() ? QString() : user.boxes()[0].text;
        return QString::fromUtf8(error.what());
    }
    return {};
}

// The host's developer sees only standard error, where the error goes: it gives the box's reason too.
TEST_F(FileHandOff, AnExternalEditorsFileThatCannotBeReadSaysWhyInTheBoxAndTheError)
{
    for (const auto& [name, whole] : cutshort::wholeFiles()) {
        // Each kind of file is cut in half, and both tellings have to name the same cause: the box
        // for the user, and the error, with the path before it, for the host.
        const QString path = harness::writeFile(folder.filePath(name), whole.first(whole.size() / 2));
        QString shown;
        const QString error = refusalOf(path, shown);
        EXPECT_TRUE(shown.contains(cutshort::endsEarly)) << qPrintable(shown);
        EXPECT_TRUE(error.startsWith("Unable to read the host's image " + path + ": ")) << qPrintable(error);
        EXPECT_TRUE(error.contains(cutshort::endsEarly)) << qPrintable(error);
    }
    const QString path = harness::writeFile(folder.filePath("deep.tif"),
                                            tifffiles::tiffFile(picture, {12, 3, PHOTOMETRIC_RGB}));
    QString shown;
    const QString error = refusalOf(path, shown);
    const QString reason =
        "It is not a picture that can be read, or it is damaged. (The TIFF's samples have 12 bits)";
    EXPECT_TRUE(shown.contains(reason)) << qPrintable(shown);
    EXPECT_EQ(error, "Unable to read the host's image " + path + ": " + reason);
}

// A cut-out is RGB: colours of another kind would not go back as they came, so the work is not begun. Grey, a
// palette and YCbCr are shown in RGB as they are, and are taken.
TEST_F(FileHandOff, AnExternalEditorsTiffOfColoursThatRgbCannotHoldIsRefusedAtTheStart)
{
    // The first two numbers are bits and samples a pixel: CMYK comes with its four inks alone and
    // with a fifth sample beside them.
    const std::pair<const char*, tifffiles::Layout> refused[] = {
        {"CMYK", {8, 4, PHOTOMETRIC_SEPARATED}},
        {"CMYK", {8, 5, PHOTOMETRIC_SEPARATED}},
        {"CIE L*a*b*", {8, 3, PHOTOMETRIC_CIELAB}},
    };
    for (const auto& [colours, layout] : refused) {
        SCOPED_TRACE(colours);
        const QString path =
            harness::writeFile(folder.filePath("inks.tif"), tifffiles::tiffFile(picture, layout));
        QString shown;
        const QString error = refusalOf(path, shown);
        EXPECT_TRUE(shown.contains(QString("would turn its %1 colours into RGB").arg(colours)))
            << qPrintable(shown);
        EXPECT_EQ(error,
                  QString("The host's image holds %1 colours, which a cut-out cannot keep: ").arg(colours) +
                      path);
    }
    const tifffiles::Layout taken[] = {
        {8, 3, PHOTOMETRIC_RGB},
        {8, 1, PHOTOMETRIC_MINISBLACK},
        {8, 1, PHOTOMETRIC_PALETTE},
        {8, 3, PHOTOMETRIC_YCBCR, SAMPLEFORMAT_UINT, 1, COMPRESSION_JPEG},
    };
    for (const tifffiles::Layout& layout : taken) {
        SCOPED_TRACE(layout.photometric);
        const QString path =
            harness::writeFile(folder.filePath("taken.tif"), tifffiles::tiffFile(picture, layout));
        const harness::DialogAnswerer user;
        EXPECT_NO_THROW(ExternalEditorHandOff{path});
        EXPECT_EQ(user.boxes().size(), 0);
    }
}

TEST_F(FileHandOff, AControlFileOrItsPictureThatIsNoRegularFileIsRefusedAtOnce)
{
    const QString pipe = folder.filePath("pipe");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link("/dev/zero", folder.filePath("zero")));
    // Each job gets a name of its own, as the table is filled before the first case is tried and
    // one shared name would leave only the last file.
    const auto job = [&](const char* name, const QByteArray& input) {
        return harness::writeFile(folder.filePath(name), controlFileXml(input, "out.png"));
    };
    const QString notRegular = "It is not a regular file but a pipe, a device or a socket";
    const std::pair<QString, QString> cases[] = {
        {pipe, "Unable to open XML control file: " + pipe + ". " + notRegular},
        {folder.filePath("zero"),
         "Unable to open XML control file: " + folder.filePath("zero") + ". " + notRegular},
        {job("piped.ovpx", "pipe"), "Input image cannot be read. " + notRegular},
        {job("zeroed.ovpx", "zero"), "Input image cannot be read. " + notRegular},
    };
    for (const auto& [controlFile, reason] : cases) {
        SCOPED_TRACE(controlFile.toStdString());
        // Reading the link to /dev/zero would never end, and opening the pipe would block until a
        // writer came, so both have to be recognised as no regular files before they are read.
        EXPECT_FALSE(oddfiles::waitsForAWriter(pipe, [&] {
            try {
                ControlFileHandOff{controlFile};
                ADD_FAILURE() << "accepted";
            } catch (const HostError& error) {
                EXPECT_TRUE(QString(error.what()).contains(reason)) << error.what();
            }
        }));
    }
}

TEST_F(FileHandOff, TheCheckedControlFileAndPictureAreReadWhateverTakesTheirPlace)
{
    ASSERT_TRUE(picture.save(folder.filePath("in.png")));
    ASSERT_TRUE(harness::noisePicture(7, 2, 5).save(folder.filePath("other.png")));
    {
        // The swap falls between the check of in.png and its reading. The pictures differ in size,
        // 5 by 3 against 7 by 2, so the size tells which one was read.
        const harness::SwapAfterChecking swap(folder.filePath("other.png"), folder.filePath("in.png"));
        const ControlFileHandOff handOff(controlFile("in.png", "out.png"));
        EXPECT_EQ(handOff.inputImage()->image().size(), picture.size());
        // Shows that the swap did happen: without it the line above would hold for any way of
        // reading.
        EXPECT_EQ(QImage(folder.filePath("in.png")).size(), QSize(7, 2)) << "not swapped";
    }
    ASSERT_EQ(::mkfifo(QFile::encodeName(folder.filePath("pipe")).constData(), 0600), 0);
    // The control file is written as the argument is formed, so it is there before the swap is
    // set. A pipe then takes its name, and a reader that opened the path a second time would hang.
    const harness::SwapAfterChecking swap(folder.filePath("pipe"), controlFile("in.png", "out.png"));
    GasPipe pipe(folder.filePath("job.ovpx"));
    EXPECT_FALSE(oddfiles::waitsForAWriter(folder.filePath("job.ovpx"), [&] { EXPECT_TRUE(pipe.read()); }));
    EXPECT_EQ(pipe.outputPath(), folder.filePath("out.png"));
    EXPECT_FALSE(QFileInfo(folder.filePath("job.ovpx")).isFile()) << "not swapped";
}

TEST_F(FileHandOff, AControlFileWhoseCutoutCouldNotBeWrittenIsRefusedAtOnce)
{
    ASSERT_TRUE(picture.save(folder.filePath("in.png")));
    ASSERT_TRUE(QDir(folder.path()).mkdir("sub"));
    const QByteArray withoutOutput = "<j><i id='imageIn' src='in.png'/></j>";
    // Names are put after the control file's folder even when they are absolute, so the way to
    // /proc has to climb out by "..". No file can be made there, whoever asks.
    const QByteArray unwritable = QDir(folder.path()).relativeFilePath("/proc/out.png").toUtf8();
    // The file system takes 255 bytes a name.
    const QByteArray tooLong(256, 'n');
    // The bound counts bytes and not characters: these are 270 bytes in UTF-8, 15 more than a name
    // may have.
    const QByteArray wide = QString(90, QChar(0x5199)).toUtf8(); // 90 characters of 3 bytes
    const QByteArray replaced(250, 'r');
    harness::writeFile(folder.filePath(replaced), "old");
    // An empty name, or one that ends in a slash, counts as no name at all. "gone/../out.png"
    // fails because the system looks for "gone" first; a path tidied as text would have led to
    // out.png.
    const std::pair<QByteArray, QString> cases[] = {
        {withoutOutput, "names no \"imageOut\""},
        {controlFileXml("in.png", ""), "names no \"imageOut\""},
        {controlFileXml("in.png", "sub/"), "names no \"imageOut\""},
        {controlFileXml("in.png", "sub"), "Unable to write the cut-out to " + folder.filePath("sub")},
        {controlFileXml("in.png", "missing/out.png"), "Unable to write the cut-out to "},
        {controlFileXml("in.png", "in.png/out.png"), "Unable to write the cut-out to "},
        {controlFileXml("in.png", unwritable), "Unable to write the cut-out to "}, // even for root
        {controlFileXml("in.png", "gone/../out.png"), "Unable to write the cut-out to " +
                                                          folder.filePath("gone/../out.png") +
                                                          ": No such file or directory"},
        {controlFileXml("in.png", tooLong),
         "Unable to write the cut-out to " + folder.filePath(tooLong) + ": File name too long"},
        {controlFileXml("in.png", "sub/" + wide), ": File name too long"},
    };
    expectRefused(cases);
    // The refusals leave nothing behind, neither a cut-out nor a file written on trial, and the
    // old file with the name of 250 bytes is still there.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList({"in.png", "job.ovpx", replaced, "sub"}));

    // The longest name that the system takes goes back, new and then replaced, as does a long one that
    // replaces a file, and nothing else is left beside them.
    const QByteArray longest(255, 'm');
    // `longest` comes twice: the first time it is made, the second time replaced. Chopping 15
    // bytes, five characters, leaves 85 characters in exactly 255 bytes.
    for (const QByteArray& name : {longest, longest, replaced, "sub/" + wide.chopped(15)}) {
        SCOPED_TRACE(name.size());
        ControlFileHandOff handOff(controlFile("in.png", name));
        handOff.outputImage()->copyPixels(*handOff.inputImage());
        EXPECT_EQ(handOff.handBack(), "");
        EXPECT_EQ(QImage(folder.filePath(name)).size(), picture.size());
    }
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList({"in.png", "job.ovpx", longest, replaced, "sub"}));
}

TEST_F(FileHandOff, AnExternalEditorsFileKeepsItsContainerAndDepth)
{
    // Whatever its name says.
    for (const char* container : {"png", "tiff"}) {
        // An 8-bit and a 16-bit picture, each under a name without a suffix and under one that
        // claims another format; the container has to be found from the contents.
        for (const auto& [format, name] :
             {std::pair{QImage::Format_RGB32, "picture"}, std::pair{QImage::Format_RGBX64, "picture"},
              std::pair{QImage::Format_RGB32, "picture.jpg"},
              std::pair{QImage::Format_RGBX64, "picture.bmp"}}) {
            SCOPED_TRACE(testing::Message() << container << ' ' << format << ' ' << name);
            const QString path = folder.filePath(name);
            const QImage sent = picture.convertToFormat(format);
            ASSERT_TRUE(sent.save(path, container));
            const harness::DialogAnswerer user;
            ExternalEditorHandOff(path).writeBack();
            EXPECT_EQ(user.boxes().size(), 0);

            EXPECT_EQ(QImageReader::imageFormat(path), container);
            const QImage returned(path);
            // The file gained alpha for the cut-out and kept its depth: 32 bits a pixel for the
            // 8-bit formats and 64 for the 16-bit ones.
            EXPECT_TRUE(returned.hasAlphaChannel());
            EXPECT_EQ(returned.depth(), sent.depth());
            EXPECT_EQ(returned.convertToFormat(format), sent);
        }
    }
}

// A file whose name, or its folder's, is bytes that are no text is read and written back where it lies.
TEST_F(FileHandOff, FilesWhoseNamesAreNoTextAreReadAndWrittenBackWhereTheyLie)
{
    // The byte E9 alone is é in Latin-1 but no valid UTF-8, so a path taken through text and back
    // could come out as another name.
    const harness::NamesOfBytes names(folder.path());
    QByteArray png;
    QBuffer pngFile(&png);
    pngFile.open(QIODevice::WriteOnly);
    ASSERT_TRUE(picture.save(&pngFile, "png"));
    const QImage sent = picture.convertToFormat(QImage::Format_ARGB32);

    const QString external = names.file("caf\xe9.png", png);
    {
        const harness::DialogAnswerer user;
        ExternalEditorHandOff(external).writeBack();
        EXPECT_EQ(user.boxes().size(), 0);
    }
    const QImage returned = QImage::fromData(names.contentsOf("caf\xe9.png"));
    EXPECT_TRUE(returned.hasAlphaChannel());
    EXPECT_EQ(returned.convertToFormat(QImage::Format_ARGB32), sent);

    const QString job = names.folder("d\xe9") + "/job.ovpx";
    names.file("d\xe9/in.png", png);
    names.file("d\xe9/job.ovpx", controlFileXml("in.png", "out.png"));
    ControlFileHandOff(job).writeBack();
    EXPECT_EQ(QImage::fromData(names.contentsOf("d\xe9/out.png")).convertToFormat(QImage::Format_ARGB32),
              sent);
    // Two entries and no more: a name that was respelled on the way back would have left a third.
    EXPECT_EQ(names.entries(), (std::set<std::string>{"caf\xe9.png", "d\xe9"}));
}

// The host may turn its picture by the tag or not: stored as the file came, the cut-out is shown as the
// picture was either way. What is cut out is cut out where the user saw it.
TEST_F(FileHandOff, AnExternalEditorsTurnedTiffGoesBackToBeShownAsItCame)
{
    const QImage stored = harness::noisePicture(5, 3);
    for (const int bits : {8, 16}) {
        // These three turn the picture by a quarter, by a half and by three quarters; at the first
        // and last of them width and height change places between the stored and the shown
        // picture.
        for (const quint16 orientation : {ORIENTATION_RIGHTTOP, ORIENTATION_BOTRIGHT, ORIENTATION_LEFTBOT}) {
            SCOPED_TRACE(testing::Message() << bits << " bits, orientation " << orientation);
            const QString path = harness::writeFile(
                folder.filePath("turned.tif"),
                tifffiles::tiffFile(stored, {bits, 3, PHOTOMETRIC_RGB, SAMPLEFORMAT_UINT, orientation}));
            // What the user sees, made at 8 bits for both depths, as the comparison below is made
            // at 8 bits too.
            const QImage shown = tifffiles::shownByToolkit(
                tifffiles::tiffFile(stored, {8, 3, PHOTOMETRIC_RGB, SAMPLEFORMAT_UINT, orientation}));
            const harness::DialogAnswerer user;
            ExternalEditorHandOff handOff(path);
            // The top left corner, as shown.
            cutTheCornerAndHandBack(handOff, bits);
            EXPECT_EQ(user.boxes().size(), 0);

            EXPECT_EQ(QImageReader(path).size(), stored.size());
            EXPECT_EQ(tifffiles::orientationOf(path), orientation);
            QImage expected = shown.convertToFormat(QImage::Format_ARGB32);
            // The corner was cut by its alpha alone, while here the whole pixel becomes 0.
            // Comparing premultiplied pixels makes the two equal, as colour under an alpha of 0
            // vanishes there.
            expected.setPixel(0, 0, 0);
            const QImage returned =
                tifffiles::shownByToolkit(harness::contentsOf(path)).convertToFormat(QImage::Format_ARGB32);
            EXPECT_EQ(returned.convertToFormat(QImage::Format_ARGB32_Premultiplied),
                      expected.convertToFormat(QImage::Format_ARGB32_Premultiplied));
            EXPECT_EQ(QImageReader(path).imageFormat() == QImage::Format_RGBA64, bits == 16);
        }
    }
}

// A host that sent its picture packed finds the cut-out packed the same way, and turned as it was; a JPEG
// cannot hold the cut-out's alpha, nor keep its colours as they are, and its cut-out goes back by LZW
// instead.
TEST_F(FileHandOff, AnExternalEditorsTiffGoesBackPackedAsItCame)
{
    const QImage stored = harness::noisePicture(24, 10);
    const struct {
        int bits;
        quint16 compression;
        quint16 predictor = PREDICTOR_NONE;
        quint16 orientation = ORIENTATION_TOPLEFT;
    } cases[] = {
        {8, COMPRESSION_NONE},
        {8, COMPRESSION_LZW},
        {8, COMPRESSION_LZW, PREDICTOR_HORIZONTAL},
        {16, COMPRESSION_LZW, PREDICTOR_HORIZONTAL},
        {16, COMPRESSION_LZW, PREDICTOR_HORIZONTAL, ORIENTATION_LEFTBOT},
        {8, COMPRESSION_ADOBE_DEFLATE},
        {16, COMPRESSION_ADOBE_DEFLATE, PREDICTOR_HORIZONTAL},
        {8, COMPRESSION_DEFLATE, PREDICTOR_HORIZONTAL},
        {8, COMPRESSION_PACKBITS},
        {16, COMPRESSION_PACKBITS},
        {16, COMPRESSION_LZMA, PREDICTOR_HORIZONTAL},
        {8, COMPRESSION_ZSTD},
        {8, COMPRESSION_JPEG},
        {8, COMPRESSION_JPEG, PREDICTOR_NONE, ORIENTATION_RIGHTTOP},
    };
    for (const auto& [bits, compression, predictor, orientation] : cases) {
        SCOPED_TRACE(testing::Message() << bits << " bits, compression " << compression << ", predictor "
                                        << predictor << ", orientation " << orientation);
        const bool jpeg = compression == COMPRESSION_JPEG;
        const QString path = folder.filePath("packed.tif");
        tifffiles::Layout layout{
            .bits = bits, .orientation = orientation, .compression = compression, .predictor = predictor};
        if (jpeg)
            layout.photometric = PHOTOMETRIC_YCBCR;
        harness::writeFile(path, tifffiles::tiffFile(stored, layout));
        const std::pair<int, int> sent{compression, predictor};
        const std::pair<int, int> lzw{COMPRESSION_LZW, PREDICTOR_HORIZONTAL};
        // Makes sure that the sample is packed as the case says, or the comparison after the way
        // back would prove nothing.
        ASSERT_EQ(tifffiles::packingOf(path), sent);
        const harness::DialogAnswerer user;
        ExternalEditorHandOff handOff(path);
        cutTheCornerAndHandBack(handOff, bits);
        EXPECT_EQ(user.boxes().size(), 0);

        EXPECT_EQ(tifffiles::packingOf(path), jpeg ? lzw : sent);
        EXPECT_EQ(tifffiles::orientationOf(path), orientation);
        const OvSourceImage again(path);
        ASSERT_TRUE(again.isValid());
        EXPECT_EQ(again.format(), handOff.outputImage()->format());
        // Compared with what was handed back and not with `stored`, as a JPEG has already changed
        // the pixels by the time it is read.
        EXPECT_EQ(harness::differingPixels(again.image(), handOff.outputImage()->image()), 0);
        EXPECT_EQ(qAlpha(again.image().pixel(0, 0)), 0);
        if (bits == 16) {
            EXPECT_EQ(deepPixels(again), deepPixels(*handOff.outputImage()));
        }
    }
}

TEST_F(FileHandOff, AFileThatCannotTakeACutoutIsRefusedBeforeAnyWorkIsDone)
{
    const harness::DialogAnswerer user;
    ASSERT_TRUE(picture.save(folder.filePath("photo.jpg")));
    // A JPEG has no room for alpha, and a missing file has nothing to read: each is refused with a
    // box of its own, which makes two.
    EXPECT_THROW(ExternalEditorHandOff{folder.filePath("photo.jpg")}, HostError);
    EXPECT_THROW(ExternalEditorHandOff{folder.filePath("missing.png")}, HostError);
    EXPECT_EQ(user.boxes().size(), 2);

    // Its replacement is written beside it under a name that fits wherever its own does.
    const QString longest = folder.filePath(QString(255, 'p'));
    // 255 bytes are the longest that a name may have, so a replacement named after the file with
    // something added would not fit.
    ASSERT_TRUE(picture.save(longest, "png"));
    ExternalEditorHandOff handOff(longest);
    handOff.outputImage()->copyPixels(*handOff.inputImage());
    EXPECT_EQ(handOff.handBack(), "");
    EXPECT_EQ(QImage(longest).size(), picture.size());
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList({"photo.jpg", QString(255, 'p')}));
}

TEST_F(FileHandOff, AnExternalEditorsFileThatBecomesAPipeAfterItWasReadIsRefusedAtOnce)
{
    const QString path = folder.filePath("photo.png");
    ASSERT_TRUE(picture.save(path));
    ASSERT_EQ(::mkfifo(QFile::encodeName(folder.filePath("pipe")).constData(), 0600), 0);
    // Once the picture has been checked, the pipe moves to its path. The look at whether the file
    // can be replaced then meets the pipe, and must not open it and wait.
    const harness::SwapAfterChecking swap(folder.filePath("pipe"), path);
    const harness::DialogAnswerer user;
    EXPECT_FALSE(oddfiles::waitsForAWriter(path, [&] {
        try {
            ExternalEditorHandOff{path};
            ADD_FAILURE() << "accepted";
        } catch (const HostError& error) {
            EXPECT_TRUE(QString(error.what()).contains("It is not a regular file")) << error.what();
        }
    }));
    // The picture that was read is sound, but a pipe is never replaced with its cut-out.
    ASSERT_EQ(user.boxes().size(), 1);
    EXPECT_TRUE(user.boxes().first().text.contains("cannot be written"));
}

TEST_F(FileHandOff, AnExternalEditorsFileThatCouldNotBeReplacedIsRefused)
{
    const QString path = folder.filePath("photo.png");
    ASSERT_TRUE(picture.save(path));
    const auto refusesLockedFiles = [&] {
        const harness::DialogAnswerer user;
        // A folder needs the right of execution to be entered, so that right stays: what is
        // missing is the right to write alone.
        const auto readOnly = QFile::ReadOwner | QFile::ExeOwner;
        const auto writable = readOnly | QFile::WriteOwner;
        // The file and then its folder, one at a time: the replacement is made in the folder, and
        // a file that is itself locked is refused as well, although the folder would let it be
        // replaced.
        for (const QString& locked : {path, folder.path()}) {
            SCOPED_TRACE(locked.toStdString());
            ASSERT_TRUE(QFile::setPermissions(locked, readOnly));
            EXPECT_THROW(ExternalEditorHandOff{path}, HostError);
            // Given back at once, so that the next round tests its own lock alone and the folder
            // can be deleted in the end.
            ASSERT_TRUE(QFile::setPermissions(locked, writable));
        }
        ASSERT_EQ(user.boxes().size(), 2);
        EXPECT_TRUE(user.boxes().first().text.contains("cannot be written"));
        EXPECT_NO_THROW(ExternalEditorHandOff{path});
    };
    // Permissions do not hold back root, which the tests may be run as.
    EXPECT_TRUE(harness::passesWithoutOverridingPermissions(refusesLockedFiles));
}

// The picture is read where the system finds it, through the link, and is checked there too.
TEST_F(FileHandOff, AnExternalEditorsFileIsCheckedInTheFolderThatALinkLeadsTo)
{
    const QDir place(folder.path());
    ASSERT_TRUE(place.mkpath("locked/sub") && place.mkpath("open"));
    ASSERT_TRUE(picture.save(place.filePath("locked/photo.png")));
    ASSERT_TRUE(QFile::link(place.filePath("locked/sub"), place.filePath("open/link")));
    // The system follows the link to locked/sub first, so ".." leads to "locked" and its
    // photo.png. Shortened as text, the path would be open/photo.png, which is not there.
    const QString path = place.filePath("open/link/../photo.png");
    const auto refusesTheLockedFolder = [&] {
        const harness::DialogAnswerer user;
        ASSERT_TRUE(QFile::setPermissions(place.filePath("locked"), QFile::ReadOwner | QFile::ExeOwner));
        try {
            ExternalEditorHandOff{path};
            ADD_FAILURE() << "accepted";
        } catch (const HostError& error) {
            EXPECT_TRUE(QString(error.what()).contains("Permission denied")) << error.what();
        }
        EXPECT_EQ(user.boxes().size(), 1);
        ASSERT_TRUE(QFile::setPermissions(place.filePath("locked"),
                                          QFile::ReadOwner | QFile::ExeOwner | QFile::WriteOwner));
        // With the folder open for writing again, the same path goes both ways, so the refusal was
        // due to the permission alone.
        ExternalEditorHandOff(path).writeBack();
        EXPECT_EQ(place.entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList({"locked", "open"}));
    };
    EXPECT_TRUE(harness::passesWithoutOverridingPermissions(refusesTheLockedFolder));
}

TEST_F(FileHandOff, ADeepFileThatWouldGoBackAtEightBitsIsRefused)
{
    const QString path = folder.filePath("picture");
    for (const char* container : {"png", "tiff"}) {
        SCOPED_TRACE(container);
        const harness::DialogAnswerer user;
        // Grey at 8 bits passes without a box; grey at 16 bits is refused, and the one box that is
        // counted below is its own.
        ASSERT_TRUE(picture.convertToFormat(QImage::Format_Grayscale8).save(path, container));
        EXPECT_NO_THROW(ExternalEditorHandOff{path});
        ASSERT_TRUE(picture.convertToFormat(QImage::Format_Grayscale16).save(path, container));
        EXPECT_THROW(ExternalEditorHandOff{path}, HostError);
        ASSERT_EQ(user.boxes().size(), 1);
        EXPECT_TRUE(user.boxes().first().text.contains("8 bits per channel"));
    }
}

// Their samples are signed 16-bit numbers that their codec alone understands. They open as the toolkit shows
// them, at 8 bits, and a cut-out of theirs could go back at 8 bits only: the host hears so at the start.
TEST_F(FileHandOff, TheCieLogKindsOfTiffAreRefusedAtTheStartForTheirDepth)
{
    const QImage stored = harness::noisePicture(8, 4);
    for (const auto& [photometric, compression] :
         {std::pair{PHOTOMETRIC_LOGL, COMPRESSION_SGILOG}, std::pair{PHOTOMETRIC_LOGLUV, COMPRESSION_SGILOG},
          std::pair{PHOTOMETRIC_LOGLUV, COMPRESSION_SGILOG24}}) {
        SCOPED_TRACE(testing::Message() << photometric << ' ' << compression);
        const QByteArray bytes =
            tifffiles::tiffFile(stored, {16, photometric == PHOTOMETRIC_LOGL ? 1 : 3, quint16(photometric),
                                         SAMPLEFORMAT_INT, ORIENTATION_TOPLEFT, quint16(compression)});
        const QString path = harness::writeFile(folder.filePath("photo.tif"), bytes);
        const harness::DialogAnswerer user;
        try {
            ExternalEditorHandOff{path};
            ADD_FAILURE() << "accepted";
        } catch (const HostError& error) {
            EXPECT_EQ(QString(error.what()), "The host's image cannot be kept at its depth: " + path);
        }
        ASSERT_EQ(user.boxes().size(), 1);
        EXPECT_TRUE(user.boxes().first().text.contains("would reduce it to 8 bits per channel"))
            << qPrintable(user.boxes().first().text);
        // Refused before anything was written: the host's file is the same to the byte.
        EXPECT_EQ(harness::contentsOf(path), bytes);
    }
}

// Whatever takes the file's place once its pixels have been read, the depth judged is theirs: the refusal
// of a deep file that was read at 8 bits stands, and a sound file is kept at the depth it came in.
TEST_F(FileHandOff, AnExternalEditorsFileIsJudgedByThePictureThatWasRead)
{
    const QString path = folder.filePath("picture");
    const QString other = folder.filePath("other");
    const QImage grey16 = picture.convertToFormat(QImage::Format_Grayscale16);
    const QImage rgb8 = picture.convertToFormat(QImage::Format_RGB32);
    const QImage rgb16 = picture.convertToFormat(QImage::Format_RGBX64);
    // `refused` follows from `sent` alone and not from the replacement: 16-bit grey is refused
    // even when 8-bit colour has taken its place, and 8-bit colour is accepted although 16-bit
    // grey lies there now.
    const struct {
        const char* container;
        QImage sent;
        const char* replacementContainer;
        QImage replacement;
        bool refused;
    } cases[] = {
        {"png", grey16, "png", rgb8, true},  {"tiff", grey16, "tiff", rgb8, true},
        {"png", rgb8, "png", grey16, false}, {"tiff", rgb8, "tiff", grey16, false},
        {"png", rgb16, "png", rgb8, false},  {"tiff", rgb16, "png", grey16, false},
        {"png", rgb8, "jpeg", rgb8, false},
    };
    for (const auto& [container, sent, replacementContainer, replacement, refused] : cases) {
        SCOPED_TRACE(testing::Message() << container << ' ' << sent.format() << " replaced by "
                                        << replacementContainer << ' ' << replacement.format());
        const harness::DialogAnswerer user;
        ASSERT_TRUE(sent.save(path, container));
        ASSERT_TRUE(replacement.save(other, replacementContainer));
        // Declared outside the block of the swap, as the way back is tried after that has ended.
        std::unique_ptr<ExternalEditorHandOff> handOff;
        QString refusal;
        {
            const harness::SwapAfterChecking swap(other, path);
            try {
                handOff = std::make_unique<ExternalEditorHandOff>(path);
            } catch (const std::exception& error) {
                refusal = QString::fromUtf8(error.what());
            }
        }
        // The swap moves the replacement, so the path that it came from is empty once it has
        // happened.
        ASSERT_FALSE(QFileInfo::exists(other)) << "not swapped";
        if (refused) {
            EXPECT_EQ(refusal, "The host's image cannot be kept at its depth: " + path);
            EXPECT_TRUE(user.boxes().size() == 1 && user.boxes().first().text.contains("8 bits per channel"));
            continue;
        }
        EXPECT_TRUE(refusal.isEmpty()) << refusal.toStdString();
        if (!handOff)
            continue;
        EXPECT_TRUE(user.boxes().isEmpty());
        EXPECT_EQ(handOff->inputImage()->format(), sent.depth() == 64 ? PxPixelColour16 : PxPixelColour8);
        // The file is no longer the one that was read, so there is a question for the user;
        // `writeBack` itself does not wait for an answer, and writes the container and depth that
        // were read.
        EXPECT_FALSE(handOff->questionBeforeWriting().isEmpty()) << "the file was replaced";
        handOff->writeBack();
        EXPECT_EQ(QImageReader::imageFormat(path), container);
        EXPECT_EQ(QImage(path).depth(), sent.depth());
    }
}

TEST_F(FileHandOff, ACutoutThatCannotBeWrittenBackSaysWhyAndCanBeTriedAgain)
{
    ASSERT_TRUE(picture.save(folder.filePath("in.png")));
    ASSERT_TRUE(QDir(folder.path()).mkdir("out"));
    // Both hand-offs are made while the folder is there, since without it they would be refused at
    // the start.
    ControlFileHandOff controlled(controlFile("in.png", "out/cutout.png"));
    const QString photo = folder.filePath("out/photo.png");
    ASSERT_TRUE(picture.save(photo));
    ExternalEditorHandOff external(photo);

    const auto expectRefusedWithTheSystemsReason = [](HandOff& handOff, const QString& path) {
        try {
            handOff.writeBack();
            ADD_FAILURE() << "written";
        } catch (const HostError& error) {
            const QString text = QString::fromUtf8(error.what());
            EXPECT_TRUE(text.startsWith("Unable to write the cut-out to " + path + ": ")) << error.what();
            EXPECT_GT(text.size(), text.indexOf(": ") + 2) << error.what();
        }
    };
    ASSERT_TRUE(QDir(folder.filePath("out")).removeRecursively());
    expectRefusedWithTheSystemsReason(controlled, folder.filePath("out/cutout.png"));
    expectRefusedWithTheSystemsReason(external, photo);

    // The folder comes back empty, so photo.png is made anew here and not replaced.
    ASSERT_TRUE(QDir(folder.path()).mkdir("out"));
    EXPECT_NO_THROW(controlled.writeBack());
    EXPECT_NO_THROW(external.writeBack());
    EXPECT_EQ(QImage(photo).convertToFormat(QImage::Format_RGB32),
              picture.convertToFormat(QImage::Format_RGB32));
}

TEST_F(FileHandOff, AnExternalEditorsFileThatChangedSinceItCameIsReplacedOnlyAfterAQuestion)
{
    const QString path = folder.filePath("photo.png");
    const QImage other = harness::noisePicture(5, 3, 2);
    const auto copyOver = [&](const QImage& replacement) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)); // in place, as cp does
        ASSERT_TRUE(replacement.save(&file, "png"));
    };
    const struct {
        const char* change;
        std::function<void()> make;
        bool asks;
    } cases[] = {
        {"none", [] {}, false},
        {"another picture copied over it", [&] { copyOver(other); }, true},
        {"another picture moved in its place",
         [&] {
             // Written beside the file and then renamed, so that the path leads to another file
             // and not to the same one with other contents.
             ASSERT_TRUE(other.save(path + ".new", "png"));
             ASSERT_TRUE(QFile::remove(path) && QFile::rename(path + ".new", path));
         },
         true},
        {"another of the same size written with its time kept",
         [&] {
             const QDateTime modified = QFileInfo(path).lastModified();
             QByteArray bytes = harness::contentsOf(path);
             // Inverts one byte near the end. The size stays, and the time is set back below, so a
             // comparison by those two alone would find no change.
             bytes[bytes.size() - 20] = char(~bytes[bytes.size() - 20]);
             harness::writeFile(path, bytes);
             QFile file(path);
             ASSERT_TRUE(file.open(QIODevice::ReadWrite) &&
                         file.setFileTime(modified, QFileDevice::FileModificationTime));
         },
         true},
        {"removed", [&] { ASSERT_TRUE(QFile::remove(path)); }, true},
        {"a folder in its place", [&] { ASSERT_TRUE(QFile::remove(path) && QDir().mkdir(path)); }, true},
    };
    for (const auto& [change, make, asks] : cases) {
        SCOPED_TRACE(change);
        QDir(path).removeRecursively();
        ASSERT_TRUE(picture.save(path));
        ExternalEditorHandOff handOff(path);
        make();
        const QString question = handOff.questionBeforeWriting();
        EXPECT_EQ(!question.isEmpty(), asks) << question.toStdString();
        if (asks) {
            EXPECT_TRUE(question.contains(path)) << question.toStdString();
        }
    }
}

// Whichever allocation of the way back fails, the user is told that memory ran out, the run would end with
// the status for it, the host's file stays as it was, and the way back may be tried again.
TEST_F(FileHandOff, AWayBackThatRunsOutOfMemoryIsToldSoAndCanBeTriedAgain)
{
    ASSERT_TRUE(picture.save(folder.filePath("in.png")));
    ASSERT_TRUE(picture.save(folder.filePath("photo.png")));
    ASSERT_TRUE(picture.convertToFormat(QImage::Format_RGBX64).save(folder.filePath("photo.tiff")));
    // 5 by 3 pixels at 8 bytes, 120 bytes. Each sample is 0x4040, 16448, below the bound of 32768,
    // so nothing is clamped and the result can equal the source at the end.
    SharedMemory source(QByteArray(5 * 3 * 8, 0x40));
    SharedMemory result(QByteArray(5 * 3 * 8, 0));
    const struct {
        const char* door;
        std::function<std::unique_ptr<HandOff>()> open;
        QString file; ///< Empty for the shared buffers.
    } doors[] = {
        {"control file",
         [&] { return std::make_unique<ControlFileHandOff>(controlFile("in.png", "out.png")); },
         folder.filePath("out.png")},
        {"external editor, PNG",
         [&] { return std::make_unique<ExternalEditorHandOff>(folder.filePath("photo.png")); },
         folder.filePath("photo.png")},
        {"external editor, 16-bit TIFF",
         [&] { return std::make_unique<ExternalEditorHandOff>(folder.filePath("photo.tiff")); },
         folder.filePath("photo.tiff")},
        {"shared buffers",
         [&] { return std::make_unique<SharedBufferHandOff>(launch(result, source, "5 3 16 little")); }, ""},
    };
    for (const auto& [door, open, file] : doors) {
        SCOPED_TRACE(door);
        const std::unique_ptr<HandOff> handOff = open();
        // Done before memory fails, so that the failures fall on the way back alone.
        handOff->outputImage()->copyPixels(*handOff->inputImage());
        const QByteArray before = harness::contentsOf(file);
        long failures = 0;
        // The first round lets allocation 0 fail, the next one allocation 1, and so on, until a
        // round ends without reaching its number: by then each allocation has failed once, and
        // that last round is the one that succeeds.
        for (;; ++failures) {
            SCOPED_TRACE(testing::Message() << "allocation " << failures);
            // Held in an optional, so that it can be taken away before the checks, which allocate
            // memory themselves; `happened` has to be asked before that.
            std::optional<FailingAllocation> failing(std::in_place, failures, FailingAllocation::OnlyThatOne);
            const QString failure = handOff->handBack();
            const bool ranOut = failing->happened();
            failing.reset();
            if (!ranOut) {
                EXPECT_EQ(failure, "");
                EXPECT_NO_THROW(handOff->requireHandedBack());
                break;
            }
            ASSERT_EQ(failure, "There was not enough memory to hand it over.");
            EXPECT_THROW(handOff->requireHandedBack(), std::bad_alloc);
            EXPECT_EQ(harness::contentsOf(file), before);
        }
        if (!file.isEmpty()) {
            // The shared buffers are left out of this check: their way back may need no memory at
            // all.
            EXPECT_GT(failures, 0);
            EXPECT_EQ(QImage(file).convertToFormat(QImage::Format_RGB32),
                      picture.convertToFormat(QImage::Format_RGB32));
        }
    }
    EXPECT_EQ(result.bytes(), source.bytes());
}

// Whichever allocation fails while the host's picture is taken over by our own readers, the run ends as one
// in which memory ran out, never as a picture that could not be read. (The toolkit's readers hold a lock that
// lack of memory leaves held.)
TEST_F(FileHandOff, APictureThatRunsOutOfMemoryAsItComesIsToldAsLackOfMemory)
{
    const struct {
        const char* name;
        const char* container;
        QImage::Format format;
    } files[] = {{"deep.png", "png", QImage::Format_RGBA64},
                 {"deep.tiff", "tiff", QImage::Format_RGBX64},
                 {"alpha.tiff", "tiff", QImage::Format_ARGB32}};
    for (const auto& [name, container, format] : files) {
        SCOPED_TRACE(name);
        const QString path = folder.filePath(name);
        ASSERT_TRUE(picture.convertToFormat(format).save(path, container));
        const harness::DialogAnswerer user;
        long failures = 0;
        for (;; ++failures) {
            SCOPED_TRACE(testing::Message() << "allocation " << failures);
            std::optional<FailingAllocation> failing(std::in_place, failures, FailingAllocation::OnlyThatOne);
            // Either the picture is taken over or `std::bad_alloc` comes out; another exception
            // would put the blame on the picture.
            try {
                ExternalEditorHandOff{path};
            } catch (const std::bad_alloc&) {
            } catch (const std::exception& error) {
                ADD_FAILURE() << "Told as " << error.what();
            }
            if (!failing->happened())
                break;
        }
        // Guards against a loop that ended too soon: the reading has to have met more than ten
        // allocations for the rounds to mean something.
        EXPECT_GT(failures, 10);
    }
}

/// For a child process: lets its address space grow by no more than `allowance`, runs `open`, and tells on
/// standard error how it ended.
[[noreturn]] void takeOverWithLittleMemory(const std::function<void()>& open, rlim_t allowance)
{
    // Capped just before `open`, so that what the child needed to get here does not count against
    // the allowance.
    harness::capAddressSpace(allowance);
    try {
        open();
        std::fputs("taken over\n", stderr);
    } catch (const std::bad_alloc&) {
        std::fputs("out of memory\n", stderr);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "refused: %s\n", error.what());
    }
    std::fflush(stderr);
    // The status is 0 however it ended; the parent tells the cases apart by the text.
    std::_Exit(0);
}

// The toolkit reads an 8-bit picture into pixels that it allocates itself, and tells a picture that finds no
// room as one that it could not read. By either door, the run ends as one in which memory ran out.
TEST_F(FileHandOff, APictureThatTheToolkitFindsNoRoomForIsToldAsLackOfMemory)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // At 4 bytes a pixel this takes 64 MiB, twice the 32 MiB by which the address space of the
    // children below may grow.
    QImage large(4096, 4096, QImage::Format_RGB32);
    large.fill(qRgb(20, 120, 130));
    ASSERT_TRUE(large.save(folder.filePath("in.png"), "png", 0));
    const QString path = folder.filePath("in.png");
    const QString job = controlFile("in.png", "out.png");
    const harness::DialogAnswerer user;
    EXPECT_EXIT(takeOverWithLittleMemory([&] { ExternalEditorHandOff{path}; }, rlim_t(32) << 20),
                testing::ExitedWithCode(0), "(^|\n)out of memory\n");
    EXPECT_EXIT(takeOverWithLittleMemory([&] { ControlFileHandOff{job}; }, rlim_t(32) << 20),
                testing::ExitedWithCode(0), "(^|\n)out of memory\n");
    // With room, both take it over.
    EXPECT_NO_THROW(ExternalEditorHandOff{path});
    EXPECT_NO_THROW(ControlFileHandOff{job});
}

// Adds a folder to the fixture that brings the engine's queue, for the test in which a failing
// command and a hand-off meet.
class HostRun : public harness::DocumentFixture {
protected:
    QTemporaryDir folder;
};

// The window keeps the work when memory runs out, and the user may go on; but a run that then hands nothing
// back ends as one in which memory ran out, by every door. A failure of another kind, or a cut-out that goes
// back after all, ends the run as before.
TEST_F(HostRun, MemoryThatRanOutEndsTheRunSoUnlessTheCutoutWentBack)
{
    const QImage picture = harness::noisePicture(5, 3);
    ASSERT_TRUE(picture.save(folder.filePath("in.png")));
    ASSERT_TRUE(picture.save(folder.filePath("photo.png")));
    const QString job = harness::writeFile(
        folder.filePath("job.ovpx"), "<j><i id='imageIn' src='in.png'/><o id='imageOut' src='out.png'/></j>");
    SharedMemory source(QByteArray(5 * 3 * 4, 0x40));
    SharedMemory result(QByteArray(5 * 3 * 4, 0));
    const struct {
        const char* door;
        std::function<std::unique_ptr<HandOff>()> open;
    } doors[] = {
        {"control file", [&] { return std::make_unique<ControlFileHandOff>(job); }},
        {"external editor",
         [&] { return std::make_unique<ExternalEditorHandOff>(folder.filePath("photo.png")); }},
        {"shared buffers",
         [&] { return std::make_unique<SharedBufferHandOff>(launch(result, source, "5 3 8 little")); }},
    };
    // Each of these codes leaves the library dead, but only the two for memory change how the run
    // ends.
    const struct {
        const char* failure;
        int code;
        bool ranOut;
    } failures[] = {{"out of memory", PxOutOfMemory, true},
                    {"fatally out of memory", PxFatalOutOfMemory, true},
                    {"faulted", PxFaulted, false}};
    for (const auto& [door, open] : doors) {
        for (const auto& [failure, code, ranOut] : failures) {
            SCOPED_TRACE(testing::Message() << door << ", the engine " << failure);
            // The failure of the round before left the library dead; without a new start, the
            // check of `isLibraryDead` below would pass without this round's doing.
            startAfresh();
            const std::unique_ptr<HandOff> handOff = open();
            // The queue deletes the command once it has finished, so it must not be touched after
            // `run`.
            auto* cutout = new harness::ScriptedCommand("Creating Cut-out...");
            cutout->result = code;
            run(cutout);
            ASSERT_TRUE(queue().isLibraryDead());
            if (ranOut)
                EXPECT_THROW(handOff->requireHandedBack(), std::bad_alloc);
            else
                EXPECT_NO_THROW(handOff->requireHandedBack());

            // The cut-out can still go back without the engine. Once it has, `requireHandedBack`
            // passes for the same hand-off that threw before.
            handOff->outputImage()->copyPixels(*handOff->inputImage());
            ASSERT_EQ(handOff->handBack(), "");
            EXPECT_NO_THROW(handOff->requireHandedBack());
        }
    }
}
