#include "support/SettingsMirror.h"

#include "support/ThreadStart.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSettings>
#include <QThread>
#include <QVariant>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <new>
#include <vector>

#include <cerrno>
#include <csignal>
#include <cstring>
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

/// A new folder only this user may enter, named after this run, or empty.
QString newPrivateFolder(const QString& parent)
{
    QByteArray pattern =
        QFile::encodeName(parent + '/' + folderPrefix + QString::number(::getpid()) + "-XXXXXX");
    return ::mkdtemp(pattern.data()) ? QFile::decodeName(pattern) : QString();
}

/// The folders of this user's runs that ended where they stood, whose last changes their mirrors had copied
/// or never would.
void removeFoldersOfEndedRuns(const QString& parent)
{
    const QDir folders(parent, QString(folderPrefix) + '*', QDir::NoSort, QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& name : folders.entryList()) {
        bool isNumber = false;
        const pid_t run = pid_t(name.mid(int(std::strlen(folderPrefix))).section('-', 0, 0).toInt(&isNumber));
        struct stat status {};
        const bool ours = ::stat(QFile::encodeName(folders.filePath(name)).constData(), &status) == 0 &&
                          status.st_uid == ::getuid();
        if (isNumber && run > 0 && ours && ::kill(run, 0) != 0 && errno == ESRCH)
            QDir(folders.filePath(name)).removeRecursively();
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

/// What tells one version of a file from the next: each write replaces the file with a new one.
struct Version {
    ino_t node = 0;
    off_t size = -1;
    timespec modified{};

    static Version of(const QString& file)
    {
        struct stat status {};
        if (::stat(QFile::encodeName(file).constData(), &status) != 0)
            return {};
        return {status.st_ino, status.st_size, status.st_mtim};
    }

    bool operator==(const Version& other) const
    {
        return node == other.node && size == other.size && modified.tv_sec == other.modified.tv_sec &&
               modified.tv_nsec == other.modified.tv_nsec;
    }
};

} // namespace

struct SettingsMirror::Mirror {
    struct File {
        QString kept;     ///< Where the user keeps it.
        QString mirrored; ///< Its copy in memory.
        Values copied;    ///< What the kept file has of this run's, as far as this run knows.
        Version seen;     ///< The version of the copy that `copied` was last compared with.
    };

    QString keptFolder;
    QString folder;
    std::vector<File> files;

    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable copiedAll;
    bool stopping = false;
    unsigned long long asked = 0;  ///< Flushes asked for.
    unsigned long long copied = 0; ///< Flushes done: every change made before the ask is copied.
    std::unique_ptr<QThread> thread;

    void run()
    {
        std::unique_lock lock(mutex);
        for (;;) {
            wake.wait_for(lock, lookEvery, [this] { return stopping || asked != copied; });
            const unsigned long long answering = asked;
            const bool last = stopping;
            lock.unlock();
            copyChanges();
            lock.lock();
            copied = answering;
            copiedAll.notify_all();
            if (last)
                return;
        }
    }

    void copyChanges()
    {
        for (File& file : files) {
            try {
                copyChanges(file);
            } catch (const std::bad_alloc&) {
                // Looked at again the next time, when there may be room.
            }
        }
    }

    /// Key by key, as the toolkit writes: another run's keys stay as they are.
    static void copyChanges(File& file)
    {
        const Version version = Version::of(file.mirrored);
        // A copy that is gone, as its folder is at the end of a run, says nothing of the keys: a file whose
        // keys were all removed is still there, empty.
        if (version == file.seen || version.node == 0)
            return;
        const Values now = valuesIn(file.mirrored);
        if (now != file.copied) {
            QSettings kept(file.kept, QSettings::IniFormat);
            for (auto key = file.copied.cbegin(); key != file.copied.cend(); ++key) {
                if (!now.contains(key.key()))
                    kept.remove(key.key());
            }
            for (auto key = now.cbegin(); key != now.cend(); ++key) {
                if (file.copied.value(key.key()) != key.value() || !file.copied.contains(key.key()))
                    kept.setValue(key.key(), key.value());
            }
            kept.sync();
            if (kept.status() != QSettings::NoError)
                return; // Tried again at the next look.
            file.copied = now;
        }
        file.seen = version;
    }

    void redirect(const QString& to) const
    {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, to);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, to);
    }

    void removeFolder() const { QDir(folder).removeRecursively(); }
};

namespace {

std::atomic<SettingsMirror::Mirror*> runningMirror{nullptr};

} // namespace

QStringList SettingsMirror::runtimeFolders()
{
    QStringList folders;
    if (const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR"); runtime.startsWith('/'))
        folders << runtime;
    folders << "/dev/shm";
    return folders;
}

std::unique_ptr<SettingsMirror> SettingsMirror::start(const QStringList& memoryFolders)
{
    auto mirror = std::make_unique<Mirror>();
    for (const QString& candidate : memoryFolders) {
        if (!liesInMemory(candidate))
            continue;
        removeFoldersOfEndedRuns(candidate);
        if (!(mirror->folder = newPrivateFolder(candidate)).isEmpty())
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
    for (const QString& name : names) {
        const QString relative = kept.relativeFilePath(name);
        Mirror::File file{name, mirror->folder + '/' + relative, {}, {}};
        const bool copiedWhole = !relative.startsWith("..") &&
                                 QDir().mkpath(QFileInfo(file.mirrored).absolutePath()) &&
                                 (!QFileInfo::exists(name) || QFile::copy(name, file.mirrored));
        if (!copiedWhole) {
            mirror->removeFolder();
            return nullptr;
        }
        file.copied = valuesIn(file.mirrored);
        file.seen = Version::of(file.mirrored);
        mirror->files.push_back(std::move(file));
    }

    mirror->redirect(mirror->folder);
    Mirror* running = mirror.get();
    mirror->thread.reset(QThread::create([running] { running->run(); }));
    mirror->thread->setStackSize(uint(threadStackBytes));
    if (!startThread(*mirror->thread)) {
        mirror->redirect(mirror->keptFolder);
        mirror->removeFolder();
        return nullptr;
    }
    return std::unique_ptr<SettingsMirror>(new SettingsMirror(std::move(mirror)));
}

SettingsMirror::SettingsMirror(std::unique_ptr<Mirror> mirror) : mirror_(std::move(mirror))
{
    runningMirror = mirror_.get();
}

SettingsMirror::~SettingsMirror()
{
    runningMirror = nullptr;
    {
        const std::scoped_lock lock(mirror_->mutex);
        mirror_->stopping = true;
    }
    mirror_->wake.notify_all();
    mirror_->thread->wait();
    mirror_->redirect(mirror_->keptFolder);
    mirror_->removeFolder();
}

void SettingsMirror::flush()
{
    std::unique_lock lock(mirror_->mutex);
    const unsigned long long ask = ++mirror_->asked;
    mirror_->wake.notify_all();
    mirror_->copiedAll.wait(lock, [&] { return mirror_->copied >= ask; });
}

void SettingsMirror::copyBeforeTheRunEnds(std::chrono::milliseconds patience)
{
    Mirror* mirror = runningMirror;
    if (!mirror || QThread::currentThread() == mirror->thread.get())
        return;
    std::unique_lock lock(mirror->mutex);
    const unsigned long long ask = ++mirror->asked;
    mirror->wake.notify_all();
    mirror->copiedAll.wait_for(lock, patience, [&] { return mirror->copied >= ask; });
    mirror->removeFolder();
}

QString SettingsMirror::folder() const
{
    return mirror_->folder;
}
