// The settings file where the user keeps them, as another program may have left it, and as another run
// writes it while this run adds to its recent lists, to its file dialog's folders and to its places, and
// moves its window: this run's mirror merges its changes into it. The input is the two files, split at the
// first NUL byte.

#include "support/Require.h"
#include "support/SettingsKeys.h"
#include "support/SettingsMirror.h"

#include <QByteArrayList>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSet>
#include <QSettings>
#include <QTemporaryDir>
#include <QVariantMap>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using fuzz::require;
using SettingsKeys::RecentList;

constexpr char mine[] = "/fuzzed/mine";
constexpr char minePlace[] = "file:///fuzzed/place";
constexpr char movedTo[] = "fuzzed";

/// A home of this process's own, where the settings are kept, and a folder in memory for the mirror.
struct Home {
    Home()
    {
        require(home.isValid() && memory.isValid(), "folders of our own can be made");
        for (const char* variable : {"HOME", "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS", "XDG_CACHE_HOME"})
            qputenv(variable, QFile::encodeName(home.path()));
        QCoreApplication::setOrganizationName("Haldor");
        QCoreApplication::setApplicationName("Orvale3");
    }

    QTemporaryDir home;
    QTemporaryDir memory{"/dev/shm/orvale-fuzz-settings-XXXXXX"};
};

/// As the file was written before the run, a while ago: a file just written in place is read once it is
/// left alone.
void writeBefore(const QString& file, const QByteArray& bytes)
{
    require(QDir().mkpath(QFileInfo(file).absolutePath()), "the settings folder can be made");
    QFile written(file);
    require(written.open(QIODevice::WriteOnly | QIODevice::Truncate) && written.write(bytes) == bytes.size(),
            "the settings can be written");
    written.close();
    const timespec aMinuteAgo[2] = {{::time(nullptr) - 60, 0}, {::time(nullptr) - 60, 0}};
    require(::utimensat(AT_FDCWD, QFile::encodeName(file).constData(), aMinuteAgo, 0) == 0,
            "the settings' time can be set");
}

/// As another run writes: a new file in the place of the old.
void replace(const QString& file, const QByteArray& bytes)
{
    writeBefore(file + ".new", bytes);
    require(::rename(QFile::encodeName(file + ".new").constData(), QFile::encodeName(file).constData()) == 0,
            "the settings can be replaced");
}

/// What this run did to a list.
struct Added {
    bool entry = false;   ///< Added its entry.
    bool written = false; ///< Wrote a list other than it read.
    bool unique = false;  ///< What it wrote holds no entry twice.
};

bool isUnique(const QStringList& entries)
{
    return QSet<QString>(entries.cbegin(), entries.cend()).size() == entries.size();
}

/// Adds to the list as the window does, which leaves a list that begins with the entry as it is, or as the
/// toolkit's file dialog, which keeps the five it read and writes them whatever it added.
Added add(QSettings& settings, const RecentList& list)
{
    const QStringList read = settings.value(list.key).toStringList();
    QStringList entries;
    Added added;
    if (list.newestFirst) {
        if (read.value(0) == mine)
            return added;
        entries = read;
        entries.removeAll(mine);
        entries = QStringList{mine} + entries.mid(0, list.length - 1);
        added.entry = true;
    } else {
        entries = read.mid(std::max<qsizetype>(read.size() - 5, 0));
        added.entry = !entries.contains(mine);
        if (added.entry)
            entries.append(mine);
    }
    settings.setValue(list.key, entries);
    added.written = entries != read;
    added.unique = isUnique(entries);
    return added;
}

/// The settings that `file` holds as it is now. Read through a name of its own each time: the toolkit keeps
/// what it read of a file, and takes a file of the same size and time for the same.
QVariantMap settingsIn(const QString& file, const QString& folder)
{
    static unsigned long long reads = 0;
    const QString copy = QString("%1/read-%2.conf").arg(folder).arg(++reads);
    require(!QFileInfo::exists(file) || QFile::copy(file, copy), "the settings can be read");
    QVariantMap values;
    {
        const QSettings settings(copy, QSettings::IniFormat);
        for (const QString& key : settings.allKeys())
            values.insert(key, settings.value(key));
    }
    QFile::remove(copy);
    return values;
}

/// Adds a place to the file dialog's, at the end, as its user may.
Added addPlace(QSettings& toolkit)
{
    QStringList places = toolkit.value(SettingsKeys::fileDialogPlaces).toStringList();
    Added added;
    added.entry = !places.contains(minePlace);
    if (added.entry)
        places.append(minePlace);
    toolkit.setValue(SettingsKeys::fileDialogPlaces, places);
    added.written = added.entry;
    added.unique = isUnique(places);
    return added;
}

void requireMerged(const QVariantMap& kept, const RecentList& list, const Added& added)
{
    const QStringList entries = kept.value(list.key).toStringList();
    require(!added.entry || entries.contains(mine), "what this run added is in the merged list");
    require(!added.written || entries.size() <= list.length, "a list written is no longer than it is kept");
    require(!added.written || !added.unique || isUnique(entries), "a merged list holds no entry twice");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const Home home;
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    const qsizetype split = input.indexOf('\0');
    const QByteArray before = split < 0 ? input : input.left(split);
    const QByteArray theirs = split < 0 ? QByteArray() : input.mid(split + 1);
    const QString own = QSettings().fileName();
    const QString toolkits = QSettings(QSettings::UserScope, "QtProject").fileName();
    writeBefore(own, before);
    writeBefore(toolkits, before);

    std::unique_ptr<SettingsMirror> mirror = SettingsMirror::start({home.memory.path()});
    require(mirror != nullptr, "settings that can be read are mirrored");
    Added addedFile;
    Added addedProject;
    Added addedFolder;
    bool moved = false;
    Added addedPlace;
    {
        QLockFile ownLock(own + ".lock");
        QLockFile toolkitsLock(toolkits + ".lock");
        require(ownLock.tryLock() && toolkitsLock.tryLock(), "the settings can be locked");
        replace(own, theirs);
        replace(toolkits, theirs);
        QSettings settings;
        addedFile = add(settings, SettingsKeys::recentFiles);
        addedProject = add(settings, SettingsKeys::recentProjects);
        moved = settings.value("UI/Geometry").toString() != movedTo;
        settings.setValue("UI/Geometry", movedTo);
        QSettings toolkit(QSettings::UserScope, "QtProject");
        addedFolder = add(toolkit, SettingsKeys::fileDialogHistory);
        addedPlace = addPlace(toolkit);
    }
    mirror.reset();

    const QVariantMap ownKept = settingsIn(own, home.home.path());
    requireMerged(ownKept, SettingsKeys::recentFiles, addedFile);
    requireMerged(ownKept, SettingsKeys::recentProjects, addedProject);
    require(!moved || ownKept.value("UI/Geometry").toString() == movedTo, "the layout is this run's");
    const QVariantMap toolkitsKept = settingsIn(toolkits, home.home.path());
    requireMerged(toolkitsKept, SettingsKeys::fileDialogHistory, addedFolder);
    const QStringList places = toolkitsKept.value(SettingsKeys::fileDialogPlaces).toStringList();
    require(!addedPlace.entry || places.contains(minePlace), "the place this run added is among the places");
    require(!addedPlace.unique || isUnique(places), "the places merged hold none twice");
    return 0;
}
