#pragma once

#include "image/NamedImage.h"
#include "image/OvSourceImage.h"
#include "support/FileStamp.h"

#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QStringList>

#include <memory>
#include <optional>

class CheckedFile;
class QFile;
class QIODevice;
class ScreenGrab;

/// The File menu: opens pictures and projects into the document, saves cut-outs and projects, and keeps the
/// recent lists and the marks of unsaved work. It reaches the window through `FileHost`.
///
/// While the engine is still opening a session, while a save waits for the engine and while a file is
/// written (`FileWrite`), whatever would replace or close the document is refused, and so is another save.
class FileHandler : public QObject {
    Q_OBJECT

public:
    enum LoseWorkCheck { CheckLoseWork = 0, SkipLoseWorkCheck = 1 };

    FileHandler();
    ~FileHandler() override;

    /// Null while there is none.
    static FileHandler* instance();

    // Opening (FileHandler.cpp)

    /// Opens the document on a host's images, which stay the host's.
    bool useSourceImage(OvSourceImage* source, OvSourceImage* output);
    /// Empty when cancelled.
    QString openImageDialog();
    bool confirmLoseWork();

    /// How many edits were made since the last save of each kind, and since the document was opened.
    int changesSinceCutoutSaved() const;
    int changesSinceProjectSaved() const;
    int changesSinceOpened() const;
    /// Whether the document holds work that no saved file has. Once it belongs to a project, opened from
    /// one or saved as one, that is the work since the project was last saved, whatever else was saved.
    /// A picture on its own has its work in a saved cut-out too. A saved file holds the work only while it is
    /// the file that was saved or opened: another program may have removed, replaced or changed it since.
    bool hasUnsavedWork() const;

    /// Newest first, as the settings hold them now: another window adds to the same lists.
    static QStringList recentFiles();
    static QStringList recentProjects();
    /// Puts the path at the head of the list as the settings hold it now. A path that names no file is
    /// ignored.
    void addRecentFile(const QString& path);
    void addRecentProject(const QString& path);

    /// Tells the user that the file could not be opened for lack of memory.
    static void reportOutOfMemory(const QString& path);
    /// Tells the user that `operation` was given up, with the document as it was, for the system would let
    /// the run open no more files.
    static void tellTooManyOpenFiles(const QString& operation);
    /// Whether a file dialog finds the files that it opens and its room beside all that the run holds.
    /// Where it does not, the user is told that files or memory ran out in `operation`, and no dialog should
    /// open.
    /// `start` is where the dialog opens, a folder or a file in one.
    static bool leavesRoomForFileDialog(const QString& operation, const QString& start);
    /// Whether a file dialog that opens at `start` would find its room now; tells nobody.
    static bool fileDialogFindsRoom(const QString& start);
    /// Whether Save Project would first ask for a name, in a file dialog.
    bool projectSaveAsksForName() const { return projectPath_.isEmpty(); }
    /// Tells the user that the document could not be replaced by what `path` names, for the moment.
    static void tellBusy(const QString& path);
    /// Whether the document may be replaced or closed now, which `attempt` would do; notes in the log why
    /// not.
    bool mayReplaceDocument(const QString& attempt) const;

    static QString lastImageDir();
    /// Remembers the folder of this file.
    static void setLastImageDir(const QString& path);
    /// A path for a file saved from the open picture, named after it and ending in `ending`: beside the
    /// picture's file, or, for one that came without a file by any door, in `lastImageDir()` by the name it
    /// came as.
    static QString pathBesidePicture(const QString& ending);

    // Saving. Each first lets the engine finish what is queued, then writes off the window's thread while
    // the window goes on drawing, and tells the user of a failure. A user who gives up the wait for the
    // engine gives up the save: nothing is written, and nothing more counts as saved.

    /// Where Save and Save Project write; empty when they have to ask.
    const QString& cutoutPath() const { return cutoutPath_; }
    const QString& projectPath() const { return projectPath_; }

    /// Asks for a file, then `saveCutout`.
    bool saveCutoutAs(const QString& suggestedPath);
    /// Writes the last cut-out to `cutoutPath()`, and counts as saved what it shows: the masks that it was
    /// created from. When those are not the masks as they are, the status line says so.
    bool saveCutout();
    /// The same, without counting it as saved.
    bool writeCutout();
    /// Writes the document to `path`, which on success becomes `projectPath()`.
    bool writeProjectFile(const QString& path);

    // For `SavedCutoutState`. None of them asks about unsaved work.

    /// Writes the document as a project, once the engine has finished what is queued.
    bool saveSnapshot(QIODevice& file);
    /// The document that it opens has no project file.
    bool loadSnapshot(QFile& file);
    bool loadCopyOf(const OvSourceImage& image);

    /// Lends `screenGrabSlot` a grabber, and loads what it grabs.
    void setScreenGrab(std::unique_ptr<ScreenGrab> grab);
    /// The tile behind the transparent parts of `exportCutout`.
    static QPixmap checkerPixmap();

public slots:
    // These ask before work is lost.
    void fileOpenSlot();
    void fileCloseSlot();
    void openRecentFileSlot(const QString& path);
    void openRecentProjectSlot(const QString& path);
    void projectLoadSlot();
    void projectRevertSlot();
    /// A project or a picture, as its contents say, from the system, the command line or a drop.
    void loadFile(const QString& path);
    void loadImage(const NamedImage& image, LoseWorkCheck check = CheckLoseWork);

    // These don't. In a host launch mode pictures are ignored, since the document is the host's.
    bool loadImage(const QString& path);
    /// An empty path reloads `projectPath()`. The file is read as a project whatever it holds.
    void loadProject(const QString& path = {});
    /// From a file that is open for reading. Anything wrong with it leaves the document as it is.
    bool loadProject(QFile& file);

    /// True when the cut-out was written.
    bool fileSaveSlot();
    bool fileSaveAsSlot();
    void projectSaveSlot();
    void projectSaveAsSlot();
    /// Writes the document as it is now to a device that is open for writing.
    bool saveProject(QIODevice& file);

    void imageChangedSlot(const OvSourceImage* image);

    // In no menu (FileHandlerExtras.cpp)

    void cutoutNewSlot();
    /// Closes the document but keeps the project's path.
    void cutoutDiscardSlot();
    void cutoutRecentSlot(const QString& path);
    /// The editor has no compositions, so there is nothing to begin.
    void compositionNewSlot() {}
    /// Empty when cancelled. Remembers the chosen file's folder.
    QString askImageFilename(QWidget* parent = nullptr);
    void screenGrabSlot();
    void grabbedPixmapSlot(const QPixmap& pixmap);
    /// Writes the masks beside the picture, in white, black and grey.
    void saveTrimapSlot();
    /// Asks for a file, and writes `image` to it flattened on a checkerboard.
    void exportCutout(const QImage& image, const QString& name = {});

signals:
    void recentFilesChanged(const QStringList& files);
    void recentProjectsChanged(const QStringList& files);

private:
    enum class Origin { File, Received };
    /// What a door of the File menu opens, unless the file's contents say otherwise.
    enum class Expecting { Picture, Project };

    static unsigned modificationCount();
    static int changesSince(unsigned mark);
    /// The modification count at which the document was as the output shows it; nothing when the output
    /// need not show even the work that the document was opened with.
    std::optional<unsigned> outputMark() const;
    /// What the status line is to say of a saved cut-out that is not one of the masks as they are.
    QString outputNotice() const;
    /// Whether the output shows a whole cut-out of this document.
    bool holdsCutout() const;
    static bool updateRecentList(const QString& path, QStringList& list, const QString& key);
    /// Takes `entry` off the list and the settings; false where the list does not hold it.
    static bool dropRecentEntry(const QString& entry, QStringList& list, const QString& key);
    /// Once a recent entry has failed to open: takes it off its list, in words, where nothing is found
    /// there any more. One that failed for another reason, as for lack of memory, stays.
    void dropRecentIfGone(const QString& path, bool project);
    /// `task` names what the user asked for, where the dialog finds no room.
    static QString askForPicture(QWidget* parent, const QString& task, const QStringList& morePatterns);
    /// `reason`, in the system's words, follows the message when there is one.
    static void reportUnsavedCutout(const QString& path, const QString& reason);

    /// Opens the file as a project when it begins as one, and otherwise as a picture. What the toolkit takes
    /// for no picture either is refused as a project when one is expected, by the door or by the file's
    /// name, and as a picture otherwise. Does nothing for an empty path.
    void openByContents(const QString& path, Expecting expected);
    /// Reads the project from `file`, and makes it the document's project. `refusal` is why the file could
    /// not be opened, or empty when it is open.
    void openProject(CheckedFile& file, const QString& refusal);

    /// False while a file is written, which the document has to stay still for.
    static bool mayWrite(const QString& attempt);
    bool closeDocument();
    /// A null `output` becomes a copy of `image` as the image is installed.
    bool adoptImage(std::unique_ptr<OvSourceImage> image, Origin origin,
                    std::unique_ptr<OvSourceImage> output = {});
    bool readImage(CheckedFile& file, const QString& refusal);

    bool admitImage(const OvSourceImage& image);
    bool installSourceImage(OvSourceImage* source, OvSourceImage* output, Origin origin);
    /// False when the user gave up the wait; the save is then to write nothing.
    bool waitForEngine(const QString& purpose);

    /// Lives while a document that may replace the open one is read. The open one's edges, which its
    /// replacement will not need, are given back first, so that the new one is read in the room that an
    /// empty window would leave it; should the open document stay, they are found again, the same.
    class EdgesSetAside {
    public:
        explicit EdgesSetAside(FileHandler& files);
        ~EdgesSetAside();
        EdgesSetAside(const EdgesSetAside&) = delete;
        EdgesSetAside& operator=(const EdgesSetAside&) = delete;

    private:
        bool released_ = false;
    };

    std::unique_ptr<ScreenGrab> screenGrab_;
    /// The picture that was opened from a file, while it is open: its name, however short, leads to that
    /// file from the working folder. Another picture's leads there only where it is a whole path.
    QPointer<const OvSourceImage> openedFromFile_;
    QString cutoutPath_;
    OvSourceImage::ExportType exportFileType_ = OvSourceImage::PngExport;
    QString projectPath_;
    unsigned documentMark_ = 0;               ///< The modification count at which the open document began.
    std::optional<unsigned> cutoutSavedMark_; ///< While no saved cut-out holds the document's work, nothing.
    /// A file as it was saved or opened, which holds the work while it is still that file.
    struct SavedFile {
        QString path;
        std::optional<FileStamp> stamp;

        explicit SavedFile(const QString& path) : path(path), stamp(stampOf(path)) {}
        bool holds() const { return stamp && stampOf(path) == stamp; }
    };
    std::optional<SavedFile> savedCutout_; ///< Of the cut-out at `cutoutSavedMark_`.
    unsigned projectSavedMark_ = 0;
    std::optional<SavedFile>
        savedProject_; ///< Of the project at `projectSavedMark_`, while it is `projectPath_`.
    bool waitingToSave_ = false;
    bool projectIsOpening_ = false; ///< Loaded, but its session is still to be asked for.
};
