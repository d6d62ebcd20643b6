#include "files/ReceivedImages.h"
#include "OddFiles.h"
#include "RecordingHost.h"
#include "app/harness/Dialogs.h"
#include "app/harness/Files.h"
#include "app/harness/Processes.h"
#include "app/harness/Servers.h"
#include "app/image/BoundedFiles.h"
#include "app/image/CutShortFiles.h"
#include "app/image/UnreadFiles.h"
#include "files/Addresses.h"
#include "files/FileWrite.h"
#include "files/ImageReceiver.h"
#include "files/Transfer.h"
#include "image/OvSourceImage.h"
#include "support/AppLogStream.h"
#include "support/ThreadStart.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QDropEvent>
#include <QFileInfo>
#include <QImageReader>
#include <QMimeData>
#include <QProgressDialog>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <tiffio.h>

namespace {

constexpr int patience = 60'000;

/// The pixels that the document takes of a received picture; those of a file that was read are taken once.
QImage pixelsOf(const NamedImage& image)
{
    return OvSourceImage(image).image();
}

/// As another program drops a picture: the bytes of its file, which the toolkit decodes when the image is
/// asked for, as it decodes a drop from outside, and the name of a file that it suggests for them, if any.
class ForeignDrop : public QMimeData {
public:
    explicit ForeignDrop(QByteArray bytes, QString type = "image/png", QByteArray suggestedName = {})
        : bytes_(std::move(bytes)), type_(std::move(type)), suggestedName_(std::move(suggestedName))
    {}
    QStringList formats() const override
    {
        return suggestedName_.isNull() ? QStringList{type_} : QStringList{type_, suggestedNameType};
    }
    bool hasFormat(const QString& type) const override
    {
        return type == type_ || type == "application/x-qt-image" ||
               (type == suggestedNameType && !suggestedName_.isNull());
    }

protected:
    QVariant retrieveData(const QString& type, QMetaType) const override
    {
        if (type == "application/x-qt-image")
            return QImage::fromData(bytes_);
        if (type == suggestedNameType && !suggestedName_.isNull())
            return suggestedName_;
        return type == type_ ? QVariant(bytes_) : QVariant();
    }

private:
    static constexpr char suggestedNameType[] = "application/x-kde-suggestedfilename";
    QByteArray bytes_;
    QString type_;
    QByteArray suggestedName_;
};

/// A receiver's dialog lives exactly as long as the receiver.
QProgressDialog* progressDialog()
{
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<QProgressDialog*>(window))
            return dialog;
    }
    return nullptr;
}

QByteArray encoded(const QImage& picture, const char* format)
{
    QBuffer buffer;
    picture.save(&buffer, format);
    return buffer.data();
}

/// A picture of 16 bits a channel, whose low bytes differ from pixel to pixel.
QImage deepPicture(int width, int height)
{
    QImage picture(width, height, QImage::Format_RGBA64);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgba64*>(picture.scanLine(y));
        for (int x = 0; x < width; ++x)
            row[x] = QRgba64::fromRgba64(quint16(1000 * x + 7), quint16(3000 * y + 11), 40000, 65535);
    }
    return picture;
}

/// A 16-bit RGB TIFF in tiles and in a plane for each colour, a layout that the toolkit cannot read: in
/// tiles of 16 x 16 pixels whose samples differ from pixel to pixel, or `packed`, in deflated tiles of
/// 256 x 256 pixels of one grey, so that a file of a few kilobytes holds a large picture.
QByteArray deepTiffInTilesAndPlanes(int width, int height, bool packed = false)
{
    const int tileSide = packed ? 256 : 16;
    const QTemporaryDir folder;
    const QString path = folder.filePath("tiles.tif");
    TIFF* tiff = TIFFOpen(qPrintable(path), "w");
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 16);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_SEPARATE);
    if (packed)
        TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
    TIFFSetField(tiff, TIFFTAG_TILEWIDTH, tileSide);
    TIFFSetField(tiff, TIFFTAG_TILELENGTH, tileSide);
    std::vector<quint16> tile(std::size_t(tileSide) * tileSide, 30000);
    for (quint16 plane = 0; plane < 3; ++plane) {
        for (int top = 0; top < height; top += tileSide) {
            for (int left = 0; left < width; left += tileSide) {
                for (int y = 0; y < tileSide && !packed; ++y) {
                    for (int x = 0; x < tileSide; ++x)
                        tile[y * tileSide + x] = quint16(10000 * plane + 1000 * (left + x) + 7 * (top + y));
                }
                TIFFWriteTile(tiff, tile.data(), left, top, 0, plane);
            }
        }
    }
    TIFFClose(tiff);
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

/// The master's pixels, row after row.
QByteArray masterBytes(const OvSourceImage& image)
{
    const PxImage master = image.masterView();
    QByteArray bytes;
    for (int y = 0; y < master.height; ++y)
        bytes.append(static_cast<const char*>(master.data) + qsizetype(y) * master.rowBytes,
                     qsizetype(master.width) * PxBytesPerPixel(master.pixelType));
    return bytes;
}

QStringList threadNames()
{
    QStringList names;
    const QDir tasks("/proc/self/task");
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        names.append(QString::fromUtf8(harness::contentsOf(tasks.filePath(task + "/comm"))).trimmed());
    return names;
}

/// Holds each read off the window's thread, once it has read, until `release` answers true on the window's
/// thread, where a timer asks it every 5 ms and counts how often it fired meanwhile. A read on the window's
/// thread would stop the timer, and is not held.
///
/// The threads are listed once the read is done. A thread that has been stopped and waited for still
/// leaves the process a moment after its owner stops waiting, and may be listed then; where
/// `awaitedThreads` is set, the list is taken again until it answers true, for up to 10 s, and kept as it
/// last was.
class HeldReads : public QObject {
public:
    explicit HeldReads(std::function<bool(int ticks)> release) : release_(std::move(release))
    {
        connect(&timer_, &QTimer::timeout, this, [this] {
            if (held_ && release_(++ticksWhileHeld))
                go_ = true;
        });
        timer_.start(5);
        FileWrite::setSeam([this](const std::function<void()>& read) {
            read();
            threadsWhileHeld = threadNames();
            for (int waited = 0; awaitedThreads && !awaitedThreads(threadsWhileHeld) && waited < 10'000;
                 ++waited) {
                QThread::msleep(1);
                threadsWhileHeld = threadNames();
            }
            go_ = false;
            held_ = true;
            for (int waited = 0; !go_ && waited < patience && QThread::currentThread() != qApp->thread();
                 ++waited)
                QThread::msleep(1);
            held_ = false;
            ++reads;
        });
    }
    ~HeldReads() override { FileWrite::setSeam({}); }

    std::atomic<int> reads = 0;
    int ticksWhileHeld = 0;
    QStringList threadsWhileHeld; ///< The names of the process's threads, at the last read.
    /// Set before the first read, if at all.
    std::function<bool(const QStringList& threads)> awaitedThreads;

private:
    std::function<bool(int)> release_;
    QTimer timer_;
    std::atomic<bool> held_ = false;
    std::atomic<bool> go_ = false;
};

class ReceivedImages : public testing::Test {
protected:
    static void waitForReceiver()
    {
        ASSERT_TRUE(QTest::qWaitFor([] { return !progressDialog(); }, patience));
    }

    static void paste(const QUrl& url)
    {
        servicesStringDropped(url.toEncoded().constData());
        waitForReceiver();
    }

    static bool drop(const QMimeData& data)
    {
        QDropEvent event({}, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        imageViewDrop(&event, {});
        return event.isAccepted();
    }

    /// One box for each address, in order, each with its reason after the common text.
    void expectOnlyWarnings(const QStringList& reasons) const
    {
        EXPECT_TRUE(host.images.isEmpty());
        ASSERT_EQ(user.boxes().size(), reasons.size());
        for (qsizetype i = 0; i < reasons.size(); ++i) {
            EXPECT_EQ(user.boxes()[i].title, "Image dropped");
            const QString& text = user.boxes()[i].text;
            EXPECT_TRUE(reasons[i].isEmpty()
                            ? text == "Image could not be opened"
                            : text.startsWith("Image could not be opened\n\n") && text.contains(reasons[i]))
                << qPrintable(text);
        }
    }

    /// The file at `path`, pasted, and its bytes, served as a PNG under `name` and pasted, each put up one
    /// box with the words that `opened` gives after the common text.
    void expectPasteAndDownloadToSay(const QString& path, const char* name, const QByteArray& bytes,
                                     const QString& opened)
    {
        for (const QUrl& url :
             {QUrl::fromLocalFile(path), web.serve(QByteArray("/") + name, {"image/png", bytes})}) {
            const qsizetype seen = user.boxes().size();
            paste(url);
            ASSERT_EQ(user.boxes().size(), seen + 1) << qPrintable(url.toString());
            EXPECT_EQ(user.boxes().last().text, "Image could not be opened\n\n" + opened)
                << qPrintable(url.toString());
        }
    }

    /// Ends a child of a death test with what a download that `ended` or not left: a wait, the picture, the
    /// reason that the one box gave, or nothing.
    [[noreturn]] void endTellingWhatCame(bool ended) const
    {
        std::fprintf(stderr, "%s\n",
                     !ended                     ? "a wait"
                     : !host.images.empty()     ? "the picture"
                     : user.boxes().size() == 1 ? qUtf8Printable(user.boxes()[0].text.section("\n\n", 1))
                                                : "nothing");
        std::_Exit(0);
    }

    void TearDown() override { QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    RecordingHost host;
    harness::DialogAnswerer user;
    HttpServer web;
};

TEST(Addresses, LeadOnlyWhereTheyMay)
{
    const std::pair<const char*, QStringList> cases[] = {
        {"http://a.org/x.png", {"http://a.org/x.png"}},
        {"ftp://a.org/x%2520y.png", {"ftp://a.org/x%20y.png"}},
        {"file:///home/x.png", {"file:///home/x.png"}},
        {"https://a.org/x.png", {}},
        {"plain words", {}},
        {"http://a.org/x.png?size=large", {}},
        {"https://find.org/?q=cat&img=http%3A%2F%2Fa.org%2Fx.png&b=ftp://b.org/y.png",
         {"http://a.org/x.png", "ftp://b.org/y.png"}},
        {"http://find.org/?img=file:///home/x.png", {}},
        {"http://b.org%2F@a.org/x.png", {"http://b.org%2F@a.org/x.png"}},
    };
    for (const auto& [address, expected] : cases)
        EXPECT_EQ(QUrl::toStringList(pictureAddresses(QUrl(address)), QUrl::FullyEncoded), expected)
            << address;
}

TEST_F(ReceivedImages, AWebPictureArrivesOnce)
{
    paste(web.serve("/a/cat.png", {"image/png; quality=high", harness::noisePng(40)}));
    ASSERT_EQ(host.images.size(), 1);
    EXPECT_EQ(pixelsOf(host.images[0]), harness::noisePicture(40, 40));
    EXPECT_EQ(host.images[0].fileName(), "cat.png");
    EXPECT_EQ(web.requests, (QByteArrayList{"HEAD /a/cat.png", "GET /a/cat.png"}));
    EXPECT_TRUE(user.boxes().isEmpty());
}

TEST_F(ReceivedImages, WhatIsNoPictureIsNotFetched)
{
    web.serve("/cat.png", {"image/png", harness::noisePng(4)});
    paste(web.serve("/page", {"text/html", "<p>"}));
    paste(web.serve("/drawing", {"image/svg+xml", "<svg/>"}));
    paste(web.serve("/moved", {"text/html", {}, "302 Found", "Location: /cat.png\r\n"}));
    paste(web.serve("/refused", {"image/png", {}, "405 Method Not Allowed"}));
    EXPECT_EQ(web.requests, (QByteArrayList{"HEAD /page", "HEAD /drawing", "HEAD /moved", "HEAD /refused"}));
    expectOnlyWarnings({"The address leads to \"text/html\", which is no picture.",
                        "Pictures of the type \"image/svg+xml\" cannot be opened.",
                        "The address leads to \"text/html\", which is no picture.",
                        "The download failed: 405 Method Not Allowed."});
}

TEST_F(ReceivedImages, ABodyThatIsTooLongOrBrokenIsDroppedAndNoPasswordIsLogged)
{
    paste(web.serve("/huge", {"image/png", harness::noisePng(4), "200 OK", {}, Transfer::maxBodyBytes + 1}));
    QUrl broken = web.serve("/broken", {"image/png", harness::noisePng(40).first(100)});
    broken.setUserInfo("anna:secret");
    paste(broken);
    paste(web.serve("/vast", {"image/png", oddfiles::pngClaiming(20000, 20000)}));
    expectOnlyWarnings({"The download is larger than 256 MB, the most that is taken.",
                        "It is not a picture that can be read, or it is damaged.",
                        "The picture is too large: it has 20000 x 20000 pixels, and at most 268 million can "
                        "be opened."});

    const QByteArray log = harness::contentsOf(AppLogStream::instance().fileName());
    EXPECT_TRUE(log.contains("/broken, format: png"));
    EXPECT_FALSE(log.contains("secret"));
}

// A download is read from the file that its body was written to as the bytes were read in memory: a file
// would let the reader seek past its end to where this GIF claims colours, and then tell more than they did.
TEST_F(ReceivedImages, ADownloadIsJudgedAsItsBytesInMemoryWere)
{
    const QByteArray screen("GIF89a\x28\x00\x1e\x00\x00\x00\x00", 13);
    const QByteArray pictureWithColours("\x2c\x00\x00\x00\x00\x28\x00\x1e\x00\x87", 10);
    paste(web.serve("/short.gif", {"image/gif", screen + pictureWithColours + QByteArray(40, '\x11')}));
    ASSERT_EQ(user.boxes().size(), 1);
    EXPECT_EQ(user.boxes()[0].text,
              "Image could not be opened\n\nIt is not a picture that can be read, or it is "
              "damaged.\n\nThe file ends early: it may not have been copied or downloaded "
              "whole.");
}

TEST_F(ReceivedImages, AnFtpPictureArrivesOnceAndOtherFilesAreNotFetched)
{
    FtpServer ftp;
    paste(ftp.serve("page.html", "<p>"));
    paste(ftp.urlOf("/missing.png"));
    expectOnlyWarnings({"The address leads to \"text/html\", which is no picture.", "The download failed: "});

    paste(ftp.serve("cat.PNG", harness::noisePng(300)));
    ASSERT_EQ(host.images.size(), 1);
    EXPECT_EQ(pixelsOf(host.images[0]), harness::noisePicture(300, 300));
    EXPECT_EQ(ftp.requests, QByteArrayList{"RETR cat.PNG"});
}

TEST_F(ReceivedImages, AnFtpPictureWithoutAThreadToFetchItIsNotWaitedFor)
{
    FtpServer ftp;
    {
        const ScopedThreadRefusal noThreads;
        paste(ftp.serve("cat.png", harness::noisePng(4)));
    }
    expectOnlyWarnings({"The download failed: the system could not start a thread for it."});
    EXPECT_TRUE(ftp.requests.isEmpty());
}

// Short of room the download ends, with the picture or with the reason why not. The toolkit fetches on a
// thread of its own and finds a named host on another, and would wait for good for one that was refused.
// The body goes to a temporary file as it comes, and costs no room while the picture is read from there: in
// the system's own temporary folder where TMPDIR names none that may be written to. Where the folder takes
// no more, it is kept in memory as a whole.
TEST_F(ReceivedImages, ADownloadShortOfRoomArrivesOrFailsWithItsReason)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const QString noThread = "The download failed: the system could not start a thread for it.";
    const QString noRoom = "The download failed: there was not enough memory for it.";
    enum Folder { Writable, Missing, Unwritable, Full };
    const struct {
        const char* name;
        QString host;
        qsizetype bodyMegabytes;
        rlim_t roomMegabytes;
        Folder folder;
        QString told;
        bool overFtp = false;
    } cases[] = {
        {"an address, without room for a thread's stack", "127.0.0.1", 0, 4, Writable, noThread},
        {"a host's name, with room for one thread but not for two", "localhost", 0, 12, Writable, noThread},
        {"an address, with room for its thread", "127.0.0.1", 0, 24, Writable, "the picture"},
        {"a body larger than the room, in a file", "127.0.0.1", 32, 96, Writable, "the picture"},
        {"a body larger than the room, in a folder that is missing", "127.0.0.1", 32, 96, Missing,
         "the picture"},
        {"a body larger than the room, in a folder that may not be written", "127.0.0.1", 32, 96, Unwritable,
         "the picture"},
        {"a body larger than the room, once the folder takes no more", "127.0.0.1", 32, 96, Full, noRoom},
        {"a body within the room, once the folder takes no more", "127.0.0.1", 4, 256, Full, "the picture"},
        {"a body over FTP larger than the room, in a file", "127.0.0.1", 32, 96, Writable, "the picture",
         true},
        {"a body over FTP larger than the room, in a folder that is missing", "127.0.0.1", 32, 96, Missing,
         "the picture", true},
        {"a body over FTP larger than the room, in a folder that may not be written", "127.0.0.1", 32, 96,
         Unwritable, "the picture", true},
        {"a body over FTP larger than the room, once the folder takes no more", "127.0.0.1", 32, 96, Full,
         noRoom, true},
        {"a body over FTP within the room, once the folder takes no more", "127.0.0.1", 4, 256, Full,
         "the picture", true},
    };
    FtpServer ftp;
    const harness::OneArenaInFreshChildren oneArena;
    // The pieces in which a body passes give back room that the download takes again.
    const harness::FreedRoomComesBackInFreshChildren freedRoom;
    for (const auto& [name, hostName, bodyMegabytes, roomMegabytes, folder, told, overFtp] : cases) {
        SCOPED_TRACE(name);
        // Past the end of a picture, bytes that no reader looks at.
        const QByteArray body = harness::noisePng(4) + QByteArray(bodyMegabytes << 20, 'x');
        QUrl address = overFtp ? ftp.serve("cat.png", body) : web.serve("/cat.png", {"image/png", body});
        address.setHost(hostName);
        const auto fetch = [&] {
            // The log is opened in the folder of the run, not in the one that the download is given.
            AppLogStream::instance();
            const QTemporaryDir temporary;
            qputenv("TMPDIR",
                    QFile::encodeName(folder == Missing ? temporary.filePath("gone") : temporary.path()));
            if (folder == Unwritable) {
                ASSERT_TRUE(QFile::setPermissions(temporary.path(), QFile::ReadOwner | QFile::ExeOwner));
                ASSERT_TRUE(harness::giveUpOverridingPermissions());
            }
            if (folder == Full) {
                // A file may grow to a megabyte, and a write past that fails as on a full disk.
                std::signal(SIGXFSZ, SIG_IGN);
                const rlimit oneMegabyte{1 << 20, 1 << 20};
                setrlimit(RLIMIT_FSIZE, &oneMegabyte);
            }
            ASSERT_TRUE(keepToolkitThreads());
            harness::capAddressSpace(roomMegabytes << 20);
            servicesStringDropped(address.toEncoded().constData());
            const bool ended = QTest::qWaitFor([] { return !progressDialog(); }, 20'000);
            harness::liftAddressSpaceCap();
            const bool left = !QDir(temporary.path()).entryList({"orvale-download-*"}, QDir::Files).isEmpty();
            const QString what =
                !ended ? "a wait"
                : left ? "a file left behind"
                : host.images.size() == 1
                    ? (pixelsOf(host.images[0]) == harness::noisePicture(4, 4) ? "the picture"
                                                                               : "other pixels")
                : user.boxes().size() == 1 ? user.boxes()[0].text.section("\n\n", 1)
                                           : "nothing";
            std::fprintf(stderr, "%s\n", qUtf8Printable(what));
            std::_Exit(0);
        };
        EXPECT_EXIT(fetch(), testing::ExitedWithCode(0),
                    "\n" + QString(told).replace('.', "\\.").toStdString() + "\n");
    }
}

// A download's threads, the toolkit's or ours, each open a descriptor as they start: with none left to open
// they were refused as threads that the system could not start, and the warning said so, where what the
// system refused was another file.
TEST_F(ReceivedImages, ADownloadShortOfOpenFilesFailsWithThatReason)
{
    if (harness::sanitizersWatch)
        GTEST_SKIP() << "the sanitizers need files of their own to open";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    FtpServer ftp;
    for (const bool overFtp : {false, true}) {
        SCOPED_TRACE(overFtp ? "FTP" : "HTTP");
        const QUrl address = overFtp ? ftp.serve("cat.png", harness::noisePng(4))
                                     : web.serve("/cat.png", {"image/png", harness::noisePng(4)});
        const auto fetch = [&] {
            AppLogStream::instance();
            ASSERT_TRUE(keepToolkitThreads());
            harness::leaveDescriptorsFree(0);
            servicesStringDropped(address.toEncoded().constData());
            const bool ended = QTest::qWaitFor([] { return !progressDialog(); }, 20'000);
            harness::leaveDescriptorsFree(64);
            endTellingWhatCame(ended);
        };
        EXPECT_EXIT(fetch(), testing::ExitedWithCode(0),
                    "\nThe download failed: too many files were open for it\\.\n");
    }
}

// The FTP download's thread runs no event loop, but was started with the toolkit's dispatcher, which opens a
// file on the new thread after the check that one may be opened: where another took the last one in
// between, the run ended with a signal. The download now fails for want of a file of its own, and says so.
TEST_F(ReceivedImages, AnFtpDownloadStartsWhereTheLastFileWentAfterTheCheck)
{
    if (harness::sanitizersWatch)
        GTEST_SKIP() << "the sanitizers need files of their own to open";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    FtpServer ftp;
    const QUrl address = ftp.serve("cat.png", harness::noisePng(4));
    const auto fetch = [&] {
        AppLogStream::instance();
        ASSERT_TRUE(keepToolkitThreads());
        harness::leaveDescriptorsFree(64);
        bool ended = false;
        {
            const ScopedFilesTakenAfterCheck lastFileGone;
            servicesStringDropped(address.toEncoded().constData());
            ended = QTest::qWaitFor([] { return !progressDialog(); }, 20'000);
        }
        endTellingWhatCame(ended);
    };
    EXPECT_EXIT(fetch(), testing::ExitedWithCode(0), "\nThe download failed: [^\n]+\n$");
}

TEST_F(ReceivedImages, OnlyRegularLocalFilesAreReadAndAtOnceAndTheWarningSaysWhy)
{
    const QTemporaryDir folder;
    ASSERT_EQ(mkfifo(qPrintable(folder.filePath("pipe.png")), 0600), 0);
    ASSERT_TRUE(QFile::link("moved.png", folder.filePath("link.png")));
    const std::pair<QString, QString> cases[] = {
        {folder.filePath("pipe.png"),
         "It is not a regular file but a pipe, a device or a socket, which is never opened."},
        {folder.filePath("missing.png"), "The file does not exist."},
        {folder.filePath("link.png"), "It is a link to moved.png, which leads to no file."},
        {folder.path(), "It is a folder, not a file."},
        {harness::writeFile(folder.filePath("huge.png"), oddfiles::pngClaiming(20000, 20000)),
         "The picture is too large: it has 20000 x 20000 pixels, and at most 268 million can be opened."},
        {harness::writeFile(folder.filePath("text.png"), "no picture"),
         "It is not a picture that can be read, or it is damaged. (It holds text, not a picture)"},
        {harness::writeFile(folder.filePath("empty.png"), ""), "The file is empty."},
    };
    for (const auto& [path, reason] : cases) {
        EXPECT_FALSE(oddfiles::waitsForAWriter(folder.filePath("pipe.png"),
                                               [&] { paste(QUrl::fromLocalFile(path)); }));
        ASSERT_FALSE(user.boxes().isEmpty());
        EXPECT_EQ(user.boxes().last().text, "Image could not be opened\n\n" + reason) << qPrintable(path);
    }
    EXPECT_TRUE(host.images.isEmpty());

    servicesStringDropped(
        qPrintable("file://" + harness::writeFile(folder.filePath("cat.png"), harness::noisePng(4))));
    EXPECT_EQ(host.images.size(), 1);
}

// A big picture takes seconds to decode: the window goes on drawing meanwhile, and says what it reads.
TEST_F(ReceivedImages, AFileIsReadWhileTheWindowSaysSo)
{
    const QTemporaryDir folder;
    const QString path = harness::writeFile(folder.filePath("cat.png"), harness::noisePng(4));
    paste(QUrl::fromLocalFile(path));

    EXPECT_EQ(host.writes, QStringList("Loading file cat.png"));
    ASSERT_EQ(host.images.size(), 1);
    // Read there once: the document takes the pixels as they are, and has no bytes to read again.
    EXPECT_TRUE(host.images[0].encoded().isEmpty());
    EXPECT_EQ(host.images[0].pictureSize(), QSize(4, 4));
    EXPECT_EQ(pixelsOf(host.images[0]), harness::noisePicture(4, 4));
    EXPECT_TRUE(user.boxes().isEmpty());
}

TEST_F(ReceivedImages, ADownloadIsReadWhileTheWindowGoesOnAndSaysSo)
{
    // Long enough for the bar to look at the body at least once.
    HeldReads held([](int ticks) { return ticks >= 40; });
    const QStringList threadsBefore = threadNames();
    const auto added = [&threadsBefore](QStringList threads) {
        for (const QString& name : threadsBefore)
            threads.removeOne(name);
        return threads;
    };
    held.awaitedThreads = [&](const QStringList& threads) {
        return added(threads) == QStringList("QThread");
    };
    paste(web.serve("/a/cat.png", {"image/png", harness::noisePng(40)}));

    EXPECT_EQ(held.reads, 1);
    EXPECT_GE(held.ticksWhileHeld, 40);
    // The transfer let its threads go first, so that they take no room that the picture may need.
    EXPECT_EQ(added(held.threadsWhileHeld), QStringList("QThread")) << "the reader's alone";
    EXPECT_EQ(host.writes, QStringList("Loading file cat.png"));
    // The bar followed the file that the body was written to, up to its last byte.
    ASSERT_FALSE(host.shownProgress.isEmpty());
    EXPECT_EQ(host.shownProgress.last(), FileWrite::LastRowPercent);
    ASSERT_EQ(host.images.size(), 1);
    EXPECT_EQ(pixelsOf(host.images[0]), harness::noisePicture(40, 40));
    EXPECT_EQ(host.images[0].fileName(), "cat.png");
    EXPECT_TRUE(user.boxes().isEmpty());
}

TEST_F(ReceivedImages, BodiesThatComeWhileAPictureIsReadAreReadInTurnAndTheLargestWins)
{
    // The larger picture's server answers only once the smaller one is being read, and that read is held
    // until the larger body has been sent, and a while after.
    HttpServer slow;
    slow.hold();
    int sentAt = -1;
    const HeldReads held([&](int ticks) {
        slow.release();
        if (sentAt < 0 && slow.requests.size() == 2)
            sentAt = ticks;
        return sentAt >= 0 && ticks >= sentAt + 40;
    });
    QMimeData data;
    data.setUrls({web.serve("/small.png", {"image/png", harness::noisePng(9)}),
                  slow.serve("/large.png", {"image/png", harness::noisePng(11)})});
    EXPECT_TRUE(drop(data));
    waitForReceiver();

    EXPECT_GE(sentAt, 0);
    EXPECT_EQ(host.writes, (QStringList{"Loading file small.png", "Loading file large.png"}));
    ASSERT_EQ(host.images.size(), 1);
    EXPECT_EQ(host.images[0].fileName(), "large.png");
    EXPECT_EQ(pixelsOf(host.images[0]), harness::noisePicture(11, 11));
    EXPECT_TRUE(user.boxes().isEmpty());
}

// Cancel waits for the picture that is being read, as it did when nothing could come during the read.
TEST_F(ReceivedImages, ACancelWhileAPictureIsReadTakesThatPicture)
{
    for (const bool pictureHeld : {true, false}) {
        SCOPED_TRACE(pictureHeld ? "a picture held" : "nothing held");
        bool cancelled = false;
        const HeldReads held([&](int) {
            if (!std::exchange(cancelled, true))
                emit progressDialog()->canceled();
            return true;
        });
        QMimeData data;
        if (pictureHeld)
            data.setImageData(harness::noisePicture(2, 2));
        data.setUrls({web.serve("/large.png", {"image/png", harness::noisePng(4)})});
        EXPECT_TRUE(drop(data));
        waitForReceiver();

        EXPECT_TRUE(cancelled);
        ASSERT_EQ(host.images.size(), 1);
        EXPECT_EQ(host.images.takeFirst().fileName(), "large.png");
        EXPECT_TRUE(user.boxes().isEmpty());
    }
}

TEST_F(ReceivedImages, ADownloadThatCannotBeReadNowOrFindsNoRoomIsToldWhy)
{
    const QUrl address = web.serve("/cat.png", {"image/png", harness::noisePng(4)});
    // Pasted while another file is written.
    std::atomic<bool> pasted = false;
    QTimer::singleShot(0, [&] {
        paste(address);
        pasted = true;
    });
    const QString refusal = FileWrite::run("Saving", [&](const WriteProgress&) {
        for (int waited = 0; !pasted && waited < patience; ++waited)
            QThread::msleep(1);
    });
    ASSERT_TRUE(refusal.isEmpty()) << qPrintable(refusal);
    ASSERT_TRUE(pasted);

    // Out of memory on the reading thread.
    FileWrite::setSeam([](const std::function<void()>&) { throw std::bad_alloc(); });
    const auto plain = qScopeGuard([] { FileWrite::setSeam({}); });
    paste(address);

    expectOnlyWarnings({"Another file is being read or written. Please try again in a moment.",
                        "There was not enough memory to read it."});
}

TEST_F(ReceivedImages, AFileGivesThePixelsOfWhatWasCheckedWhateverTakesItsPlace)
{
    const QTemporaryDir folder;
    const QString path = folder.filePath("cat.png");
    const QString other = folder.filePath("other");
    for (const bool pipe : {false, true}) {
        SCOPED_TRACE(pipe ? "pipe" : "another picture");
        harness::writeFile(path, harness::noisePng(4));
        if (pipe)
            ASSERT_EQ(mkfifo(qPrintable(other), 0600), 0);
        else
            harness::writeFile(other, harness::noisePng(6));
        {
            const harness::SwapAfterChecking swap(other, path);
            EXPECT_FALSE(oddfiles::waitsForAWriter(path, [&] { paste(QUrl::fromLocalFile(path)); }));
        }
        EXPECT_FALSE(QFileInfo::exists(other)) << "not swapped";
        ASSERT_EQ(host.images.size(), 1);
        EXPECT_EQ(pixelsOf(host.images[0]), harness::noisePicture(4, 4));
        host.images.clear();
        QFile::remove(path);
    }
    EXPECT_TRUE(user.boxes().isEmpty());
}

TEST_F(ReceivedImages, APictureThatCameAsAFileIsReadAsThatFileIsOpened)
{
    const QTemporaryDir folder;
    const struct {
        const char* name;
        const char* contentType;
        QByteArray bytes;
        QSize openedSize;
    } cases[] = {
        {"turned.jpg", "image/jpeg", harness::turnedJpeg(harness::noisePicture(6, 4), 6), {4, 6}},
        // Named and served as another type than it is.
        {"turned.png", "image/png", harness::turnedJpeg(harness::noisePicture(6, 4), 6), {4, 6}},
        {"deep.png", "image/png", encoded(deepPicture(5, 3), "PNG"), {5, 3}},
        {"deep.tif", "image/tiff", encoded(deepPicture(5, 3), "TIFF"), {5, 3}},
        {"tiles.tif", "image/tiff", deepTiffInTilesAndPlanes(5, 3), {5, 3}},
        // Known by its end alone, whatever its name or type.
        {"picture.tga", "image/x-tga", cutshort::tgaFile(harness::noisePicture(6, 4)), {6, 4}},
        {"picture.png", "image/png", cutshort::tgaFile(harness::noisePicture(6, 4)), {6, 4}},
    };
    for (const auto& [name, contentType, bytes, openedSize] : cases) {
        const OvSourceImage opened(harness::writeFile(folder.filePath(name), bytes));
        ASSERT_EQ(opened.size(), openedSize) << name;
        ASSERT_EQ(opened.imageMaster() == OvSourceImage::Rgba16Master, openedSize == QSize(5, 3)) << name;
        for (const QUrl& url : {QUrl::fromLocalFile(folder.filePath(name)),
                                web.serve(QByteArray("/") + name, {contentType, bytes})}) {
            paste(url);
            ASSERT_EQ(host.images.size(), 1) << name;
            const OvSourceImage received(host.images.takeFirst());
            EXPECT_EQ(received.filename(), name);
            EXPECT_EQ(received.imageMaster(), opened.imageMaster()) << qPrintable(url.toString());
            EXPECT_EQ(received.format(), opened.format()) << qPrintable(url.toString());
            EXPECT_EQ(received.size(), openedSize) << qPrintable(url.toString());
            EXPECT_EQ(masterBytes(received), masterBytes(opened)) << qPrintable(url.toString());
        }
    }
    EXPECT_TRUE(user.boxes().isEmpty());

    // Pixels that come as such, and a file that only the toolkit's guess at its format reads, still arrive.
    const QImage picture = harness::noisePicture(3, 2);
    QMimeData data;
    data.setImageData(picture);
    EXPECT_TRUE(drop(data));
    ASSERT_EQ(host.images.size(), 1);
    EXPECT_EQ(OvSourceImage(host.images.takeFirst()).image(), picture);
    EXPECT_EQ(OvSourceImage(NamedImage(picture, QUrl("http://a.org/x.tga"), "no format of ours")).image(),
              picture);
    EXPECT_TRUE(user.boxes().isEmpty());
}

TEST_F(ReceivedImages, ADroppedFileIsReadByItsContentsAndSaysWhenItIsCutShort)
{
    const QTemporaryDir folder;
    const QByteArray jpeg = harness::turnedJpeg(harness::noisePicture(40, 30), 6);
    const QByteArray gif = cutshort::gifFile();
    const QSize upright(30, 40);
    const QSize gifSize(cutshort::width, cutshort::height);
    const struct {
        const char* name;
        QByteArray bytes;
        QSize size;
        bool cutShort;
    } cases[] = {
        {"photo.png", jpeg, upright, false},
        {"cut.jpg", jpeg.first(jpeg.size() * 3 / 4), upright, true},
        {"cut.tif", jpeg.first(jpeg.size() * 3 / 4), upright, true},
        {"cut.gif", gif.first(gif.size() * 3 / 4), gifSize, true},
        {"unended.gif", gif.chopped(1), gifSize, false},
    };
    for (const auto& [name, bytes, size, cutShort] : cases) {
        const qsizetype seen = user.boxes().size();
        paste(QUrl::fromLocalFile(harness::writeFile(folder.filePath(name), bytes)));
        ASSERT_EQ(host.images.size(), 1) << name;
        EXPECT_EQ(user.boxes().size(), seen) << name;
        const OvSourceImage received(host.images.takeFirst());
        EXPECT_EQ(received.size(), size) << name << ": upright";
        const QStringList said{
            QString("The file %1 ends early, and part of the picture is missing.").arg(name)};
        QStringList texts;
        for (const auto& box : user.boxes().sliced(seen))
            texts.append(box.text);
        EXPECT_EQ(texts, cutShort ? said : QStringList()) << name;
    }
}

TEST_F(ReceivedImages, AFileThatOnlyOurReadersTakeAndThatFindsNoRoomIsToldAsLackOfMemory)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const harness::OneArenaInFreshChildren oneArena;
    const QTemporaryDir folder;
    // Some 12 MB of pixels at 16 bits, in a file of a few kilobytes.
    const QString path =
        harness::writeFile(folder.filePath("tiles.tif"), deepTiffInTilesAndPlanes(2000, 1000, true));
    ASSERT_LT(QFileInfo(path).size(), 1 << 20);
    paste(QUrl::fromLocalFile(path));
    ASSERT_EQ(host.images.size(), 1);
    EXPECT_EQ(OvSourceImage(host.images.takeFirst()).size(), QSize(2000, 1000));

    const auto pasteShortOfRoom = [&] {
        harness::capAddressSpace(4 << 20);
        paste(QUrl::fromLocalFile(path));
        harness::liftAddressSpaceCap();
        expectOnlyWarnings({"There was not enough memory to read it."});
        std::fprintf(stderr, "%s\n", testing::Test::HasFailure() ? "failed" : "told");
        std::fflush(stderr);
        std::_Exit(0);
    };
    EXPECT_EXIT(pasteShortOfRoom(), testing::ExitedWithCode(0), "told\n$");
}

// Dropped, pasted or downloaded.
TEST_F(ReceivedImages, AFileCutShortThatCannotBeReadSaysThatItEndsEarly)
{
    const QTemporaryDir folder;
    const QString unreadable =
        "Image could not be opened\n\nIt is not a picture that can be read, or it is damaged.";
    const auto textsOf = [&](const QUrl& url, bool opens) {
        const qsizetype seen = user.boxes().size();
        paste(url);
        EXPECT_EQ(host.images.size(), opens ? 1 : 0) << qPrintable(url.toString());
        host.images.clear();
        QStringList texts;
        for (const auto& box : user.boxes().sliced(seen))
            texts.append(box.text);
        return texts;
    };
    for (const auto& [name, whole] : cutshort::wholeFiles()) {
        const QString path = folder.filePath(name);
        EXPECT_EQ(textsOf(QUrl::fromLocalFile(harness::writeFile(path, whole)), true), QStringList()) << name;
        // Nothing at the start of a TGA tells what it is, and what its end told is cut away: the type that
        // the server gives names it, or names another.
        const bool tga = QByteArray(name).endsWith(".tga");
        for (const QByteArray& cut : cutshort::cutsOf(whole)) {
            std::vector<QUrl> urls{
                QUrl::fromLocalFile(harness::writeFile(path, cut)),
                web.serve(QByteArray("/") + name, {tga ? "image/x-tga" : "image/png", cut})};
            if (tga)
                urls.push_back(web.serve(QByteArray("/as-png/") + name, {"image/png", cut}));
            for (const QUrl& url : urls) {
                const QStringList texts = textsOf(url, false);
                ASSERT_EQ(texts.size(), 1) << qPrintable(url.toString());
                EXPECT_TRUE(texts[0].startsWith(unreadable)) << qPrintable(texts[0]);
                EXPECT_TRUE(texts[0].contains(cutshort::endsEarly)) << qPrintable(texts[0]);
            }
        }
    }
    const QString damaged = harness::writeFile(folder.filePath("damaged.png"),
                                               cutshort::withBadChecksum(cutshort::wholeFiles()[0].bytes));
    EXPECT_EQ(textsOf(QUrl::fromLocalFile(damaged), false), QStringList(unreadable));
}

// The toolkit makes no picture of dropped bytes beyond its room, and says nothing of why: they are told as a
// file of them is told, or taken where our readers take them.
TEST_F(ReceivedImages, APicturesBytesThatTheToolkitMakesNothingOfAreToldAsAFileOfThem)
{
    constexpr quint32 side = 900'000;
    QByteArray header(13, '\0');
    qToBigEndian(side, header.data());
    qToBigEndian(side, header.data() + 4);
    header[8] = 8;
    header[9] = 6; // colours with alpha
    const QByteArray huge = "\x89PNG\r\n\x1a\n" + boundedfiles::pngChunk("IHDR", header) +
                            boundedfiles::pngChunk("IDAT", {}) + boundedfiles::pngChunk("IEND", {});
    const QByteArray whole = harness::noisePng(8);
    const std::pair<QByteArray, QString> refused[] = {
        {huge,
         "The picture is too large: it has 900000 x 900000 pixels, and at most 268 million can be opened."},
        {whole.first(whole.size() / 2), cutshort::endsEarly},
    };
    for (const auto& [bytes, reason] : refused) {
        const qsizetype seen = user.boxes().size();
        ASSERT_TRUE(QImage::fromData(bytes).isNull());
        const ForeignDrop data(bytes);
        EXPECT_TRUE(drop(data));
        waitForReceiver();
        ASSERT_EQ(user.boxes().size(), seen + 1);
        EXPECT_TRUE(user.boxes().last().text.startsWith("Image could not be opened\n\n") &&
                    user.boxes().last().text.contains(reason))
            << qPrintable(user.boxes().last().text);
    }
    EXPECT_TRUE(host.images.isEmpty());

    // A TGA that lacks the end of its signature, which the toolkit knows by it.
    const QByteArray tga = cutshort::tgaFile(harness::noisePicture(40, 30)).chopped(5);
    ASSERT_TRUE(QImage::fromData(tga).isNull());
    const std::tuple<QByteArray, QString, QSize> taken[] = {
        {whole, "image/png", {8, 8}},
        {tga, "image/x-tga", {40, 30}},
    };
    for (const auto& [bytes, type, size] : taken) {
        const ForeignDrop data(bytes, type);
        EXPECT_TRUE(drop(data));
        waitForReceiver();
        ASSERT_EQ(host.images.size(), 1) << qPrintable(type);
        EXPECT_EQ(OvSourceImage(host.images.takeFirst()).size(), size) << qPrintable(type);
    }
    EXPECT_EQ(user.boxes().size(), std::size(refused));
}

// Bytes that another program drops are told by the name of a file that it suggests for them, where that can
// name a file, and otherwise as a dropped picture: as they are read, and in what is told of them.
TEST_F(ReceivedImages, DroppedBytesAreToldByTheirSuggestedNameOrAsADroppedPicture)
{
    // A TGA that lacks the end of its signature, which the toolkit knows by it: our readers take it.
    const QByteArray tga = cutshort::tgaFile(harness::noisePicture(40, 30)).chopped(5);
    ASSERT_TRUE(QImage::fromData(tga).isNull());
    // Of three bytes each.
    const auto euros = [](int count) { return QByteArray("\xE2\x82\xAC").repeated(count); };
    const std::pair<QByteArray, QString> names[] = {
        {{}, "dropped picture"},
        {"shot.tga", "shot.tga"},
        {"/home/someone/shot 2.tga\n", "shot 2.tga"},
        {"two\nlines.tga", "dropped picture"},
        {"folder/", "dropped picture"},
        {QByteArray(300, 'a'), "dropped picture"},
        // Letters beyond the first 65536, each two units of the toolkit's strings, are printable.
        {"\xF0\x9F\x93\xB7 shot.tga", "\U0001F4F7 shot.tga"},
        // A name is as long as its bytes: 255 of them may name a file, 256 may not.
        {QByteArray(251, 'a') + ".tga", QString(251, 'a') + ".tga"},
        {QByteArray(252, 'a') + ".tga", "dropped picture"},
        {euros(83) + "ab.tga", QString::fromUtf8(euros(83)) + "ab.tga"},
        {euros(84) + ".tga", "dropped picture"},
        // A mark that turns the writing round is no letter, and would show the name backwards.
        {"shot\xE2\x80\xAE"
         "agt.exe",
         "dropped picture"},
    };
    for (const auto& [suggested, shown] : names) {
        host.writes.clear();
        const ForeignDrop data(tga, "image/x-tga", suggested);
        EXPECT_TRUE(drop(data));
        waitForReceiver();
        EXPECT_EQ(host.writes, QStringList("Loading file " + shown)) << suggested.constData();
        ASSERT_EQ(host.images.size(), 1);
        EXPECT_EQ(host.images.first().shownName(), shown);
        EXPECT_TRUE(host.images.takeFirst().fileName().isEmpty());
    }
    // Decoded by the toolkit, and cut short, which our readers then tell.
    const QImage noise = harness::noisePicture(1200, 900);
    const QByteArray jpeg = cutshort::toolkitFile(noise, "jpeg");
    for (const bool toolkitTakesIt : {true, false}) {
        const auto restore = qScopeGuard(
            [limit = QImageReader::allocationLimit()] { QImageReader::setAllocationLimit(limit); });
        // Smaller than the picture, as the toolkit's own room is smaller than a large one.
        if (!toolkitTakesIt)
            QImageReader::setAllocationLimit(1);
        const ForeignDrop data(jpeg.first(jpeg.size() / 2), "image/jpeg");
        EXPECT_TRUE(drop(data));
        waitForReceiver();
        ASSERT_EQ(host.images.size(), 1);
        EXPECT_EQ(host.images.first().shownName(), "dropped picture");
        const qsizetype seen = user.boxes().size();
        const OvSourceImage received(host.images.takeFirst());
        EXPECT_EQ(received.size(), noise.size());
        if (!toolkitTakesIt) {
            ASSERT_EQ(user.boxes().size(), seen + 1);
            EXPECT_EQ(user.boxes().last().text,
                      "The file dropped picture ends early, and part of the picture is missing.");
        }
    }
}

// A BMP or an XBM that another program drops as its file's bytes opens as the file does, whether the toolkit
// decodes the bytes or, beyond the room that it allows itself, our readers take them, whatever type the drop
// names.
TEST_F(ReceivedImages, ABmpOrAnXbmDroppedAsBytesOpensAsItsFileDoes)
{
    const QTemporaryDir folder;
    const QImage noise = harness::noisePicture(1200, 900);
    const QByteArray bmp = cutshort::toolkitFile(noise.convertToFormat(QImage::Format_RGB888), "bmp");
    const QByteArray xbm = cutshort::toolkitFile(noise.convertToFormat(QImage::Format_Mono), "xbm");
    const std::tuple<const char*, QByteArray, const char*> cases[] = {
        {"picture.bmp", bmp, "image/bmp"},
        {"palette.bmp", cutshort::toolkitFile(noise.convertToFormat(QImage::Format_Indexed8), "bmp"),
         "image/bmp"},
        {"picture.xbm", xbm, "image/x-xbitmap"},
        {"bmp.png", bmp, "image/png"},
        {"xbm.png", xbm, "image/png"},
    };
    // The toolkit's limit is that of a run before its first reading, scaled down to these pictures.
    constexpr int smallerThanThePictures = 1;
    const auto restore =
        qScopeGuard([limit = QImageReader::allocationLimit()] { QImageReader::setAllocationLimit(limit); });
    for (const auto& [name, bytes, type] : cases) {
        const OvSourceImage opened(harness::writeFile(folder.filePath(name), bytes));
        ASSERT_EQ(opened.size(), noise.size()) << name;
        for (const int limit : {QImageReader::allocationLimit(), smallerThanThePictures}) {
            QImageReader::setAllocationLimit(limit);
            ASSERT_EQ(QImage::fromData(bytes).isNull(), limit == smallerThanThePictures) << name;
            const ForeignDrop data(bytes, type);
            EXPECT_TRUE(drop(data));
            waitForReceiver();
            ASSERT_EQ(host.images.size(), 1) << name << " " << limit;
            const OvSourceImage received(host.images.takeFirst());
            EXPECT_EQ(received.image().convertToFormat(QImage::Format_RGB32),
                      opened.image().convertToFormat(QImage::Format_RGB32))
                << name << " " << limit;
        }
    }
    EXPECT_TRUE(user.boxes().isEmpty());
}

// A picture that no reader takes is told as Open tells it, with the reason that our own readers found: a
// damaged deep picture that was dropped, pasted or downloaded had only the toolkit's words.
TEST_F(ReceivedImages, APictureThatNoReaderTakesIsToldAsOpenTellsIt)
{
    const QTemporaryDir folder;
    const QByteArray deep = cutshort::wholeFiles()[1].bytes;
    QByteArray garbled = deep;
    // The first packed byte of the pixels, after the zlib header; the chunk's checksum is then wrong too.
    const qsizetype pixelsAt = deep.indexOf("IDAT") + 4;
    garbled[pixelsAt + 2] = char(garbled[pixelsAt + 2] ^ 0x40);
    const std::pair<const char*, QByteArray> files[] = {
        {"deep.png", cutshort::withBadChecksum(deep)},
        {"garbled.png", garbled},
        {"cut.png", deep.first(deep.size() * 9 / 10)},
        {"shallow.png", cutshort::withBadChecksum(cutshort::wholeFiles()[0].bytes)},
    };
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name);
        const QString path = harness::writeFile(folder.filePath(name), bytes);
        QString opened;
        {
            const harness::DialogAnswerer openedBy;
            opened = OvSourceImage(path).whyNotRead();
        }
        ASSERT_FALSE(opened.isEmpty());
        if (QByteArray(name) != "shallow.png") {
            EXPECT_TRUE(opened.contains(" (")) << qPrintable(opened);
        }
        ASSERT_NO_FATAL_FAILURE(expectPasteAndDownloadToSay(path, name, bytes, opened));
    }
    EXPECT_TRUE(host.images.isEmpty());
}

// Named by its bytes, whatever the name or the type that the server gives.
TEST_F(ReceivedImages, AFileOfAKindThatIsNotReadIsNamedAsOpenNamesIt)
{
    const QTemporaryDir folder;
    for (const auto& [name, bytes, kind] : unreadfiles::namedFiles(harness::noisePng(2))) {
        SCOPED_TRACE(name);
        const QString path = harness::writeFile(folder.filePath(name), bytes);
        QString opened;
        {
            const harness::DialogAnswerer openedBy;
            opened = OvSourceImage(path).whyNotRead();
        }
        ASSERT_TRUE(opened.contains(" (" + kind)) << qPrintable(opened);
        ASSERT_NO_FATAL_FAILURE(expectPasteAndDownloadToSay(path, name, bytes, opened));
        QMimeData dropped;
        dropped.setUrls({QUrl::fromLocalFile(path)});
        const qsizetype seen = user.boxes().size();
        drop(dropped);
        waitForReceiver();
        ASSERT_EQ(user.boxes().size(), seen + 1);
        EXPECT_EQ(user.boxes().last().text, "Image could not be opened\n\n" + opened);
    }
    EXPECT_TRUE(host.images.isEmpty());
}

TEST_F(ReceivedImages, TheLargestOfADropWinsAndTheFirstOfEquals)
{
    for (const auto& [largestSide, winner] : {std::pair(11, "large.png"), {10, ""}}) {
        QMimeData data;
        data.setImageData(harness::noisePicture(10, 10));
        data.setUrls({web.serve("/large.png", {"image/png", harness::noisePng(largestSide)}),
                      web.serve("/small.png", {"image/png", harness::noisePng(9)})});
        EXPECT_TRUE(drop(data));
        ASSERT_TRUE(progressDialog());
        EXPECT_EQ(progressDialog()->labelText(), "Searching for larger image");
        waitForReceiver();
        ASSERT_EQ(host.images.size(), 1);
        EXPECT_EQ(host.images.takeFirst().fileName(), winner);
    }
}

TEST_F(ReceivedImages, TextAloneIsNoAddressAndOtherDataIsRefused)
{
    QMimeData data;
    const auto enters = [&] {
        QDragEnterEvent event({}, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        imageViewDragEnter(&event);
        return event.isAccepted();
    };
    data.setColorData(QColor(Qt::red));
    EXPECT_FALSE(enters());
    EXPECT_FALSE(drop(data));

    data.setText("http://a.org/x.png");
    EXPECT_TRUE(enters());
    EXPECT_TRUE(drop(data));
    EXPECT_EQ(host.texts, QStringList{"http://a.org/x.png"});
    EXPECT_FALSE(progressDialog());
}

TEST_F(ReceivedImages, CancelWithNothingHeldWarnsAndStillDeliversLater)
{
    web.hold();
    servicesStringDropped(
        web.serve("/slow.png", {"image/png", harness::noisePng(4)}).toEncoded().constData());
    emit progressDialog()->canceled();
    expectOnlyWarnings({""});

    web.release();
    waitForReceiver();
    EXPECT_EQ(host.images.size(), 1);
}

TEST_F(ReceivedImages, ADownloadThatEndsWhileTheWindowIsAskingChangesNothing)
{
    web.hold();
    QMimeData data;
    data.setImageData(harness::noisePicture(2, 2));
    data.setUrls({web.serve("/slow.png", {"image/png", harness::noisePng(4)})});
    ImageReceiver receiver(&data);
    const QSignalSpy finished(&receiver, &ImageReceiver::finished);

    // The question runs an event loop of its own, in which the download ends.
    QList<QSize> delivered;
    QObject::connect(&receiver, &ImageReceiver::bestImage, [&](const NamedImage& image) {
        web.release();
        EXPECT_TRUE(QTest::qWaitFor([] { return progressDialog()->value() == 1; }, patience));
        EXPECT_TRUE(finished.isEmpty());
        delivered.append(image.size());
    });
    receiver.start();
    progressDialog()->setAutoReset(false);
    // So that its value still tells when the download is over.
    progressDialog()->disconnect(progressDialog());
    emit progressDialog()->canceled();
    EXPECT_EQ(delivered, QList{QSize(2, 2)});
    EXPECT_EQ(finished.size(), 1);
}

} // namespace

// The same bytes are told alike whether they are opened as a file or dropped or pasted by another program
// without a name: refused by both, or opened by both with the same pixels and the same warning, whole, cut
// within their pixels, or damaged before the mark of their end.
TEST_F(ReceivedImages, DroppedBytesAreToldAsTheirFileIsWholeCutOrDamaged)
{
    const QTemporaryDir folder;
    const QImage noise = harness::noisePicture(cutshort::width, cutshort::height);
    const auto damaged = [](const char* name) {
        for (const auto& file : cutshort::damagedFiles()) {
            if (QByteArray(file.name) == name)
                return file.bytes;
        }
        return QByteArray();
    };
    const struct {
        const char* name;
        const char* type;
        QByteArray whole;
        QByteArray damaged;
    } kinds[] = {
        {"picture.png", "image/png", cutshort::toolkitFile(noise, "png"), damaged("chunk.png")},
        {"plain.jpg", "image/jpeg", harness::jpegFile(noise), damaged("segment.jpg")},
        {"progressive.jpg", "image/jpeg", harness::jpegFile(noise, true), {}},
        {"picture.gif", "image/gif", cutshort::gifFile(), damaged("colours.gif")},
        {"picture.bmp",
         "image/bmp",
         cutshort::toolkitFile(noise.convertToFormat(QImage::Format_RGB888), "bmp"),
         {}},
        {"picture.tga", "image/x-tga", cutshort::tgaFile(noise), damaged("height.tga")},
        {"picture.tif",
         "image/tiff",
         cutshort::toolkitFile(noise.convertToFormat(QImage::Format_RGB888), "tiff"),
         {}},
        {"picture.webp", "image/webp", cutshort::toolkitFile(noise, "webp"), {}},
        {"picture.xbm", "image/x-xbitmap",
         cutshort::toolkitFile(noise.convertToFormat(QImage::Format_Mono), "xbm"), damaged("value.xbm")},
        {"picture.xpm", "image/x-xpixmap", cutshort::toolkitFile(noise, "xpm"), damaged("rows.xpm")},
        {"picture.ppm", "image/x-portable-pixmap", cutshort::toolkitFile(noise, "ppm"), {}},
    };
    const QString dropped = "dropped picture";
    for (const auto& [name, type, whole, broken] : kinds) {
        const std::pair<const char*, QByteArray> forms[] = {{"whole", whole},
                                                            {"half", cutshort::cutsOf(whole)[0]},
                                                            {"nine tenths", cutshort::cutsOf(whole)[1]},
                                                            {"damaged", broken}};
        for (const auto& [form, bytes] : forms) {
            if (bytes.isEmpty())
                continue;
            SCOPED_TRACE(std::string(name) + " " + form);
            const QString path = harness::writeFile(folder.filePath(name), bytes);
            const qsizetype before = user.boxes().size();
            QImage byPath;
            if (const OvSourceImage opened(path); opened.isValid())
                byPath = opened.image().convertToFormat(QImage::Format_ARGB32);
            QStringList toldByPath;
            for (qsizetype i = before; i < user.boxes().size(); ++i)
                toldByPath.append(QString(user.boxes()[i].text).replace(path, dropped));
            if (QByteArray(form) != "whole")
                EXPECT_FALSE(toldByPath.isEmpty());
            else
                EXPECT_TRUE(toldByPath.isEmpty()) << qPrintable(toldByPath.join('\n'));

            const qsizetype seen = user.boxes().size();
            const ForeignDrop data(bytes, type);
            EXPECT_TRUE(drop(data));
            waitForReceiver();
            QStringList toldDropped;
            QImage droppedPixels;
            if (!host.images.isEmpty()) {
                const OvSourceImage received(host.images.takeFirst());
                droppedPixels = received.image().convertToFormat(QImage::Format_ARGB32);
            }
            for (qsizetype i = seen; i < user.boxes().size(); ++i)
                toldDropped.append(user.boxes()[i].text);
            EXPECT_EQ(droppedPixels.isNull(), byPath.isNull());
            EXPECT_TRUE(droppedPixels == byPath);
            if (byPath.isNull()) {
                // Refused by both, for the same reason.
                // Refused by both, which say the same of how the file ends.
                const auto endOf = [](const QString& text) {
                    const QStringList paragraphs = text.split("\n\n");
                    const auto told = std::ranges::find_if(paragraphs, [](const QString& paragraph) {
                        return paragraph.startsWith("The file ");
                    });
                    return told == paragraphs.end() ? QString() : *told;
                };
                EXPECT_EQ(toldByPath.size(), 1);
                ASSERT_EQ(toldDropped.size(), 1);
                EXPECT_TRUE(toldDropped[0].startsWith("Image could not be opened\n\n"))
                    << qPrintable(toldDropped[0]);
                EXPECT_EQ(endOf(toldDropped[0]), endOf(toldByPath.value(0)));
            } else {
                EXPECT_EQ(toldDropped, toldByPath);
            }
        }
    }
}

// An XPM whose rows lack pixels, dropped by another program, opens with the pixels that the toolkit makes
// up and says that it is damaged, as it says when opened as a file.
TEST_F(ReceivedImages, DroppedXpmBytesThatLackPixelsAreToldAsDamaged)
{
    for (const auto& [name, format, bytes] : cutshort::xpmsLackingPixels()) {
        SCOPED_TRACE(name);
        const qsizetype seen = user.boxes().size();
        const ForeignDrop data(bytes, "image/x-xpixmap");
        EXPECT_TRUE(drop(data));
        waitForReceiver();
        ASSERT_EQ(host.images.size(), 1);
        const OvSourceImage received(host.images.takeFirst());
        EXPECT_EQ(received.image().convertToFormat(QImage::Format_ARGB32),
                  QImage::fromData(bytes, "xpm").convertToFormat(QImage::Format_ARGB32));
        ASSERT_EQ(user.boxes().size(), seen + 1);
        EXPECT_TRUE(user.boxes().back().text.contains("is damaged, and part of the picture may be missing"))
            << qPrintable(user.boxes().back().text);
    }
}

// A program that offers a picture in several types: the PNG is read where it is offered, as the toolkit
// would decode it first, and a picture in another type that the toolkit decodes is still taken where the
// first type that is read holds no picture.
TEST_F(ReceivedImages, APictureOfferedInSeveralTypesIsTakenFromOneThatHoldsIt)
{
    class Offered : public QMimeData {
    public:
        explicit Offered(QList<std::pair<QString, QByteArray>> types) : types_(std::move(types)) {}
        QStringList formats() const override
        {
            QStringList names;
            for (const auto& [type, bytes] : types_)
                names.append(type);
            return names;
        }
        bool hasFormat(const QString& type) const override
        {
            return type == "application/x-qt-image" || formats().contains(type);
        }

    protected:
        QVariant retrieveData(const QString& type, QMetaType) const override
        {
            // The toolkit decodes the first type that holds a picture.
            if (type == "application/x-qt-image") {
                for (const auto& [offered, bytes] : types_) {
                    if (const QImage image = QImage::fromData(bytes); !image.isNull())
                        return image;
                }
                return {};
            }
            for (const auto& [offered, bytes] : types_) {
                if (offered == type)
                    return bytes;
            }
            return {};
        }

    private:
        QList<std::pair<QString, QByteArray>> types_;
    };
    const QImage noise = harness::noisePicture(40, 30);
    const QByteArray bmp = cutshort::toolkitFile(noise.convertToFormat(QImage::Format_RGB888), "bmp");
    const QByteArray pngFile = cutshort::toolkitFile(noise, "png");
    const std::pair<QList<std::pair<QString, QByteArray>>, QSize> cases[] = {
        // The cut BMP comes first, and is not what is read.
        {{{"image/bmp", bmp.first(bmp.size() / 2)}, {"image/png", pngFile}}, noise.size()},
        {{{"image/x-unknown", "no picture"}, {"image/bmp", bmp}}, noise.size()},
    };
    for (const auto& [types, size] : cases) {
        const Offered data(types);
        EXPECT_TRUE(drop(data));
        waitForReceiver();
        ASSERT_EQ(host.images.size(), 1) << qPrintable(types.first().first);
        const OvSourceImage received(host.images.takeFirst());
        EXPECT_EQ(received.image().convertToFormat(QImage::Format_RGB32),
                  noise.convertToFormat(QImage::Format_RGB32))
            << qPrintable(types.first().first);
    }
    EXPECT_TRUE(user.boxes().isEmpty());
}
