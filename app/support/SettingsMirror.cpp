#include "support/SettingsMirror.h"

#include "support/AppLog.h"
#include "support/SettingsKeys.h"
#include "support/ThreadStart.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLockFile>
#include <QMap>
#include <QObject>
#include <QSaveFile>
#include <QSet>
#include <QSettings>
#include <QStandardPaths>
#include <QThread>
#include <QVariant>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <new>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace {

/// Changes are looked for this often, and at once when someone waits for them.
constexpr std::chrono::milliseconds lookEvery{200};

/// Reading and writing a settings file needs little of a stack; the default would be taken from the address
/// space for the whole run.
constexpr std::size_t threadStackBytes = std::size_t(256) << 10;

constexpr long tmpfsMagic = 0x01021994;
constexpr long ramfsMagic = 0x858458f6;

using Values = QMap<QString, QVariant>;

bool liesInMemory(const QString& folder)
{
    struct statfs system {};
    return !folder.isEmpty() && ::statfs(QFile::encodeName(folder).constData(), &system) == 0 &&
           (long(system.f_type) == tmpfsMagic || long(system.f_type) == ramfsMagic);
}

constexpr char folderPrefix[] = "orvale-settings-";

/// Held, with a lock that the system lets go of when the run ends however it ends, by the run whose folder it
/// is; whoever removes the folder holds it first. The number in a folder's name is that of the process that
/// made it, which says little: a process of another container that shares the folder, or a new one that was
/// given the number of a run that ended, may bear it.
constexpr char ownerLockName[] = "owner.lock";

/// Holds the lock open at `lock`, or answers false where another holds it.
bool holdLock(int lock)
{
    return lock >= 0 && ::flock(lock, LOCK_EX | LOCK_NB) == 0;
}

/// A folder this run has made and holds.
struct OwnedFolder {
    QString path;
    int lock = -1;
};

/// A new folder only this user may enter, named after this run and held by it, or none.
OwnedFolder newOwnedFolder(const QString& parent)
{
    // A run that cleans the folders of ended runs may take a new one, still without its lock, for one that
    // was left; another name is then tried.
    for (int attempt = 0; attempt < 3; ++attempt) {
        QByteArray pattern =
            QFile::encodeName(parent + '/' + folderPrefix + QString::number(::getpid()) + "-XXXXXX");
        if (!::mkdtemp(pattern.data()))
            return {};
        const QByteArray lockName = pattern + '/' + ownerLockName;
        const int lock =
            ::open(lockName.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (lock < 0 && errno != EEXIST) {
            ::rmdir(pattern.constData());
            return {};
        }
        // Held, and still the lock that the folder names: a cleaning that took it first has removed both.
        struct stat held {};
        struct stat named {};
        if (holdLock(lock) && ::fstat(lock, &held) == 0 && ::lstat(lockName.constData(), &named) == 0 &&
            held.st_dev == named.st_dev && held.st_ino == named.st_ino)
            return {QFile::decodeName(pattern), lock};
        if (lock >= 0)
            ::close(lock);
    }
    return {};
}

/// Whether the process of that number has ended, in this system's numbering.
bool hasEnded(pid_t run)
{
    return run > 0 && ::kill(run, 0) != 0 && errno == ESRCH;
}

/// Holds the lock of the folder open at `folder` where the run that made it has ended, and answers its
/// descriptor; -1 where that run goes on, or may.
int lockOfEndedRun(int folder, const QString& name)
{
    int lock = ::openat(folder, ownerLockName, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (lock < 0 && errno == ENOENT) {
        // Made by a run that held no lock, or by one that is making it now: the number tells, where it was
        // given in this system. The lock is then taken here, so that its maker, should it go on after all,
        // finds it taken and makes another folder.
        bool isNumber = false;
        const pid_t run = pid_t(name.mid(int(std::strlen(folderPrefix))).section('-', 0, 0).toInt(&isNumber));
        if (!isNumber || !hasEnded(run))
            return -1;
        lock = ::openat(folder, ownerLockName, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    }
    if (holdLock(lock))
        return lock;
    if (lock >= 0)
        ::close(lock);
    return -1;
}

/// The folders of this user's runs that ended, whose last changes their mirrors had copied or never would.
void removeFoldersOfEndedRuns(const QString& parent)
{
    const QDir folders(parent, QString(folderPrefix) + '*', QDir::NoSort,
                       QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QString& name : folders.entryList()) {
        const QByteArray path = QFile::encodeName(folders.filePath(name));
        // Itself, never where a link of the same name leads: anyone may make one in a folder that all share.
        struct stat status {};
        if (::lstat(path.constData(), &status) != 0 || !S_ISDIR(status.st_mode) ||
            status.st_uid != ::getuid())
            continue;
        const int folder = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (folder < 0)
            continue;
        if (const int lock = lockOfEndedRun(folder, name); lock >= 0) {
            QDir(folders.filePath(name)).removeRecursively();
            ::close(lock);
        }
        ::close(folder);
    }
}

Values valuesIn(const QString& file)
{
    Values values;
    const QSettings settings(file, QSettings::IniFormat);
    for (const QString& key : settings.allKeys())
        values.insert(key, settings.value(key));
    return values;
}

/// What tells one version of a file from the next: each write of a run's replaces the file with a new one.
struct Version {
    ino_t node = 0;
    off_t size = -1;
    timespec modified{};
    timespec changed{}; ///< Of its entry: a file moved in after its last write has it later.

    static Version of(const QString& file)
    {
        struct stat status {};
        if (::stat(QFile::encodeName(file).constData(), &status) != 0)
            return {};
        return {status.st_ino, status.st_size, status.st_mtim, status.st_ctim};
    }

    bool operator==(const Version& other) const
    {
        return node == other.node && size == other.size && modified.tv_sec == other.modified.tv_sec &&
               modified.tv_nsec == other.modified.tv_nsec;
    }
};

/// A change of one key: its new value, or none where it is removed.
struct Change {
    QString key;
    bool present = false;
    QVariant value;

    bool isIn(const Values& values) const
    {
        return values.contains(key) == present && (!present || values.value(key) == value);
    }
};

/// How many entries at the head of `list` came since `before`: the rest is in the order of `before`.
qsizetype addedAtHead(const QStringList& list, const QStringList& before)
{
    qsizetype head = list.size();
    qsizetype at = before.size();
    while (head > 0 && at > 0) {
        const qsizetype found = before.lastIndexOf(list[head - 1], at - 1);
        if (found < 0)
            break;
        at = found;
        --head;
    }
    return head;
}

/// What one run made of the list `before` and what another made of it meanwhile, newest first: what this run
/// added comes first, since it is copied after the other's, then what the other has but for what this run
/// took off and the other did not add again.
QStringList mergedNewestFirst(QStringList before, QStringList mine, QStringList theirs, int length)
{
    // A list far longer than it is kept, as a settings file edited by hand may hold, is taken as far as it
    // could matter, and no further: the comparisons take the square of the lengths.
    const qsizetype read = qsizetype(length) * 4;
    for (QStringList* list : {&before, &mine, &theirs})
        *list = list->mid(0, read);
    QStringList merged = mine.mid(0, addedAtHead(mine, before));
    const QStringList theyAdded = theirs.mid(0, addedAtHead(theirs, before));
    for (const QString& entry : theirs) {
        const bool takenOffHere =
            before.contains(entry) && !mine.contains(entry) && !theyAdded.contains(entry);
        if (!takenOffHere && !merged.contains(entry))
            merged.append(entry);
    }
    return merged.mid(0, length);
}

QStringList reversed(QStringList list)
{
    std::reverse(list.begin(), list.end());
    return list;
}

QStringList merged(const SettingsKeys::RecentList& list, const QStringList& before, const QStringList& mine,
                   const QStringList& theirs)
{
    if (list.newestFirst)
        return mergedNewestFirst(before, mine, theirs, list.length);
    return reversed(mergedNewestFirst(reversed(before), reversed(mine), reversed(theirs), list.length));
}

/// The file dialog's places as one run changed them from `before` and another meanwhile, in the order of the
/// first: what either added is there, and what either took off is not. The places are as many as the user
/// made, and kept no longer than a settings file edited by hand may make them.
QStringList mergedPlaces(const QStringList& before, const QStringList& mine, const QStringList& theirs)
{
    constexpr qsizetype atMost = 1000;
    const QSet<QString> had(before.cbegin(), before.cbegin() + std::min(before.size(), atMost));
    const QSet<QString> theyHave(theirs.cbegin(), theirs.cbegin() + std::min(theirs.size(), atMost));
    QStringList merged;
    QSet<QString> taken;
    const auto take = [&](const QString& place) {
        if (merged.size() < atMost && !taken.contains(place)) {
            taken.insert(place);
            merged.append(place);
        }
    };
    for (const QString& place : mine) {
        if (!had.contains(place) || theyHave.contains(place))
            take(place);
    }
    for (const QString& place : theirs.mid(0, atMost)) {
        if (!had.contains(place))
            take(place);
    }
    return merged;
}

bool aFileDialogIsOpen()
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    return std::any_of(windows.cbegin(), windows.cend(), [](const QWidget* window) {
        return window->isVisible() && qobject_cast<const QFileDialog*>(window);
    });
}

bool isInLayout(const QString& key)
{
    return key == QLatin1String(SettingsKeys::layoutVersion) || key.startsWith(SettingsKeys::layoutGroup);
}

/// A file that another program writes in place is half written until it ends: it is read once it has been
/// left alone for this long.
constexpr std::chrono::milliseconds settlesIn{500};

bool isLater(const timespec& one, const timespec& other)
{
    return one.tv_sec != other.tv_sec ? one.tv_sec > other.tv_sec : one.tv_nsec > other.tv_nsec;
}

std::chrono::nanoseconds realTimeOf(const timespec& time)
{
    return std::chrono::seconds(time.tv_sec) + std::chrono::nanoseconds(time.tv_nsec);
}

/// The modified time of a file to the millisecond, as the toolkit tells one version of a settings file from
/// the next, beside its size.
std::chrono::milliseconds millisecondOf(const timespec& time)
{
    return std::chrono::seconds(time.tv_sec) + std::chrono::milliseconds(time.tv_nsec / 1'000'000);
}

/// As far ahead of the clock as the version that a copy replaces may be dated and still be waited for: a
/// finer clock than the one the copy is dated by runs up to a tick ahead of it.
constexpr std::chrono::milliseconds replacedAheadAtMost{50};

/// As long as a copy waits to be dated after the version that it replaces.
constexpr std::chrono::milliseconds datingPatience{100};

/// Has the new file open at `written`, once all of it is written, say so to a reader: it is modified a
/// moment before it is moved in, and a file that the system then tells was changed after its last write was
/// put in place whole. Written in place, a file's entry changes with its last write, at the same tick of
/// the system's clock, as a file that is moved in at once would without this. Where the system refuses, the
/// reader waits for the file to be left alone, as for any other.
///
/// That moment is taken from the clock that dates the entry's change, which runs up to a tick behind the
/// time at which the file `replaced` was modified: dated in that file's millisecond, a copy of the same
/// size would pass, for a program that holds that file's settings, as the file it holds, which it then
/// writes again over this run's change. The copy waits for its clock to pass that millisecond first.
void markMovedInWhole(int written, const timespec& replaced)
{
    const auto until = std::chrono::steady_clock::now() + datingPatience;
    timespec before{};
    for (;;) {
        timespec now{};
        if (::clock_gettime(CLOCK_REALTIME_COARSE, &now) != 0)
            return;
        before =
            now.tv_nsec > 0 ? timespec{now.tv_sec, now.tv_nsec - 1} : timespec{now.tv_sec - 1, 999'999'999};
        if (millisecondOf(before) > millisecondOf(replaced) ||
            millisecondOf(replaced) - millisecondOf(before) > replacedAheadAtMost)
            break;
        // Left as the system dates it, rather than marked in the same millisecond.
        if (std::chrono::steady_clock::now() >= until)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const timespec times[2] = {{0, UTIME_OMIT}, before};
    ::futimens(written, times);
}

/// Whether some program has `file` open for writing, as the system tells by refusing a read lease on it,
/// which it grants only on a file that nobody has open for writing. False where it cannot tell: a file of
/// another user's, a system that keeps no leases, a program on another machine. Nothing tells whether a
/// program that has closed the file is done with it, or whether one that has it open is still writing.
bool isOpenForWriting(const QString& file)
{
    const int reading = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (reading < 0)
        return false;
    // Held for no longer than the next line: where a program opens the file for writing meanwhile, the
    // system tells the holder by a signal, this one, which ends no run, rather than the one that would.
    ::fcntl(reading, F_SETSIG, SIGURG);
    const bool refused = ::fcntl(reading, F_SETLEASE, F_RDLCK) != 0 && errno == EAGAIN;
    if (!refused)
        ::fcntl(reading, F_SETLEASE, F_UNLCK);
    ::close(reading);
    return refused;
}

/// The settings as another program left them: a run writes a new file and puts it in the place of the old,
/// but an editor may write the same file in place, and what is read while it writes is half of it.
class WholeReading {
public:
    enum class Outcome {
        Whole,        ///< Or none there.
        BeingWritten, ///< In place, moments ago: read again later.
        Failed,       ///< It could not be read.
    };

    /// Reads `file` into `bytes`, which are empty where there is none.
    Outcome read(const QString& file, QByteArray& bytes)
    {
        const Version before = Version::of(file);
        bytes.clear();
        if (before.node == 0) {
            whole_ = before;
            return Outcome::Whole;
        }
        QFile reading(file);
        if (!reading.open(QIODevice::ReadOnly))
            return Outcome::Failed;
        bytes = reading.readAll();
        if (reading.error() != QFile::NoError)
            return Outcome::Failed;
        if (!(Version::of(file) == before) || !isWhole(file, before))
            return Outcome::BeingWritten;
        whole_ = before;
        return Outcome::Whole;
    }

    /// Reads `file` until it is whole, for at most `patience`, and then as it stands. False where it could
    /// not be read.
    bool readAwaitingWhole(const QString& file, std::chrono::milliseconds patience, QByteArray& bytes)
    {
        const auto until = std::chrono::steady_clock::now() + patience;
        for (;;) {
            const Outcome outcome = read(file, bytes);
            if (outcome != Outcome::BeingWritten)
                return outcome == Outcome::Whole;
            if (std::chrono::steady_clock::now() >= until)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        appLog() << "The settings file " << file << " was still being written in place after "
                 << patience.count() << " ms, and is read as it stands";
        whole_ = Version::of(file);
        return true;
    }

    /// A version that the next reading takes as whole, as this run's own writing.
    void written(const Version& version) { whole_ = version; }

private:
    bool isWhole(const QString& file, const Version& version)
    {
        // Written as a new file and moved in, as every run writes its settings, or moved after its last
        // write; or else left alone long enough, by its time or, should that be ahead, by this run's.
        if (version == whole_ || (whole_.node != 0 && version.node != whole_.node) ||
            isLater(version.changed, version.modified)) {
            pending_ = {};
            return true;
        }
        const auto now = std::chrono::steady_clock::now();
        if (!(version == pending_)) {
            if (pending_.node == 0)
                appLog() << "The settings file " << file
                         << " is being written in place; it is read once it is left alone, and this run's "
                            "settings stay as they are meanwhile";
            pending_ = version;
            pendingSince_ = now;
        }
        // However long it has been left alone, a program that has it open for writing may not be done.
        if (isOpenForWriting(file))
            return false;
        timespec realNow{};
        ::clock_gettime(CLOCK_REALTIME, &realNow);
        if (realTimeOf(realNow) - realTimeOf(version.modified) < settlesIn && now - pendingSince_ < settlesIn)
            return false;
        pending_ = {};
        return true;
    }

    Version whole_;   ///< The version last read whole.
    Version pending_; ///< A version that may be half written, and since when it has stayed.
    std::chrono::steady_clock::time_point pendingSince_;
};

/// What is left is copied as the run ends at one of these, and the run then ends as the signal would have
/// ended it: logging out, the terminal closing, an interrupt.
constexpr int endingSignals[] = {SIGTERM, SIGHUP, SIGINT};

/// As long as a run that ends waits for the mirror, as the window would have waited for the disk.
constexpr std::chrono::milliseconds patienceAtTheEnd{2000};

/// The signal that the run ends at, for the mirror's thread to see; 0 while it goes on.
std::atomic<int> signalled{0};
/// Set by the mirror's thread once it has made its last copy, for the run's end: at a signal, it has removed
/// its folder too.
std::atomic<bool> copiedForTheSignal{false};
/// The process whose mirror runs: a child that the run made as a copy of itself has none.
std::atomic<pid_t> mirrorsProcess{0};

} // namespace

struct SettingsMirror::Mirror {
    struct File {
        QString kept;     ///< Where the user keeps it.
        QString mirrored; ///< Its copy in memory.
        Values copied;    ///< What the kept file has of this run's, as far as this run knows.
        Version seen;     ///< The version of the copy that `copied` was last compared with.
        Version theirs;   ///< The version of the kept file that was last read for what other runs wrote.
        std::vector<Change> offered; ///< What other runs wrote, as offered to the window's thread.
        bool takingIn = false;       ///< Under `mutex`: while the window's thread has not yet taken it in.
        bool offerAgain = false;     ///< Under `mutex`: the window's thread could take nothing in yet.
        WholeReading reading;        ///< Of the kept file.
        std::vector<SettingsKeys::RecentList> lists; ///< Merged with what other runs added.
        bool holdsLayout = false;                    ///< The window's, written whole.
        bool holdsFileDialogs = false;               ///< The toolkit's, with the file dialog's places.
    };

    QString keptFolder;
    QString folder;
    int ownerLock = -1;
    std::vector<File> files;
    /// On the thread that started the mirror, where the settings are written: what another run wrote is
    /// taken in there, between two of its writes, never over one. Null where no event loop would run it.
    std::unique_ptr<QObject> window;
    std::vector<int> caught;

    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable copiedAll;
    bool stopping = false;
    bool soon = false;             ///< A change to be copied at once.
    unsigned long long asked = 0;  ///< Flushes asked for.
    unsigned long long copied = 0; ///< Flushes done: every change made before the ask is copied.
    std::unique_ptr<QThread> thread;
    /// On the mirror's thread.
    bool lastCopy = false;
    std::atomic<unsigned long long> scratches = 0;

    void run()
    {
        std::unique_lock lock(mutex);
        for (;;) {
            wake.wait_for(lock, lookEvery, [this] { return stopping || soon || asked != copied; });
            soon = false;
            const unsigned long long answering = asked;
            const bool ending = signalled != 0;
            const bool last = stopping || ending;
            lock.unlock();
            lastCopy = last;
            copyChanges(!last);
            if (ending)
                removeFolder();
            // Nothing is copied after the last copy: a signal that comes now ends the run at once.
            if (last)
                copiedForTheSignal = true;
            lock.lock();
            copied = answering;
            copiedAll.notify_all();
            if (last)
                return;
        }
    }

    void copyChanges(bool takingIn)
    {
        for (File& file : files) {
            try {
                look(file, takingIn && window);
            } catch (const std::bad_alloc&) {
                // Looked at again the next time, when there may be room.
            }
        }
    }

    bool isTakingIn(const File& file)
    {
        const std::scoped_lock lock(mutex);
        return file.takingIn;
    }

    bool takeOfferAgain(File& file)
    {
        const std::scoped_lock lock(mutex);
        return std::exchange(file.offerAgain, false);
    }

    void look(File& file, bool takingIn)
    {
        // Before the copy is looked at: what the window's thread took in is in the copy by then.
        const bool offerAnswered = takingIn && !isTakingIn(file);
        const bool offerAgain = offerAnswered && takeOfferAgain(file);
        const Version version = Version::of(file.mirrored);
        // A copy that is gone, as its folder is at the end of a run, says nothing of the keys: a file whose
        // keys were all removed is still there, empty.
        if (version.node == 0)
            return;
        if (offerAnswered && version == file.seen)
            file.offered.clear(); // Nothing of it was taken in.
        const bool theyWrote = offerAnswered && (offerAgain || !(Version::of(file.kept) == file.theirs));
        if (version == file.seen && !theyWrote)
            return;
        if (!(version == file.seen)) {
            const std::optional<Values> now = valuesReadAfresh(file.mirrored);
            if (!now || !copyOwnChanges(file, *now))
                return; // Tried again at the next look.
            file.seen = version;
        }
        if (offerAnswered)
            file.offered.clear();
        if (theyWrote)
            offerTheirChanges(file);
    }

    /// A file of this run's folder for settings that are read or written on the way, on either thread.
    QString scratchFile() { return folder + QString("/passing-%1.conf").arg(++scratches); }

    /// The values of the settings file `file` as it holds them, read through a name of its own: the toolkit
    /// keeps what it read or wrote of a file while it is open and for a while after, a list of one entry as
    /// a list where it was written, and as the entry's text once read again. Compared in one form, a value
    /// that is as it was is no change of this run's. None where the file could not be read.
    std::optional<Values> valuesReadAfresh(const QString& file)
    {
        QFile reading(file);
        QByteArray bytes;
        if (reading.exists()) {
            if (!reading.open(QIODevice::ReadOnly))
                return std::nullopt;
            bytes = reading.readAll();
            if (reading.error() != QFile::NoError)
                return std::nullopt;
        }
        const QString scratch = scratchFile();
        QFile passing(scratch);
        std::optional<Values> values;
        if (bytes.isEmpty() || (passing.open(QIODevice::WriteOnly) && passing.write(bytes) == bytes.size())) {
            passing.close();
            // As the toolkit reads it, also where it finds fault with it.
            values = valuesIn(scratch);
        }
        removeScratch(scratch);
        return values;
    }

    static void removeScratch(const QString& scratch)
    {
        QFile::remove(scratch);
        QFile::remove(scratch + ".lock");
    }

    /// Key by key, as the toolkit writes: another run's keys stay as they are. But a recent list keeps what
    /// both added, and the layout is this run's whole. The kept file is read and replaced under the lock that
    /// every run takes to write it, so that what another run wrote just before is what is merged with.
    bool copyOwnChanges(File& file, const Values& now)
    {
        if (now == file.copied)
            return true;
        if (!QDir().mkpath(QFileInfo(file.kept).absolutePath()))
            return false;
        QLockFile lock(file.kept + ".lock");
        if (!lock.lock())
            return false;
        QByteArray kept;
        const WholeReading::Outcome outcome = file.reading.read(file.kept, kept);
        // A file that another program writes in place is copied into once whole; as the run ends, after a
        // while, as it stands.
        const bool read = outcome == WholeReading::Outcome::Whole ||
                          (outcome == WholeReading::Outcome::BeingWritten && lastCopy &&
                           file.reading.readAwaitingWhole(file.kept, settlesIn + lookEvery, kept));
        if (!read)
            return false; // Tried again at the next look.
        const QString scratch = scratchFile();
        const bool copied = copyOwnChangesInto(scratch, kept, file, now);
        removeScratch(scratch);
        return copied;
    }

    static bool copyOwnChangesInto(const QString& scratch, const QByteArray& kept, File& file,
                                   const Values& now)
    {
        if (!kept.isEmpty()) {
            QFile passing(scratch);
            if (!passing.open(QIODevice::WriteOnly) || passing.write(kept) != kept.size())
                return false;
        }
        {
            QSettings settings(scratch, QSettings::IniFormat);
            applyOwnChanges(settings, file, now);
            settings.sync();
            // A file that the toolkit finds fault with it writes all the same, with what it read of it.
            if (settings.status() == QSettings::AccessError)
                return false;
        }
        QFile passing(scratch);
        const QByteArray written = passing.open(QIODevice::ReadOnly) ? passing.readAll() : QByteArray();
        // Under the lock: the version that is replaced stays until the copy is moved in.
        const Version replaced = Version::of(file.kept);
        QSaveFile replacing(file.kept);
        if (!replacing.open(QIODevice::WriteOnly) || replacing.write(written) != written.size() ||
            !replacing.flush())
            return false;
        markMovedInWhole(replacing.handle(), replaced.modified);
        if (!replacing.commit())
            return false;
        file.reading.written(Version::of(file.kept));
        file.copied = now;
        return true;
    }

    static void applyOwnChanges(QSettings& kept, const File& file, const Values& now)
    {
        // What the window's thread took in of another run's is in the kept file already.
        const auto takenIn = [&file](const QString& key, bool present, const QVariant& value) {
            return std::any_of(file.offered.cbegin(), file.offered.cend(), [&](const Change& change) {
                return change.key == key && change.present == present && (!present || change.value == value);
            });
        };
        const auto changedHere = [&](const QString& key) {
            const bool present = now.contains(key);
            const bool changed =
                present != file.copied.contains(key) || (present && file.copied.value(key) != now.value(key));
            return changed && !takenIn(key, present, now.value(key));
        };
        bool layoutChanged = false;
        if (file.holdsLayout) {
            for (const Values* values : {&file.copied, &now}) {
                for (auto key = values->cbegin(); key != values->cend() && !layoutChanged; ++key)
                    layoutChanged = isInLayout(key.key()) && changedHere(key.key());
            }
        }
        const auto isWritten = [&](const QString& key) {
            return changedHere(key) || (layoutChanged && isInLayout(key));
        };
        if (layoutChanged) {
            for (const QString& key : kept.allKeys()) {
                if (isInLayout(key) && !now.contains(key))
                    kept.remove(key);
            }
        }
        for (auto key = file.copied.cbegin(); key != file.copied.cend(); ++key) {
            if (!now.contains(key.key()) && isWritten(key.key()))
                kept.remove(key.key());
        }
        for (auto key = now.cbegin(); key != now.cend(); ++key) {
            if (!isWritten(key.key()))
                continue;
            const auto list = std::find_if(file.lists.cbegin(), file.lists.cend(), [&](const auto& each) {
                return key.key() == QLatin1String(each.key);
            });
            const QStringList before = file.copied.value(key.key()).toStringList();
            const QStringList theirs = kept.value(key.key()).toStringList();
            const bool arePlaces =
                file.holdsFileDialogs && key.key() == QLatin1String(SettingsKeys::fileDialogPlaces);
            if (list != file.lists.cend() && theirs != before)
                kept.setValue(key.key(), merged(*list, before, key.value().toStringList(), theirs));
            else if (arePlaces && theirs != before)
                kept.setValue(key.key(), mergedPlaces(before, key.value().toStringList(), theirs));
            else
                kept.setValue(key.key(), key.value());
        }
    }

    /// The values that `bytes` of a settings file hold, or none where they could not be read.
    std::optional<Values> valuesOf(const QByteArray& bytes)
    {
        const QString scratch = scratchFile();
        std::optional<Values> values;
        QFile passing(scratch);
        if (bytes.isEmpty() || (passing.open(QIODevice::WriteOnly) && passing.write(bytes) == bytes.size())) {
            passing.close();
            const QSettings settings(scratch, QSettings::IniFormat);
            if (settings.status() == QSettings::NoError) {
                values.emplace();
                for (const QString& key : settings.allKeys())
                    values->insert(key, settings.value(key));
            }
        }
        removeScratch(scratch);
        return values;
    }

    /// `values` as a settings file gives them back once they are written there: a list of one entry as that
    /// entry, an empty list as no value, a number as its text. None where they could not be written.
    std::optional<Values> asReadBack(const Values& values)
    {
        const QString scratch = scratchFile();
        bool written = false;
        {
            QSettings settings(scratch, QSettings::IniFormat);
            for (auto key = values.cbegin(); key != values.cend(); ++key)
                settings.setValue(key.key(), key.value());
            settings.sync();
            written = settings.status() == QSettings::NoError;
        }
        QByteArray bytes;
        if (written && !values.isEmpty()) {
            QFile passing(scratch);
            written = passing.open(QIODevice::ReadOnly);
            if (written)
                bytes = passing.readAll();
            written = written && passing.error() == QFile::NoError;
        }
        removeScratch(scratch);
        return written ? valuesOf(bytes) : std::nullopt;
    }

    /// Has the window's thread take in the keys that another run changed in the kept file, where this run
    /// has them as they were: every change of this run's is copied by now, so what differs is another's.
    void offerTheirChanges(File& file)
    {
        const Version version = Version::of(file.kept);
        QByteArray bytes;
        const WholeReading::Outcome outcome = file.reading.read(file.kept, bytes);
        if (outcome == WholeReading::Outcome::BeingWritten)
            return; // Read again at the next look, as what this run holds stays meanwhile.
        const std::optional<Values> read =
            version.node == 0 || outcome == WholeReading::Outcome::Failed ? std::nullopt : valuesOf(bytes);
        if (!read) {
            file.theirs = version;
            return; // A file that is gone or cannot be read says nothing of the keys.
        }
        const Values& theirs = *read;
        // This run holds its values in the form in which it wrote them, and the file gives them back in
        // another: compared as they were, a value of its own, read back, would pass for another run's change.
        const std::optional<Values> ours = asReadBack(file.copied);
        if (!ours)
            return; // Read again at the next look.
        std::vector<Change> expected;
        std::vector<Change> offered;
        for (auto key = file.copied.cbegin(); key != file.copied.cend(); ++key) {
            if (!theirs.contains(key.key())) {
                expected.push_back({key.key(), true, key.value()});
                offered.push_back({key.key(), false, {}});
            }
        }
        for (auto key = theirs.cbegin(); key != theirs.cend(); ++key) {
            const bool had = file.copied.contains(key.key());
            if (!had || ours->value(key.key()) != key.value()) {
                expected.push_back({key.key(), had, file.copied.value(key.key())});
                offered.push_back({key.key(), true, key.value()});
            }
        }
        file.theirs = version;
        if (offered.empty())
            return;
        file.offered = offered;
        setTakingIn(file, true);
        try {
            QMetaObject::invokeMethod(
                window.get(),
                [this, &file, expected = std::move(expected), offered = std::move(offered)] {
                    takeIn(file, expected, offered);
                },
                Qt::QueuedConnection);
        } catch (const std::bad_alloc&) {
            // Offered again at the next look, when there may be room.
            setTakingIn(file, false);
            file.offered.clear();
            file.theirs = {};
            throw;
        }
    }

    void setTakingIn(File& file, bool taking)
    {
        const std::scoped_lock lock(mutex);
        file.takingIn = taking;
    }

    /// On the window's thread: a key that this run changed meanwhile keeps this run's value, and a layout
    /// that it changed keeps all of it.
    void takeIn(File& file, const std::vector<Change>& expected, const std::vector<Change>& offered)
    {
        // An open file dialog writes all it holds as it closes, as it read it when it opened and as its user
        // changed it: what another run wrote meanwhile is offered again once it has closed, so that what the
        // dialog left as it was is no change of this run's.
        if (file.holdsFileDialogs && aFileDialogIsOpen()) {
            const std::scoped_lock lock(mutex);
            file.offerAgain = true;
            file.takingIn = false;
            return;
        }
        try {
            QSettings settings(file.mirrored, QSettings::IniFormat);
            settings.sync();
            const std::optional<Values> held = valuesReadAfresh(file.mirrored);
            bool layoutChanged = false;
            for (std::size_t change = 0; held && change < offered.size() && file.holdsLayout; ++change)
                layoutChanged |= isInLayout(offered[change].key) && !expected[change].isIn(*held);
            for (std::size_t change = 0; held && change < offered.size(); ++change) {
                if (!expected[change].isIn(*held) || (layoutChanged && isInLayout(offered[change].key)))
                    continue;
                if (offered[change].present)
                    settings.setValue(offered[change].key, offered[change].value);
                else
                    settings.remove(offered[change].key);
            }
        } catch (const std::bad_alloc&) {
            // Nothing more is taken in, as where this run had changed it.
        }
        setTakingIn(file, false);
    }

    void redirect(const QString& to) const
    {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, to);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, to);
    }

    /// As the run ends, also where there is no room left to look through the folder: one that stays is
    /// removed by the next run that mirrors there.
    void removeFolder() const
    {
        try {
            QDir(folder).removeRecursively();
        } catch (const std::bad_alloc&) {
        }
    }

    /// Gives up the folder, which the next run to clean may then remove.
    void releaseFolder()
    {
        removeFolder();
        if (ownerLock >= 0)
            ::close(ownerLock);
        ownerLock = -1;
    }
};

namespace {

std::atomic<SettingsMirror::Mirror*> runningMirror{nullptr};

/// As long as a run that starts waits for a settings file that another program writes in place.
constexpr std::chrono::milliseconds patienceAtTheStart{2000};

/// Copies the kept file of `file` to its place in memory, once whole.
bool copyWhole(SettingsMirror::Mirror::File& file)
{
    file.theirs = Version::of(file.kept);
    QByteArray bytes;
    if (!file.reading.readAwaitingWhole(file.kept, patienceAtTheStart, bytes))
        return false;
    QFile copy(file.mirrored);
    return copy.open(QIODevice::WriteOnly) && copy.write(bytes) == bytes.size();
}

std::chrono::nanoseconds monotonicNow()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

/// At a signal that would end the run: only what is safe where a signal may land. The mirror's thread,
/// which never takes these signals, copies what is left; the run then ends as it would have.
void copyThenEnd(int number)
{
    const int error = errno;
    if (runningMirror != nullptr && mirrorsProcess == ::getpid()) {
        int none = 0;
        signalled.compare_exchange_strong(none, number);
        const std::chrono::nanoseconds until = monotonicNow() + patienceAtTheEnd;
        while (!copiedForTheSignal && monotonicNow() < until) {
            const timespec pause{0, 10'000'000};
            ::nanosleep(&pause, nullptr);
        }
    }
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    ::sigaction(number, &standard, nullptr);
    // Held until this returns, and then taken as it comes.
    ::raise(number);
    errno = error;
}

/// Where the run ends through `exit`, as the toolkit ends it when its display has gone.
void copyAtExit()
{
    SettingsMirror::copyBeforeTheRunEnds(patienceAtTheEnd);
}

/// Catches the signals that would end the run where nothing else handles or ignores them: a run started to
/// ignore the end of its terminal goes on ignoring it. Answers those that it caught.
std::vector<int> catchEndingSignals()
{
    std::vector<int> caught;
    for (const int number : endingSignals) {
        struct sigaction present {};
        if (::sigaction(number, nullptr, &present) != 0 || (present.sa_flags & SA_SIGINFO) ||
            present.sa_handler != SIG_DFL)
            continue;
        struct sigaction copying {};
        copying.sa_handler = copyThenEnd;
        sigemptyset(&copying.sa_mask);
        for (const int other : endingSignals)
            sigaddset(&copying.sa_mask, other);
        if (::sigaction(number, &copying, nullptr) == 0)
            caught.push_back(number);
    }
    return caught;
}

void letGoOf(const std::vector<int>& caught)
{
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    for (const int number : caught)
        ::sigaction(number, &standard, nullptr);
}

/// Starts the mirror's thread, which never takes the signals that end the run: a signal that it took would
/// wait for its own copy.
bool startWithoutEndingSignals(QThread& thread)
{
    sigset_t ending;
    sigset_t before;
    sigemptyset(&ending);
    for (const int number : endingSignals)
        sigaddset(&ending, number);
    ::pthread_sigmask(SIG_BLOCK, &ending, &before);
    const bool started = startThread(thread);
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return started;
}

} // namespace

QStringList SettingsMirror::runtimeFolders()
{
    QStringList folders;
    if (const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR"); runtime.startsWith('/'))
        folders << runtime;
    folders << "/dev/shm";
    return folders;
}

QString SettingsMirror::diskFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
}

std::unique_ptr<SettingsMirror> SettingsMirror::start(const QStringList& memoryFolders, const QString& onDisk)
{
    auto mirror = std::make_unique<Mirror>();
    QStringList candidates;
    for (const QString& candidate : memoryFolders) {
        if (liesInMemory(candidate))
            candidates << candidate;
    }
    // Costs the window what a setting written where it is kept costs, but for the wait for another run's
    // write, and keeps what two runs add to a list at once.
    if (candidates.isEmpty() && onDisk.startsWith('/') && QDir().mkpath(onDisk))
        candidates << onDisk;
    for (const QString& candidate : candidates) {
        removeFoldersOfEndedRuns(candidate);
        const OwnedFolder made = newOwnedFolder(candidate);
        mirror->folder = made.path;
        mirror->ownerLock = made.lock;
        if (!mirror->folder.isEmpty())
            break;
    }
    if (mirror->folder.isEmpty())
        return nullptr;

    const QString toolkits = QSettings(QSettings::UserScope, "QtProject").fileName();
    mirror->keptFolder = QFileInfo(toolkits).absolutePath();
    const QDir kept(mirror->keptFolder);
    QStringList names{QSettings().fileName(), toolkits};
    if (!QCoreApplication::organizationName().isEmpty())
        names << QSettings(QSettings::UserScope, QCoreApplication::organizationName()).fileName();
    names.removeDuplicates();
    const QString own = QSettings().fileName();
    for (const QString& name : names) {
        const QString relative = kept.relativeFilePath(name);
        Mirror::File file;
        file.kept = name;
        file.mirrored = mirror->folder + '/' + relative;
        file.theirs = Version::of(name);
        if (name == own) {
            file.lists = {SettingsKeys::recentFiles, SettingsKeys::recentProjects};
            file.holdsLayout = true;
        } else if (name == toolkits) {
            file.lists = {SettingsKeys::fileDialogHistory};
            file.holdsFileDialogs = true;
        }
        const bool copiedWhole = !relative.startsWith("..") &&
                                 QDir().mkpath(QFileInfo(file.mirrored).absolutePath()) &&
                                 (!QFileInfo::exists(name) || copyWhole(file));
        const std::optional<Values> copied =
            copiedWhole ? mirror->valuesReadAfresh(file.mirrored) : std::nullopt;
        if (!copied) {
            mirror->releaseFolder();
            return nullptr;
        }
        file.copied = *copied;
        file.seen = Version::of(file.mirrored);
        mirror->files.push_back(std::move(file));
    }
    if (QCoreApplication::instance())
        mirror->window = std::make_unique<QObject>();

    mirror->redirect(mirror->folder);
    Mirror* running = mirror.get();
    mirror->thread.reset(QThread::create([running] { running->run(); }));
    mirror->thread->setStackSize(uint(threadStackBytes));
    signalled = 0;
    copiedForTheSignal = false;
    mirrorsProcess = ::getpid();
    // The mirror needs no event loop, and the toolkit's dispatcher would open a file on the new thread, after
    // `startThread` has seen that one may be opened.
    giveInertEventDispatcher(*mirror->thread);
    if (!startWithoutEndingSignals(*mirror->thread)) {
        dropUnusedEventDispatcher(*mirror->thread);
        mirror->redirect(mirror->keptFolder);
        mirror->releaseFolder();
        return nullptr;
    }
    static const bool copiesAtExit = std::atexit(copyAtExit) == 0;
    (void)copiesAtExit;
    return std::unique_ptr<SettingsMirror>(new SettingsMirror(std::move(mirror)));
}

SettingsMirror::SettingsMirror(std::unique_ptr<Mirror> mirror) : mirror_(std::move(mirror))
{
    runningMirror = mirror_.get();
    mirror_->caught = catchEndingSignals();
}

SettingsMirror::~SettingsMirror()
{
    {
        const std::scoped_lock lock(mirror_->mutex);
        mirror_->stopping = true;
    }
    mirror_->wake.notify_all();
    // A signal that ends the run meanwhile waits for this last copy, as at any other time.
    mirror_->thread->wait();
    runningMirror = nullptr;
    letGoOf(mirror_->caught);
    mirror_->window.reset();
    mirror_->redirect(mirror_->keptFolder);
    mirror_->releaseFolder();
}

void SettingsMirror::flush()
{
    std::unique_lock lock(mirror_->mutex);
    const unsigned long long ask = ++mirror_->asked;
    mirror_->wake.notify_all();
    mirror_->copiedAll.wait(lock, [&] { return mirror_->copied >= ask; });
}

void SettingsMirror::copySoon()
{
    Mirror* mirror = runningMirror;
    if (!mirror || mirrorsProcess != ::getpid())
        return;
    {
        const std::scoped_lock lock(mirror->mutex);
        mirror->soon = true;
    }
    mirror->wake.notify_all();
}

void SettingsMirror::copyBeforeTheRunEnds(std::chrono::milliseconds patience)
{
    Mirror* mirror = runningMirror;
    if (!mirror || mirrorsProcess != ::getpid() || QThread::currentThread() == mirror->thread.get())
        return;
    std::unique_lock lock(mirror->mutex);
    const unsigned long long ask = ++mirror->asked;
    // Its last copy: nothing of the run may be there for another.
    mirror->stopping = true;
    mirror->wake.notify_all();
    mirror->copiedAll.wait_for(lock, patience, [&] { return mirror->copied >= ask; });
    mirror->removeFolder();
}

QString SettingsMirror::folder() const
{
    return mirror_->folder;
}
