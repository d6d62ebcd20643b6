#include "support/SettingsMirror.h"
#include "app/harness/Processes.h"
#include "support/ThreadStart.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLockFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

QString bytesOf(const QString& file)
{
    QFile read(file);
    return read.open(QIODevice::ReadOnly) ? QString::fromUtf8(read.readAll()) : QString();
}

/// Writes `file` as it was written before the run, a while ago.
void write(const QString& file, const QByteArray& bytes)
{
    QFile written(file);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(file).absolutePath()));
    ASSERT_TRUE(written.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(written.write(bytes), bytes.size());
    written.close();
    const timespec aMinuteAgo[2] = {{::time(nullptr) - 60, 0}, {::time(nullptr) - 60, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(file).constData(), aMinuteAgo, 0), 0);
}

/// Replaces `file` at once, as a run writes its settings: a reader finds the old file or the new one.
void replace(const QString& file, const QByteArray& bytes)
{
    write(file + ".new", bytes);
    ASSERT_EQ(::rename(QFile::encodeName(file + ".new").constData(), QFile::encodeName(file).constData()), 0);
}

/// The number of a process that has ended.
pid_t endedProcess()
{
    const pid_t ended = ::fork();
    if (ended == 0)
        std::_Exit(0);
    EXPECT_GT(ended, 0);
    EXPECT_EQ(::waitpid(ended, nullptr, 0), ended);
    return ended;
}

/// A folder in memory that no run but the test's shares.
struct FolderInMemory {
    QTemporaryDir made{"/dev/shm/orvale-mirror-test-XXXXXX"};
    QString path() const { return made.path(); }

    QStringList runFolders() const
    {
        return QDir(path(), "orvale-settings-*", QDir::Name, QDir::Dirs | QDir::NoDotAndDotDot).entryList();
    }
};

/// The settings files where the user keeps them.
struct KeptFiles {
    const QString own = QSettings().fileName();
    const QString toolkits = QSettings(QSettings::UserScope, "QtProject").fileName();
};

// While the settings folder is locked, as by another run that writes it or by a disk that takes its time, a
// setting written and the toolkit's file dialog that writes its own as it closes wait for nothing. Each
// change is then copied key by key, and what the other run wrote stays.
TEST(SettingsMirror, WritesWaitForNothingAndReachTheSettingsFolderKeyByKey)
{
    const KeptFiles kept;
    write(kept.own, "[General]\nOld=1\nOther=1\n");
    QFile::remove(kept.toolkits); // As an earlier run of the test left it.
    const std::unique_ptr<SettingsMirror> mirror = SettingsMirror::start({"/dev/shm"});
    ASSERT_TRUE(mirror) << "/dev/shm is a folder in memory wherever the tests run";
    EXPECT_EQ(QSettings().value("Other").toInt(), 1);
    {
        QLockFile ownLock(kept.own + ".lock");
        QLockFile toolkitsLock(kept.toolkits + ".lock");
        ASSERT_TRUE(ownLock.tryLock() && toolkitsLock.tryLock());
        QSettings().setValue("New", 2);
        QSettings().remove("Old");
        {
            const QFileDialog dialog(nullptr, {}, QDir::tempPath());
        }
        EXPECT_EQ(QSettings().value("New").toInt(), 2);
        EXPECT_FALSE(bytesOf(kept.own).contains("New"));
        EXPECT_FALSE(bytesOf(kept.toolkits).contains("lastVisited"));
        replace(kept.own, "[General]\nOld=1\nOther=1\nTheirs=3\n");
    }
    mirror->flush();
    const QSettings own(kept.own, QSettings::IniFormat);
    EXPECT_EQ(own.allKeys(), QStringList({"New", "Other", "Theirs"}));
    EXPECT_EQ(own.value("New").toInt(), 2);
    EXPECT_TRUE(bytesOf(kept.toolkits).contains("lastVisited=file://" + QDir::tempPath()));
}

// The mirror's thread runs no event loop, but was started with the toolkit's dispatcher, which opens a file
// on the new thread after the check that one may be opened: where another took the last one in between, the
// run ended with a signal as it started. It now starts there, and copies once files may be opened again.
TEST(SettingsMirror, StartsWhereTheLastFileWentAfterTheCheck)
{
    if (harness::sanitizersWatch)
        GTEST_SKIP() << "the sanitizers need files of their own to open";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const KeptFiles kept;
    write(kept.own, "[General]\nOld=1\n");
    const auto start = [&] {
        harness::leaveDescriptorsFree(64);
        std::unique_ptr<SettingsMirror> mirror;
        {
            const ScopedFilesTakenAfterCheck lastFileGone;
            mirror = SettingsMirror::start({"/dev/shm"});
            // Once the thread has copied, it has started: with no file to open, it copies nothing yet.
            if (mirror)
                mirror->flush();
        }
        const bool mirrored = bool(mirror);
        QSettings().setValue("New", 2);
        mirror.reset();
        std::fprintf(stderr, "mirrored %d, copied %d\n", int(mirrored),
                     int(QSettings(kept.own, QSettings::IniFormat).value("New").toInt() == 2));
        std::_Exit(0);
    };
    EXPECT_EXIT(start(), testing::ExitedWithCode(0), "(^|\n)mirrored 1, copied 1\n$");
}

// A change made just before the mirror ends is on the disk once it has ended; the settings are then read
// and written where they are kept, and the folder in memory is gone.
TEST(SettingsMirror, EndingCopiesWhatIsLeftAndGivesTheSettingsBackToTheirFolder)
{
    const KeptFiles kept;
    QString folder;
    {
        const std::unique_ptr<SettingsMirror> mirror = SettingsMirror::start({"/dev/shm"});
        ASSERT_TRUE(mirror);
        folder = mirror->folder();
        EXPECT_TRUE(QSettings().fileName().startsWith(folder + '/'));
        QSettings().setValue("Last", 5);
    }
    EXPECT_EQ(QSettings(kept.own, QSettings::IniFormat).value("Last").toInt(), 5);
    EXPECT_EQ(QSettings().fileName(), kept.own);
    EXPECT_FALSE(QFileInfo::exists(folder));
}

// A run that ends where it stands copies what is left and takes its folder with it, and keeps the settings
// that it leaves; the folder of one that ended without that, as a run that was killed, goes with the next
// run, and that of a run that goes on stays.
TEST(SettingsMirror, ARunThatEndsAtOnceCopiesWhatIsLeftAndLeavesNoFolder)
{
    const KeptFiles kept;
    const pid_t ended = ::fork();
    if (ended == 0)
        std::_Exit(0);
    ASSERT_GT(ended, 0);
    ASSERT_EQ(::waitpid(ended, nullptr, 0), ended);
    const auto folderOf = [](pid_t run) { return QString("/dev/shm/orvale-settings-%1-test").arg(run); };
    ASSERT_TRUE(QDir().mkpath(folderOf(ended) + "/Haldor") && QDir().mkpath(folderOf(::getppid())));

    const std::unique_ptr<SettingsMirror> mirror = SettingsMirror::start({"/dev/shm"});
    ASSERT_TRUE(mirror);
    EXPECT_FALSE(QFileInfo::exists(folderOf(ended)));
    EXPECT_TRUE(QFileInfo::exists(folderOf(::getppid())));
    QDir(folderOf(::getppid())).removeRecursively();

    QSettings().setValue("Kept", 1);
    QSettings().setValue("AtTheEnd", 2);
    SettingsMirror::copyBeforeTheRunEnds(std::chrono::seconds(10));
    EXPECT_FALSE(QFileInfo::exists(mirror->folder()));
    // As long as the mirror may look again before the run has ended.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const QSettings own(kept.own, QSettings::IniFormat);
    EXPECT_EQ(own.value("Kept").toInt(), 1);
    EXPECT_EQ(own.value("AtTheEnd").toInt(), 2);
}

// The sanitizers' allocators take their room from space reserved beforehand, which a cap does not reach:
// there the heap would be taken up to the machine's memory.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// A run that ends for lack of memory has the mirror copy what is left on its way out, and then ends with its
// status. Where its folder in memory could not even be looked through for want of room, the copy threw
// instead of returning, and the run ended with an abort after its words.
TEST(SettingsMirror, ARunThatEndsWithNoRoomLeftGetsBackToItsEnd)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const KeptFiles kept;
    const auto endWithNoRoom = [] {
        // As in the program, what a thread leaves unhandled ends the run with its status; the mirror's
        // thread, which winds up as the copy ends, may find no room for it either.
        std::set_terminate([] { std::_Exit(3); });
        const std::unique_ptr<SettingsMirror> mirror = SettingsMirror::start({"/dev/shm"});
        if (!mirror)
            std::_Exit(EXIT_FAILURE);
        QSettings().setValue("Accepted", 1);
        harness::capAddressSpace(0);
        // Takes what the heap still holds free, each block holding the one before.
        void* taken = nullptr;
        while (void* block = std::malloc(sizeof(void*))) {
            *static_cast<void**>(block) = taken;
            taken = block;
        }
        try {
            SettingsMirror::copyBeforeTheRunEnds(std::chrono::seconds(2));
        } catch (...) {
            std::_Exit(4);
        }
        std::_Exit(3);
    };
    // Which of the two threads finds no room first varies from run to run.
    for (int run = 0; run < 12; ++run)
        EXPECT_EXIT(endWithNoRoom(), testing::ExitedWithCode(3), "") << "run " << run;
}
#endif

// Whether the run that made a folder has ended is told by the lock that it holds while it runs, whatever
// number its name bears: in a folder that containers share, or after a number has been given again, the
// number of another live process. A folder without a lock, as older runs made, goes by its number, as before;
// and a link that bears such a name is no folder of a run's.
TEST(SettingsMirror, TheFoldersOfEndedRunsGoAndThoseOfLiveRunsStay)
{
    const FolderInMemory memory;
    ASSERT_TRUE(memory.made.isValid());
    const pid_t ended = endedProcess();
    enum Lock { NoLock, NotHeld, Held };
    const struct {
        const char* run;
        pid_t named;
        Lock lock;
        bool stays;
    } cases[] = {
        {"ended, no lock", ended, NoLock, false},
        {"going on, no lock", ::getpid(), NoLock, true},
        {"going on under another's number", ended, Held, true},
        {"ended, its number given to a live process", ::getpid(), NotHeld, false},
    };
    std::vector<int> locks;
    for (std::size_t index = 0; index < std::size(cases); ++index) {
        const QString folder =
            memory.path() + QString("/orvale-settings-%1-%2").arg(cases[index].named).arg(index);
        write(folder + "/Haldor/Orvale3.conf", "[General]\nTheirs=1\n");
        if (cases[index].lock != NoLock) {
            const int lock =
                ::open(QFile::encodeName(folder + "/owner.lock").constData(), O_RDWR | O_CREAT, 0600);
            ASSERT_GE(lock, 0);
            if (cases[index].lock == Held) {
                ASSERT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0);
            }
            locks.push_back(lock);
        }
    }
    const QString elsewhere = memory.path() + "/elsewhere";
    write(elsewhere + "/kept", "mine");
    const QString link = memory.path() + QString("/orvale-settings-%1-link").arg(ended);
    ASSERT_EQ(::symlink(QFile::encodeName(elsewhere).constData(), QFile::encodeName(link).constData()), 0);

    const std::unique_ptr<SettingsMirror> mirror = SettingsMirror::start({memory.path()});
    ASSERT_TRUE(mirror);
    for (std::size_t index = 0; index < std::size(cases); ++index) {
        const QString folder =
            memory.path() + QString("/orvale-settings-%1-%2").arg(cases[index].named).arg(index);
        EXPECT_EQ(QFileInfo::exists(folder), cases[index].stays) << cases[index].run;
    }
    EXPECT_TRUE(QFileInfo::exists(elsewhere + "/kept"));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    for (const int lock : locks)
        ::close(lock);

    // Its own is held while it runs.
    ASSERT_TRUE(mirror->folder().startsWith(memory.path() + '/'));
    const int own = ::open(QFile::encodeName(mirror->folder() + "/owner.lock").constData(), O_RDONLY);
    ASSERT_GE(own, 0) << "the folder of a run that goes on holds a lock";
    EXPECT_NE(::flock(own, LOCK_EX | LOCK_NB), 0);
    ::close(own);
}

// Whether the run ends at a signal that ends it (logging out, a terminal closed, an interrupt) or through
// `exit`, as the toolkit ends it when its display has gone, what was changed just before is copied and the
// folder in memory goes; the run ends as it would have. A signal that the run was started to ignore it still
// ignores.
TEST(SettingsMirror, ARunEndedBySignalOrExitCopiesWhatIsLeft)
{
    const KeptFiles kept;
    const FolderInMemory memory;
    ASSERT_TRUE(memory.made.isValid());
    const auto killedBy = [](int number) {
        return std::function<bool(int)>(testing::KilledBySignal(number));
    };
    const auto exitedWith = [](int code) { return std::function<bool(int)>(testing::ExitedWithCode(code)); };
    const struct {
        const char* end;
        std::function<void()> before;
        std::function<void()> ending;
        std::function<bool(int)> ended;
    } cases[] = {
        {"SIGTERM", [] {}, [] { ::kill(::getpid(), SIGTERM); }, killedBy(SIGTERM)},
        {"SIGHUP", [] {}, [] { ::kill(::getpid(), SIGHUP); }, killedBy(SIGHUP)},
        {"SIGINT", [] {}, [] { ::kill(::getpid(), SIGINT); }, killedBy(SIGINT)},
        {"exit", [] {}, [] { std::exit(3); }, exitedWith(3)},
        {"SIGHUP ignored, then exit", [] { std::signal(SIGHUP, SIG_IGN); },
         [] {
             ::kill(::getpid(), SIGHUP);
             std::exit(0);
         },
         exitedWith(0)},
    };
    for (std::size_t index = 0; index < std::size(cases); ++index) {
        const QString key = QString("Changed%1").arg(index);
        const auto end = [&] {
            cases[index].before();
            const std::unique_ptr<SettingsMirror> mirror = SettingsMirror::start({memory.path()});
            if (!mirror)
                std::_Exit(99);
            QSettings().setValue(key, int(index));
            cases[index].ending();
            for (;;)
                ::pause();
        };
        EXPECT_EXIT(end(), cases[index].ended, "") << cases[index].end;
        EXPECT_EQ(QSettings(kept.own, QSettings::IniFormat).value(key).toString().toStdString(),
                  std::to_string(index))
            << cases[index].end;
        EXPECT_EQ(memory.runFolders().join(' ').toStdString(), "") << cases[index].end;
    }
}

// A signal that comes while the mirror ends, as the window closes, waits for what is left to be copied:
// there are many changes, whose copy takes a while, and the signal comes while it runs.
TEST(SettingsMirror, ASignalWhileTheMirrorEndsWaitsForItsLastCopy)
{
    const KeptFiles kept;
    const FolderInMemory memory;
    ASSERT_TRUE(memory.made.isValid());
    constexpr int keys = 5000;
    const auto end = [&] {
        std::unique_ptr<SettingsMirror> mirror = SettingsMirror::start({memory.path()});
        if (!mirror)
            std::_Exit(99);
        {
            QSettings settings;
            for (int key = 0; key < keys; ++key)
                settings.setValue(QString("Many/Key%1").arg(key), key);
        }
        std::atomic<bool> ending = false;
        std::thread signalling([&] {
            while (!ending)
                std::this_thread::yield();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            ::kill(::getpid(), SIGTERM);
        });
        ending = true;
        mirror.reset();
        signalling.join();
        for (;;)
            ::pause();
    };
    EXPECT_EXIT(end(), testing::KilledBySignal(SIGTERM), "");
    const QSettings own(kept.own, QSettings::IniFormat);
    EXPECT_EQ(own.value(QString("Many/Key%1").arg(keys - 1)).toString().toStdString(),
              std::to_string(keys - 1));
}

// While two windows are open, one sees what the other writes later, as it did where every setting was read
// from the settings folder: the last folder, the toolkit's file dialog, a notice turned off. A key that this
// run has changed meanwhile keeps this run's value, in memory and in the folder.
TEST(SettingsMirror, WhatAnotherRunWritesLaterIsReadWhereThisRunLeftItAsItWas)
{
    const KeptFiles kept;
    const FolderInMemory memory;
    ASSERT_TRUE(memory.made.isValid());
    write(kept.own, "[General]\nMine=1\nBoth=1\nTheirs=1\nGone=1\n");
    write(kept.toolkits, "[FileDialog]\nlastVisited=file:///first\n");
    const std::unique_ptr<SettingsMirror> mirror = SettingsMirror::start({memory.path()});
    ASSERT_TRUE(mirror);
    {
        // The other run writes while this one's change waits to be copied.
        QLockFile ownLock(kept.own + ".lock");
        ASSERT_TRUE(ownLock.tryLock());
        QSettings().setValue("Mine", 2);
        replace(kept.own, "[General]\nMine=7\nBoth=5\nTheirs=3\nNew=4\n");
        replace(kept.toolkits, "[FileDialog]\nlastVisited=file:///second\n");
    }
    mirror->flush();
    // Changed here after the other run, before this one has taken that in.
    QSettings().setValue("Both", 9);
    QCoreApplication::processEvents();

    QSettings own;
    QSettings toolkits(QSettings::UserScope, "QtProject");
    // Only what this run reads as its own: the tests' system folder is the settings folder.
    own.setFallbacksEnabled(false);
    toolkits.setFallbacksEnabled(false);
    EXPECT_EQ(own.allKeys().join(' ').toStdString(), "Both Mine New Theirs");
    EXPECT_EQ(own.value("Mine").toInt(), 2);
    EXPECT_EQ(own.value("Both").toInt(), 9);
    EXPECT_EQ(own.value("Theirs").toInt(), 3);
    EXPECT_EQ(own.value("New").toInt(), 4);
    EXPECT_EQ(toolkits.value("FileDialog/lastVisited").toString().toStdString(), "file:///second");

    mirror->flush();
    const QSettings onDisk(kept.own, QSettings::IniFormat);
    EXPECT_EQ(onDisk.allKeys().join(' ').toStdString(), "Both Mine New Theirs");
    EXPECT_EQ(onDisk.value("Mine").toInt(), 2);
    EXPECT_EQ(onDisk.value("Both").toInt(), 9);
    EXPECT_EQ(onDisk.value("Theirs").toInt(), 3);
}

/// Where another run writes while this one's change waits to be copied: its copy lands first, this run's
/// after it, as when the two add within moments of each other.
template <typename Write>
void writtenWhileThisRunWaits(const QString& kept, Write writeThisRunsChange, const QByteArray& theirs)
{
    QLockFile lock(kept + ".lock");
    ASSERT_TRUE(lock.tryLock());
    replace(kept, theirs);
    writeThisRunsChange();
}

std::string joined(const QVariant& list)
{
    return list.toStringList().join(' ').toStdString();
}

/// Without the system's settings, which are the user's in the tests.
QVariant asThisRunReads(const QString& key, const QString& organization = {})
{
    QSettings settings;
    QSettings others(QSettings::UserScope, organization);
    QSettings& read = organization.isEmpty() ? settings : others;
    read.setFallbacksEnabled(false);
    return read.value(key);
}

QByteArray listed(const char* group, const char* key, const QStringList& entries)
{
    return QString("[%1]\n%2=%3\n").arg(group, key, entries.join(", ")).toUtf8();
}

// A settings file gives some values back in another form than they were written in: a list of one entry as
// that entry, an empty list as no value. Read back after its copy, as the look after a copy reads it, such a
// value of this run's is still its own, and what another run writes next is taken in.
TEST(SettingsMirror, AValueReadBackInAnotherFormIsThisRunsOwn)
{
    const KeptFiles kept;
    const struct {
        const char* form;
        QVariant value;
    } forms[] = {
        {"a list of one entry", QStringList{"only"}},
        {"an empty list", QStringList{}},
    };
    for (const auto& [form, value] : forms) {
        SCOPED_TRACE(form);
        const FolderInMemory memory;
        ASSERT_TRUE(memory.made.isValid());
        QFile::remove(kept.own);
        const std::unique_ptr<SettingsMirror> mirror = SettingsMirror::start({memory.path()});
        ASSERT_TRUE(mirror);
        QSettings().setValue("Mine", value);
        mirror->flush();
        // The look after the copy reads back the file that the copy wrote.
        mirror->flush();
        QSettings(kept.own, QSettings::IniFormat).setValue("Theirs", "written");
        mirror->flush();
        QCoreApplication::processEvents();
        EXPECT_EQ(asThisRunReads("Theirs").toString().toStdString(), "written");
        QSettings own;
        own.setFallbacksEnabled(false);
        EXPECT_TRUE(own.contains("Mine"));
        EXPECT_EQ(own.value("Mine").toStringList(), value.toStringList());
    }
}

/// Has the toolkit let go of what it read of every settings file that nothing holds open, so that it reads
/// them again: it keeps those it was done with last up to a cost of 100, where a file costs 10 and a quarter
/// for each of its keys, and keeps none that was empty.
void forgetWhatTheToolkitRead(const QString& folder)
{
    static int made = 0;
    for (int file = 0; file < 10; ++file)
        QSettings(folder + QString("/forgotten-%1.conf").arg(++made), QSettings::IniFormat)
            .setValue("Key", 1);
}

// A list of one entry is held as a list where it was written and as that entry's text where it was read from
// its file; the toolkit reads a file again once it has let go of it, and a dialog writes all that it holds as
// it closes. Neither is a change of this run's: where another run wrote the key meanwhile, its value stays.
TEST(SettingsMirror, AValueHeldInAnotherFormIsNoChangeOverAnotherRunsValue)
{
    const KeptFiles kept;
    const auto none = [](SettingsMirror&, const QString&) {};
    const struct {
        const char* how;
        const char* before;
        std::function<void(SettingsMirror&, const QString&)> first;
        bool writtenAgain;
    } cases[] = {
        {"written, then read again", "",
         [](SettingsMirror& mirror, const QString& memory) {
             QSettings().setValue("Places", QStringList{"mine"});
             mirror.flush();
             mirror.flush();
             forgetWhatTheToolkitRead(memory);
         },
         false},
        {"read, then written again as it was", "Places=mine\n", none, true},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.how);
        const FolderInMemory memory;
        ASSERT_TRUE(memory.made.isValid());
        write(kept.own, QByteArray("[General]\nOther=0\n") + each.before);
        const std::unique_ptr<SettingsMirror> mirror = SettingsMirror::start({memory.path()});
        ASSERT_TRUE(mirror);
        each.first(*mirror, memory.path());
        writtenWhileThisRunWaits(
            kept.own,
            [&] {
                QSettings settings;
                if (each.writtenAgain)
                    settings.setValue("Places", QStringList{"mine"});
                settings.setValue("Other", 1);
            },
            "[General]\nOther=0\nPlaces=theirs\n");
        mirror->flush();
        const QString onDisk = bytesOf(kept.own);
        EXPECT_TRUE(onDisk.contains("Places=theirs\n")) << onDisk.toStdString();
        EXPECT_TRUE(onDisk.contains("Other=1\n")) << onDisk.toStdString();
        mirror->flush();
        QCoreApplication::processEvents();
        EXPECT_EQ(asThisRunReads("Places").toString().toStdString(), "theirs");
    }
}

// Two runs that add to a recent list at once each keep what they added, the later one's first, with no entry
// twice and no more than the list holds; an entry that one took off stays off unless the other added it.
TEST(SettingsMirror, TwoRunsThatAddToARecentListAtOnceKeepBothEntries)
{
    const KeptFiles kept;
    const FolderInMemory memory;
    ASSERT_TRUE(memory.made.isValid());
    const QStringList five{"/1", "/2", "/3", "/4", "/5"};
    const struct {
        const char* what;
        QStringList before, theirs, mine, merged;
    } cases[] = {
        {"each adds one", {"/a", "/b"}, {"/t", "/a", "/b"}, {"/m", "/a", "/b"}, {"/m", "/t", "/a", "/b"}},
        {"the length holds", five, QStringList{"/t"} + five.mid(0, 4), QStringList{"/m"} + five.mid(0, 4),
         QStringList{"/m", "/t"} + five.mid(0, 3)},
        {"both add the same", {"/a", "/b"}, {"/c", "/a", "/b"}, {"/c", "/a", "/b"}, {"/c", "/a", "/b"}},
        {"an old one moves up",
         {"/a", "/b", "/c"},
         {"/t", "/a", "/b", "/c"},
         {"/c", "/a", "/b"},
         {"/c", "/t", "/a", "/b"}},
        {"one taken off", {"/a", "/b", "/c"}, {"/t", "/a", "/b", "/c"}, {"/a", "/c"}, {"/t", "/a", "/c"}},
        {"theirs pushed out here", five, QStringList{"/5"} + five.mid(0, 4),
         QStringList{"/m"} + five.mid(0, 4), QStringList{"/m", "/5"} + five.mid(0, 3)},
        {"none before", {}, {"/t"}, {"/m"}, {"/m", "/t"}},
    };
    for (const char* key : {"RecentFiles", "RecentProjects"}) {
        for (const auto& each : cases) {
            SCOPED_TRACE(std::string(key) + ": " + each.what);
            const QString full = QString("FileHandling/") + key;
            write(kept.own, each.before.isEmpty() ? QByteArray() : listed("FileHandling", key, each.before));
            const std::unique_ptr<SettingsMirror> mirror = SettingsMirror::start({memory.path()});
            ASSERT_TRUE(mirror);
            writtenWhileThisRunWaits(
                kept.own, [&] { QSettings().setValue(full, each.mine); },
                listed("FileHandling", key, each.theirs));
            mirror->flush();
            EXPECT_EQ(joined(QSettings(kept.own, QSettings::IniFormat).value(full)), joined(each.merged));
            mirror->flush();
            QCoreApplication::processEvents();
            EXPECT_EQ(joined(asThisRunReads(full)), joined(each.merged)) << "as this run reads it";
        }
    }
}

// The toolkit's file dialog writes the folders it closed in whole, the newest last: two runs' dialogs that
// close at once each keep the folder they closed in.
TEST(SettingsMirror, TwoRunsWhoseFileDialogsCloseAtOnceKeepBothFolders)
{
    const KeptFiles kept;
    const FolderInMemory memory;
    ASSERT_TRUE(memory.made.isValid());
    const auto url = [&](const char* name) {
        return QUrl::fromLocalFile(memory.path() + '/' + name).toString();
    };
    for (const char* name : {"first", "theirs", "mine"})
        ASSERT_TRUE(QDir().mkpath(memory.path() + '/' + name));
    QFile::remove(kept.toolkits);
    {
        const QFileDialog dialog(nullptr, {}, memory.path() + "/first");
    }
    // The other run's dialog closed in another folder.
    const QString scratch = memory.path() + "/theirs.conf";
    ASSERT_TRUE(QFile::copy(kept.toolkits, scratch));
    {
        QSettings theirs(scratch, QSettings::IniFormat);
        ASSERT_EQ(joined(theirs.value("FileDialog/history")), joined(QStringList{url("first")}));
        theirs.setValue("FileDialog/history", QStringList{url("first"), url("theirs")});
    }
    const std::unique_ptr<SettingsMirror> mirror = SettingsMirror::start({memory.path()});
    ASSERT_TRUE(mirror);
    writtenWhileThisRunWaits(
        kept.toolkits, [&] { const QFileDialog dialog(nullptr, {}, memory.path() + "/mine"); },
        bytesOf(scratch).toUtf8());
    mirror->flush();
    const QStringList merged{url("first"), url("theirs"), url("mine")};
    EXPECT_EQ(joined(QSettings(kept.toolkits, QSettings::IniFormat).value("FileDialog/history")),
              joined(merged));
    mirror->flush();
    QCoreApplication::processEvents();
    EXPECT_EQ(joined(asThisRunReads("FileDialog/history", "QtProject")), joined(merged));
}

// The file dialog writes all that it holds as it closes: its places, as it read them when it opened and as
// its user changed them, and how it was laid out. A place that each of two runs added or took off stays so,
// where their dialogs close at once and where another run changed its places while this run's dialog was
// open; so does what the other changed of the rest where this run's dialog left it as it was.
TEST(SettingsMirror, TheFileDialogsPlacesKeepWhatEachRunAddedOrTookOff)
{
    const KeptFiles kept;
    const FolderInMemory memory;
    ASSERT_TRUE(memory.made.isValid());
    const auto url = [&](const char* name) { return QUrl::fromLocalFile(memory.path() + '/' + name); };
    for (const char* name : {"a", "b", "mine", "theirs"})
        ASSERT_TRUE(QDir().mkpath(memory.path() + '/' + name));
    // As a dialog closed where no mirror runs writes them.
    const auto closedWith = [&](const QList<QUrl>& places, QFileDialog::ViewMode mode) {
        QFile::remove(kept.toolkits);
        {
            QFileDialog dialog(nullptr, {}, memory.path());
            dialog.setSidebarUrls(places);
            dialog.setViewMode(mode);
        }
        return bytesOf(kept.toolkits).toUtf8();
    };
    const auto placesOf = [](const QVariant& value) {
        QStringList names;
        for (const QString& each : value.toStringList())
            names << QUrl(each).fileName();
        return names.join(' ').toStdString();
    };
    const QByteArray before = closedWith({url("a"), url("b")}, QFileDialog::Detail);

    {
        SCOPED_TRACE("closed at once");
        const QByteArray theirs = closedWith({url("a"), url("b"), url("theirs")}, QFileDialog::Detail);
        write(kept.toolkits, before);
        const std::unique_ptr<SettingsMirror> mirror = SettingsMirror::start({memory.path()});
        ASSERT_TRUE(mirror);
        writtenWhileThisRunWaits(
            kept.toolkits,
            [&] {
                QFileDialog dialog(nullptr, {}, memory.path());
                dialog.setSidebarUrls({url("mine"), url("b")});
            },
            theirs);
        mirror->flush();
        EXPECT_EQ(placesOf(QSettings(kept.toolkits, QSettings::IniFormat).value("FileDialog/shortcuts")),
                  "mine b theirs");
    }
    {
        SCOPED_TRACE("changed while this run's dialog was open");
        const QByteArray theirs = closedWith({url("a"), url("theirs")}, QFileDialog::List);
        write(kept.toolkits, before);
        const std::unique_ptr<SettingsMirror> mirror = SettingsMirror::start({memory.path()});
        ASSERT_TRUE(mirror);
        auto dialog = std::make_unique<QFileDialog>(nullptr, QString(), memory.path());
        dialog->show();
        ASSERT_EQ(dialog->sidebarUrls(), QList<QUrl>({url("a"), url("b")}));
        replace(kept.toolkits, theirs);
        mirror->flush();
        QCoreApplication::processEvents();
        mirror->flush();
        QCoreApplication::processEvents();
        dialog.reset();
        mirror->flush();
        QCoreApplication::processEvents();
        mirror->flush();
        const QSettings onDisk(kept.toolkits, QSettings::IniFormat);
        EXPECT_EQ(placesOf(onDisk.value("FileDialog/shortcuts")), "a theirs");
        EXPECT_EQ(onDisk.value("FileDialog/viewMode").toString().toStdString(), "List");
        QCoreApplication::processEvents();
        EXPECT_EQ(placesOf(asThisRunReads("FileDialog/shortcuts", "QtProject")), "a theirs");
    }
}

std::chrono::milliseconds millisecondModified(const QString& file)
{
    struct stat status {};
    EXPECT_EQ(::stat(QFile::encodeName(file).constData(), &status), 0);
    return std::chrono::seconds(status.st_mtim.tv_sec) +
           std::chrono::milliseconds(status.st_mtim.tv_nsec / 1'000'000);
}

timespec plus(timespec time, std::chrono::milliseconds later)
{
    const long long nanoseconds = time.tv_nsec + (long long)later.count() * 1'000'000;
    return {time.tv_sec + time_t(nanoseconds / 1'000'000'000), long(nanoseconds % 1'000'000'000)};
}

// A run that writes its settings where they are kept holds the file as it last read it, and tells a new
// version of it by its size and its modified time, to the millisecond. A copy of this run's that replaces
// it, of the same size, is dated after it, where the other was dated a moment ahead of the clock that dates
// the copy, as a finer clock dates it, or just before in the same tick, as another run's copy: dated in the
// other's millisecond, the copy was taken for the file held, and the other's next write put its old value
// back over this run's change.
TEST(SettingsMirror, ACopyIsDatedAfterTheFileItReplaces)
{
    const KeptFiles kept;
    const struct {
        const char* dated;
        bool ahead;
    } cases[] = {{"ahead of the copy's clock", true}, {"in the copy's tick", false}};
    for (const auto& dating : cases) {
        SCOPED_TRACE(dating.dated);
        const FolderInMemory memory;
        ASSERT_TRUE(memory.made.isValid());
        write(kept.own, "[General]\nMine=aaaa\nTheirs=aaaa\n");
        const std::unique_ptr<SettingsMirror> mirror = SettingsMirror::start({memory.path()});
        ASSERT_TRUE(mirror);
        QSettings other(kept.own, QSettings::IniFormat);
        ASSERT_EQ(other.value("Theirs").toString(), "aaaa");
        other.setValue("Theirs", "bbbb");
        other.sync();
        timespec dated{};
        if (dating.ahead) {
            ::clock_gettime(CLOCK_REALTIME, &dated);
            dated = plus(dated, std::chrono::milliseconds(40));
        } else {
            // At the start of a tick, so that the copy is made in it.
            timespec start{};
            ::clock_gettime(CLOCK_REALTIME_COARSE, &start);
            do
                ::clock_gettime(CLOCK_REALTIME_COARSE, &dated);
            while (dated.tv_sec == start.tv_sec && dated.tv_nsec == start.tv_nsec);
        }
        const timespec times[2] = {{0, UTIME_OMIT}, dated};
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(kept.own).constData(), times, 0), 0);
        other.sync();
        const std::chrono::milliseconds replaced = millisecondModified(kept.own);

        QSettings().setValue("Mine", "cccc");
        mirror->flush();
        ASSERT_TRUE(bytesOf(kept.own).contains("Mine=cccc")) << bytesOf(kept.own).toStdString();
        EXPECT_GT(millisecondModified(kept.own).count(), replaced.count());
        other.sync();
        EXPECT_EQ(other.value("Mine").toString().toStdString(), "cccc");
        other.setValue("Theirs", "dddd");
        other.sync();
        EXPECT_EQ(bytesOf(kept.own).toStdString(), "[General]\nMine=cccc\nTheirs=dddd\n");
    }
}

// Two windows closed one after the other: the layout is the one of the window closed last, whole, beside
// what the other changed of other settings.
TEST(SettingsMirror, TheLayoutOfTheWindowClosedLastHoldsWhole)
{
    const KeptFiles kept;
    const FolderInMemory memory;
    ASSERT_TRUE(memory.made.isValid());
    const QByteArray before = "[General]\nPersistVersion=2\nOther=1\n"
                              "[UI]\nGeometry=g0\nSubWindows\\Tips=tips0\nSubWindows\\Navigator=nav0\n";
    write(kept.own, before);
    const std::unique_ptr<SettingsMirror> mirror = SettingsMirror::start({memory.path()});
    ASSERT_TRUE(mirror);
    const QStringList layout{"PersistVersion", "UI/Geometry", "UI/SubWindows/Navigator",
                             "UI/SubWindows/Tips"};
    // Here only the window moved; the other run's window moved and so did its panels.
    const QStringList mine{"2", "g2", "nav0", "tips0"};
    writtenWhileThisRunWaits(
        kept.own,
        [&] {
            QSettings settings;
            for (int key = 0; key < layout.size(); ++key)
                settings.setValue(layout[key], mine[key]);
        },
        "[General]\nPersistVersion=2\nOther=3\n"
        "[UI]\nGeometry=g1\nSubWindows\\Tips=tips1\nSubWindows\\Navigator=nav1\nSubWindows\\Colour="
        "colour1\n");
    mirror->flush();
    mirror->flush();
    QCoreApplication::processEvents();
    for (QSettings* settings : {new QSettings(kept.own, QSettings::IniFormat), new QSettings}) {
        const std::unique_ptr<QSettings> read(settings);
        read->setFallbacksEnabled(false);
        SCOPED_TRACE(read->fileName().toStdString());
        QStringList held;
        for (const QString& key : layout)
            held << read->value(key).toString();
        EXPECT_EQ(joined(held), joined(mine));
        EXPECT_FALSE(read->contains("UI/SubWindows/Colour"));
        EXPECT_EQ(read->value("Other").toInt(), 3);
    }
}

// A settings file that the toolkit finds fault with takes this run's changes all the same, as where the run
// wrote its settings itself, and merges a recent list as any other.
TEST(SettingsMirror, AFileTheToolkitFindsFaultWithTakesThisRunsChanges)
{
    const KeptFiles kept;
    const FolderInMemory memory;
    ASSERT_TRUE(memory.made.isValid());
    write(kept.own, "[General]\nOld=1\n[Broken\nB=2\n");
    ASSERT_EQ(QSettings(kept.own, QSettings::IniFormat).status(), QSettings::FormatError);
    const std::unique_ptr<SettingsMirror> mirror = SettingsMirror::start({memory.path()});
    ASSERT_TRUE(mirror);
    writtenWhileThisRunWaits(
        kept.own, [&] { QSettings().setValue("FileHandling/RecentFiles", QStringList{"/m"}); },
        "[General]\nOld=1\n[Broken\nB=2\n[FileHandling]\nRecentFiles=/t\n");
    mirror->flush();
    const QSettings onDisk(kept.own, QSettings::IniFormat);
    EXPECT_EQ(joined(onDisk.value("FileHandling/RecentFiles")), "/m /t");
    EXPECT_EQ(onDisk.value("Old").toInt(), 1);
}

/// Writes `file` in place, as an editor may: the same file, cut short and written again.
struct WrittenInPlace {
    explicit WrittenInPlace(const QString& name) : file(name)
    {
        EXPECT_TRUE(QDir().mkpath(QFileInfo(name).absolutePath()));
        EXPECT_TRUE(file.open(QIODevice::ReadWrite | QIODevice::Truncate));
    }
    void add(const QByteArray& bytes)
    {
        EXPECT_EQ(file.write(bytes), bytes.size());
        EXPECT_TRUE(file.flush());
    }
    QFile file;
};

/// As long as a file written in place is left alone before it is read, and the mirror takes to see that.
constexpr auto settled = std::chrono::milliseconds(1000);

// A settings file that another program writes in place is read only once it is whole: what it held before is
// kept meanwhile, as it is in this run, and this run's changes are copied into the whole file. A file
// written so that was read half written took keys away from this run, and had this run's copy make the half
// the settings, while the rest went to a file that was no longer there.
TEST(SettingsMirror, AFileWrittenInPlaceIsReadOnlyOnceWhole)
{
    const KeptFiles kept;
    const FolderInMemory memory;
    ASSERT_TRUE(memory.made.isValid());
    const QByteArray whole = "[General]\nFirst=1\nSecond=2\nThird=3";
    write(kept.own, "[General]\nFirst=0\nSecond=0\nThird=0\n");
    const std::unique_ptr<SettingsMirror> mirror = SettingsMirror::start({memory.path()});
    ASSERT_TRUE(mirror);
    {
        WrittenInPlace editor(kept.own);
        editor.add(whole.left(whole.indexOf("Second")));
        QSettings().setValue("Mine", 4);
        mirror->flush();
        QCoreApplication::processEvents();
        mirror->flush();
        QCoreApplication::processEvents();
        EXPECT_EQ(asThisRunReads("Second").toString().toStdString(), "0");
        EXPECT_EQ(asThisRunReads("Third").toString().toStdString(), "0");
        editor.add(whole.mid(whole.indexOf("Second")));
    }
    // As from a machine whose clock is ahead.
    const timespec anHourAhead[2] = {{::time(nullptr) + 3600, 0}, {::time(nullptr) + 3600, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(kept.own).constData(), anHourAhead, 0), 0);
    std::this_thread::sleep_for(settled);
    mirror->flush();
    QCoreApplication::processEvents();
    const QSettings onDisk(kept.own, QSettings::IniFormat);
    EXPECT_EQ(onDisk.allKeys().join(' ').toStdString(), "First Mine Second Third");
    EXPECT_EQ(onDisk.value("Third").toInt(), 3);
    EXPECT_EQ(asThisRunReads("Second").toInt(), 2);
    EXPECT_EQ(asThisRunReads("Third").toInt(), 3)
        << "a last line without its end, or a time ahead, is whole once left alone";
}

// A run that starts while its settings file is being written in place waits until it is whole.
TEST(SettingsMirror, ARunThatStartsWhileItsFileIsWrittenInPlaceReadsItWhole)
{
    const KeptFiles kept;
    const FolderInMemory memory;
    ASSERT_TRUE(memory.made.isValid());
    WrittenInPlace editor(kept.own);
    editor.add("[General]\nFirst=1\n");
    std::thread finishing([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        editor.add("Second=2\n");
    });
    const std::unique_ptr<SettingsMirror> mirror = SettingsMirror::start({memory.path()});
    finishing.join();
    ASSERT_TRUE(mirror);
    EXPECT_EQ(asThisRunReads("Second").toInt(), 2);
}

// A program that stops in the middle of a write in place for longer than a file takes to be left alone still
// has it open for writing: a run that starts meanwhile waits for it to close the file, and reads it whole.
TEST(SettingsMirror, ARunThatStartsWhileAWriteInPlaceStopsHalfWayReadsItOnceClosed)
{
    const KeptFiles kept;
    const FolderInMemory memory;
    ASSERT_TRUE(memory.made.isValid());
    auto editor = std::make_unique<WrittenInPlace>(kept.own);
    editor->add("[General]\nFirst=1\n");
    std::this_thread::sleep_for(settled);
    std::thread finishing([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        editor->add("Second=2\n");
        editor.reset();
    });
    const std::unique_ptr<SettingsMirror> mirror = SettingsMirror::start({memory.path()});
    finishing.join();
    ASSERT_TRUE(mirror);
    EXPECT_EQ(asThisRunReads("Second").toInt(), 2);
}

// A file that a run has just copied its settings into was put in place whole: the next run reads it as it
// finds it, rather than wait for it to be left alone, and so takes what is there as it starts, not what
// another run writes a moment later.
TEST(SettingsMirror, ARunThatStartsJustAfterAnotherRunsCopyReadsItAsItFindsIt)
{
    const KeptFiles kept;
    const FolderInMemory memory;
    ASSERT_TRUE(memory.made.isValid());
    write(kept.own, "[General]\nWho=before\n");
    {
        const std::unique_ptr<SettingsMirror> first = SettingsMirror::start({memory.path()});
        ASSERT_TRUE(first);
        QSettings().setValue("Who", "first");
    }
    ASSERT_TRUE(bytesOf(kept.own).contains("Who=first"));
    std::thread later([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        replace(kept.own, "[General]\nWho=later\n");
    });
    const std::unique_ptr<SettingsMirror> next = SettingsMirror::start({memory.path()});
    const std::string read = asThisRunReads("Who").toString().toStdString();
    later.join();
    ASSERT_TRUE(next);
    EXPECT_EQ(read, "first");
}

// Where no folder in memory can be had, the mirror is kept on the disk: two windows that add to a recent list
// at once, as the window adds, from the list as the settings hold it, each keep what they added. Where no
// folder can be made at all, the settings stay where they are kept, and nothing is made in the folders tried.
TEST(SettingsMirror, WithoutAFolderInMemoryTwoRunsThatAddToARecentListAtOnceKeepBothEntries)
{
    const KeptFiles kept;
    const QString onDisk = QCoreApplication::applicationDirPath();
    const QStringList before = QDir(onDisk).entryList(QDir::NoDotAndDotDot | QDir::AllEntries);
    const QTemporaryDir disk;
    ASSERT_TRUE(disk.isValid());
    const QString key = "FileHandling/RecentFiles";
    write(kept.own, listed("FileHandling", "RecentFiles", {"/a", "/b"}));
    {
        const std::unique_ptr<SettingsMirror> mirror =
            SettingsMirror::start({onDisk, "/no/such/folder"}, disk.path() + "/cache");
        {
            QSettings settings;
            const QStringList list = settings.value(key).toStringList();
            // Another window's write lands between this one's reading and its writing.
            replace(kept.own, listed("FileHandling", "RecentFiles", {"/t", "/a", "/b"}));
            settings.setValue(key, QStringList{"/m"} + list);
        }
        if (mirror) {
            EXPECT_TRUE(mirror->folder().startsWith(disk.path() + "/cache/"));
            mirror->flush();
        }
    }
    EXPECT_EQ(joined(QSettings(kept.own, QSettings::IniFormat).value(key)), "/m /t /a /b");
    EXPECT_EQ(QDir(disk.path() + "/cache").entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());

    // Under a file, where no folder can be made, also for the system's administrator.
    write(disk.path() + "/file", "");
    EXPECT_EQ(SettingsMirror::start({onDisk, "/no/such/folder"}, disk.path() + "/file/cache"), nullptr);
    EXPECT_EQ(SettingsMirror::start({onDisk}, ""), nullptr);
    EXPECT_EQ(QDir(onDisk).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), before);
    EXPECT_EQ(QSettings().fileName(), kept.own);
}

} // namespace
