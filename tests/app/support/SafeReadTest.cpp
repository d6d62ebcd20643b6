/*
 * Checks that only regular files are opened for reading, and that a refusal gives its reason in
 * words. Opening by name and adopting an open descriptor both return that reason, empty when the
 * file was accepted. The tests use pipes, devices, folders and links, and also change what stands
 * under a name during the opening, since the check and the read must concern the same file.
 */
#include "support/SafeRead.h"

#include "app/harness/Files.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString notRegular =
    "It is not a regular file but a pipe, a device or a socket, which is never opened.";

} // namespace

TEST(SafeRead, RefusesAtOnceWhatIsNoRegularFileAndSaysWhy)
{
    const QTemporaryDir folder;
    const QString pipe = folder.filePath("pipe");
    // Nobody writes to this pipe, so an ordinary blocking open for reading would wait for ever; a
    // refusal has to come without that wait.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link("/dev/zero", folder.filePath("zero")));
    ASSERT_TRUE(QFile::link(pipe, folder.filePath("to-pipe")));
    const std::pair<QString, QString> cases[] = {
        {pipe, notRegular},
        {folder.filePath("to-pipe"), notRegular},
        {folder.filePath("zero"), notRegular},
        {"/dev/zero", notRegular},
        {folder.path(), "It is a folder, not a file."},
        {folder.filePath("missing"), "The file does not exist."},
    };
    for (const auto& [path, reason] : cases) {
        CheckedFile file(path);
        // Links are judged by what they lead to: "to-pipe" gets the same reason as the pipe
        // itself.
        EXPECT_EQ(openRegularFile(file).toStdString(), reason.toStdString()) << path.toStdString();
        EXPECT_FALSE(file.isOpen());
    }
}

TEST(SafeRead, ReadsTheFileThatWasCheckedWhateverTakesItsNameBeforeTheRead)
{
    const QTemporaryDir folder;
    const QString path = folder.filePath("photo.png");
    const auto makeOther = [&](const char* kind) {
        const QString other = folder.filePath(kind);
        // Wrapped in a QByteArray because comparing two char pointers would compare addresses and
        // not text.
        if (kind == QByteArray("pipe"))
            EXPECT_EQ(::mkfifo(QFile::encodeName(other).constData(), 0600), 0);
        else
            harness::writeFile(other, "the other file, which is longer");
        return other;
    };
    for (const char* kind : {"regular", "pipe"}) {
        SCOPED_TRACE(kind);
        harness::writeFile(path, "checked");
        const QString other = makeOther(kind);
        // Lives until the end of the round, and puts the other file under the checked name between
        // the check and the read.
        const harness::SwapAfterChecking swap(other, path);

        CheckedFile file(path);
        ASSERT_EQ(openRegularFile(file).toStdString(), "");
        EXPECT_EQ(file.fileName(), path);
        EXPECT_EQ(file.readAll(), "checked");
        // "checked" has 7 bytes and the other text is longer, so the size also tells which file is
        // open. From position 1, three bytes are "hec".
        EXPECT_EQ(file.size(), 7);
        EXPECT_TRUE(file.seek(1));
        EXPECT_EQ(file.read(3), "hec");
        // The other file has left its own name only if the swap took place; without this the round
        // could pass with nothing swapped.
        EXPECT_FALSE(QFileInfo::exists(other)) << "not swapped";
        // The name now belongs to the swapped file, which has to go before the next round writes
        // here.
        QFile::remove(path);
    }
}

TEST(SafeRead, AnOpenDescriptorIsCheckedAsAFileIsAndClosedWhenRefused)
{
    const QTemporaryDir folder;
    const QString pipe = folder.filePath("pipe");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    for (const QString& path : {pipe, QString("/dev/zero"), folder.path()}) {
        // O_NONBLOCK lets the open of a pipe without a writer return at once.
        const int descriptor = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(descriptor, 0) << path.toStdString();
        CheckedFile file(path);
        EXPECT_FALSE(adoptRegularFile(file, descriptor).isEmpty()) << path.toStdString();
        EXPECT_FALSE(file.isOpen());
        // Adopting takes ownership even when it refuses, so the caller must not close the
        // descriptor again. Asked before anything else is opened, as the system gives the lowest
        // free number out again.
        EXPECT_EQ(::fcntl(descriptor, F_GETFD), -1) << "left open: " << path.toStdString();
    }

    const QString path = harness::writeFile(folder.filePath("file"), "bytes");
    const int descriptor = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(descriptor, 0);
    {
        CheckedFile file(path);
        ASSERT_EQ(adoptRegularFile(file, descriptor).toStdString(), "");
        // Once the file is accepted its reads are to block as usual, so the flag from the open has
        // to be gone.
        EXPECT_EQ(::fcntl(descriptor, F_GETFL) & O_NONBLOCK, 0);
        EXPECT_EQ(file.readAll(), "bytes");
    }
    EXPECT_EQ(::fcntl(descriptor, F_GETFD), -1) << "the file did not close it";
}

// A link that leads nowhere is told with the whole of its target, even where another process puts a link
// with a longer target in its place as it is looked at: a part of a target would name another place.
TEST(SafeRead, ALinkThatLeadsNowhereIsToldWithItsWholeTarget)
{
    const QTemporaryDir folder;
    const QByteArray link = QFile::encodeName(folder.filePath("link.png"));
    const QByteArray other = QFile::encodeName(folder.filePath("other"));
    const QByteArray shortTarget = "gone.png";
    // 209 bytes against 8 for the short target, so a buffer sized for the short one would cut it.
    const QByteArray longTarget = "gone/" + QByteArray(200, 'x') + ".png";
    ASSERT_EQ(::symlink(shortTarget.constData(), link.constData()), 0);
    const auto told = [](const QByteArray& target) {
        return "It is a link to " + QString::fromUtf8(target) + ", which leads to no file.";
    };
    std::atomic<bool> done = false;
    // Makes each new link under another name and renames it over the first. The rename is atomic,
    // so a reader finds one link or the other and never a missing name.
    std::thread swapping([&] {
        for (int turn = 0; !done; ++turn) {
            const QByteArray& target = turn % 2 ? shortTarget : longTarget;
            if (::symlink(target.constData(), other.constData()) == 0)
                ::rename(other.constData(), link.constData());
        }
    });
    QStringList wrong;
    for (int attempt = 0; attempt < 20000 && wrong.size() < 3; ++attempt) {
        CheckedFile file(QFile::decodeName(link));
        const QString reason = openRegularFile(file);
        // Either target is right, as the swap may fall before or after the look. A cut or mixed
        // target equals neither.
        if (reason != told(shortTarget) && reason != told(longTarget))
            wrong.append(reason);
    }
    // Set before the join, or the thread would never end. No ASSERT stands between its start and
    // here, because returning early would destroy a thread not yet joined and end the program.
    done = true;
    swapping.join();
    EXPECT_TRUE(wrong.isEmpty()) << wrong.join('\n').toStdString();
}
