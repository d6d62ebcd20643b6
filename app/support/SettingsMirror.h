#pragma once

#include <QStringList>

#include <chrono>
#include <memory>

/// Keeps the run's settings in a folder in memory and copies every change to the user's settings folder on a
/// thread of its own. A setting written where it is kept syncs the file to the disk (a lock file and the file
/// itself), and the system may take seconds for that while other files are written out: the window, and the
/// toolkit's file dialog as it closes, would wait for it. In memory that costs nothing.
///
/// The copy goes key by key, as the toolkit's own writing does, so that what another run wrote to the same
/// files meanwhile stays; a recent list and the file dialog's places keep what each run added to them, and
/// the window's layout is written whole. What another run wrote to the toolkit's file while a file dialog is
/// open is taken in once it has closed, since the dialog writes all it holds as it closes. A file that
/// another program writes in place is read once it is whole. What another run writes later is taken into this
/// run's settings, as it was read where every setting was read from the settings folder, for the keys that
/// this run has left as they were; a key that it has changed keeps its value. Every change is copied within a
/// fraction of a second, and all that is left when the mirror ends, when the run ends through `exit` (as the
/// toolkit ends it when its display has gone), and at a signal that ends it (SIGTERM, SIGHUP, SIGINT), after
/// which it ends as the signal would have ended it.
///
/// The run holds its folder in memory with a lock for as long as it runs, which the system lets go of however
/// the run ends; the folders whose lock nobody holds are removed by the next run that mirrors there.
class SettingsMirror {
public:
    /// Mirrors this user's files of the application's settings, its maker's and the toolkit's, in a new
    /// folder in the first of `memoryFolders` that lies in memory, or else in `onDisk`: there the window's
    /// writes cost what they cost where the settings are kept, but what two runs add to a recent list at once
    /// stays. Call it on the thread that writes the settings, which takes in there what other runs write,
    /// before anything keeps a setting open. Null where no folder could be made, a file could not be copied
    /// or no thread could start: the settings are then written where they are kept.
    static std::unique_ptr<SettingsMirror> start(const QStringList& memoryFolders = runtimeFolders(),
                                                 const QString& onDisk = diskFolder());

    /// The folders in memory that the system offers to this user's programs.
    static QStringList runtimeFolders();

    /// This user's folder for files that may go, where the mirror is kept without a folder in memory.
    static QString diskFolder();

    /// Copies what is left, ends the thread, has the settings read and written where they are kept again,
    /// and removes the folder in memory.
    ~SettingsMirror();

    SettingsMirror(const SettingsMirror&) = delete;
    SettingsMirror& operator=(const SettingsMirror&) = delete;

    /// Returns once every change written so far is in the settings folder.
    void flush();

    /// Has the mirror that runs, if any, copy the changes written so far now rather than at its next look,
    /// and returns at once: a change that another run may make too, as of a recent list, is then in the
    /// settings folder before the other run would make it there.
    static void copySoon();

    /// For a run that is about to end where it stands, without unwinding: has the mirror that runs, if any,
    /// copy what is left, for the last time, waits for it for at most `patience`, and removes the folder in
    /// memory. The folder of a run that ended without this, as one that was killed, is removed by the next
    /// run that mirrors there.
    static void copyBeforeTheRunEnds(std::chrono::milliseconds patience);

    /// The folder in memory.
    QString folder() const;

    struct Mirror;

private:
    explicit SettingsMirror(std::unique_ptr<Mirror> mirror);

    std::unique_ptr<Mirror> mirror_;
};
