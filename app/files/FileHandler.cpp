#include "files/FileHandler.h"

#include "document/ForcedEdge.h"
#include "document/PelluxThread.h"
#include "document/WkModel.h"
#include "document/commands/PxCmdBeginSession.h"
#include "document/commands/PxCmdInit.h"
#include "files/FileDialogs.h"
#include "files/FileHost.h"
#include "files/FileKind.h"
#include "files/FileRead.h"
#include "files/FileWrite.h"
#include "files/SavePaths.h"
#include "files/ScreenGrab.h"
#include "files/WaitCursor.h"
#include "support/LaunchMode.h"
#include "support/MainFrame.h"
#include "support/MemoryShortage.h"
#include "support/RunLimits.h"
#include "support/SafeRead.h"
#include "support/SettingsKeys.h"
#include "support/SettingsMirror.h"
#include "support/SystemNames.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QImageReader>
#include <QMessageBox>
#include <QScopedValueRollback>
#include <QSettings>
#include <QThread>

#include <functional>
#include <new>
#include <utility>

#include <cerrno>
#include <sys/stat.h>

namespace {

constexpr const char* recentFilesKey = SettingsKeys::recentFiles.key;
constexpr const char* recentProjectsKey = SettingsKeys::recentProjects.key;
constexpr char lastImageDirKey[] = "FileHandling/LastImageDir";

constexpr int maxRecentEntries = SettingsKeys::recentFiles.length;
static_assert(SettingsKeys::recentProjects.length == maxRecentEntries);

/// Long enough to read a path in, once the box that told why it did not open has gone.
constexpr int GoneStatusMilliseconds = 8000;

FileHandler* theFileHandler = nullptr;

/// On the thread that read `image`, before the window's thread takes it: at 100 megapixels the copy for the
/// output and the working copy take the better part of a second, in which the window would stand still.
void prepareAndHandOver(std::unique_ptr<OvSourceImage>& image, std::unique_ptr<OvSourceImage>& output,
                        const std::function<int(QSize)>& divisorFor)
{
    WkModel::prepareImages(*image, output, divisorFor(image->size()));
    QThread* window = QCoreApplication::instance()->thread();
    image->moveToThread(window);
    if (output)
        output->moveToThread(window);
}

} // namespace

FileHandler::FileHandler()
{
    theFileHandler = this;
    connect(WkModel::theModel(), &WkModel::tellImageChanged, this, &FileHandler::imageChangedSlot);
    OvSourceImage::setMemoryShortageReporter([](const QString& operation, const QString& error) {
        FileHost::current().reportMemoryShortage(operation, error);
    });
}

FileHandler::~FileHandler()
{
    OvSourceImage::setMemoryShortageReporter({});
    theFileHandler = nullptr;
}

FileHandler* FileHandler::instance()
{
    return theFileHandler;
}

// Recent files and folders

bool FileHandler::updateRecentList(const QString& path, QStringList& list, const QString& key)
{
    const QString entry = QDir::toNativeSeparators(QFile::decodeName(canonicalSystemName(path)));
    if (entry.isEmpty() || list.value(0) == entry)
        return false;
    list.removeAll(entry);
    list.prepend(entry);
    list = list.mid(0, maxRecentEntries);
    QSettings().setValue(key, list);
    // Another window may add to its list at the same moment.
    SettingsMirror::copySoon();
    return true;
}

bool FileHandler::dropRecentEntry(const QString& entry, QStringList& list, const QString& key)
{
    if (!list.removeAll(entry))
        return false;
    QSettings().setValue(key, list);
    SettingsMirror::copySoon();
    return true;
}

namespace {

/// Whether nothing is found where `path` leads any more: not a file that could not be read, as for lack of
/// memory or of the right to read it, nor one on a disk that answers with an error.
bool isGone(const QString& path)
{
    struct stat status {};
    return ::stat(QFile::encodeName(path).constData(), &status) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

} // namespace

// Without room the entry stays, as it was; the open that failed has told why.
void FileHandler::dropRecentIfGone(const QString& path, bool project)
try {
    if (!isGone(path))
        return;
    QStringList list = project ? recentProjects() : recentFiles();
    if (!dropRecentEntry(path, list, project ? recentProjectsKey : recentFilesKey))
        return;
    showStatusMessage(project ? tr("%1 is no longer there, and was taken off the recent projects.").arg(path)
                              : tr("%1 is no longer there, and was taken off the recent files.").arg(path),
                      GoneStatusMilliseconds);
    if (project)
        emit recentProjectsChanged(list);
    else
        emit recentFilesChanged(list);
} catch (const std::bad_alloc&) {
    noteMemoryShortage();
}

// Read where they are kept each time, never kept here: a window that wrote back a copy read at its start
// would drop what another window opened meanwhile. The settings are in memory while the run mirrors them,
// with what other runs wrote taken in.
QStringList FileHandler::recentFiles()
{
    return QSettings().value(recentFilesKey).toStringList();
}

QStringList FileHandler::recentProjects()
{
    return QSettings().value(recentProjectsKey).toStringList();
}

void FileHandler::addRecentFile(const QString& path)
{
    QStringList list = recentFiles();
    if (updateRecentList(path, list, recentFilesKey))
        emit recentFilesChanged(list);
}

void FileHandler::addRecentProject(const QString& path)
{
    QStringList list = recentProjects();
    if (updateRecentList(path, list, recentProjectsKey))
        emit recentProjectsChanged(list);
}

QString FileHandler::lastImageDir()
{
    return QSettings().value(lastImageDirKey, QDir::homePath()).toString();
}

void FileHandler::setLastImageDir(const QString& path)
{
    if (!path.isEmpty())
        QSettings().setValue(lastImageDirKey, QFileInfo(path).absolutePath());
}

QString FileHandler::pathBesidePicture(const QString& ending)
{
    const WkModel* model = WkModel::theModel();
    const QString file = model->sourceImage()->filename();
    const QString name = model->pictureName();
    // A received picture keeps a bare name, a download that of its address, which is no file in the working
    // folder; so may a project's picture.
    const bool besideItsFile =
        !file.isEmpty() &&
        (QFileInfo(file).isAbsolute() || (instance() && instance()->openedFromFile_ == model->sourceImage()));
    return pathBeside(!besideItsFile && !name.isEmpty() ? QDir(lastImageDir()).filePath(name) : file, ending);
}

// Unsaved work, and the engine

unsigned FileHandler::modificationCount()
{
    const PelluxThread* engine = PelluxThread::instance();
    return engine ? engine->numCmdsSubmitted() : 0;
}

int FileHandler::changesSince(unsigned mark)
{
    const PelluxThread* engine = PelluxThread::instance();
    const unsigned voided = engine ? engine->voidedSince(mark) : 0;
    // The commands for a reshaped forced edge are submitted only when its marks are needed.
    return int(modificationCount() - mark - voided) + (forcedEdgesChanged() ? 1 : 0);
}

int FileHandler::changesSinceCutoutSaved() const
{
    // A document from a project began with work of its own, which then is in no saved cut-out either.
    return cutoutSavedMark_ ? changesSince(*cutoutSavedMark_) : changesSince(documentMark_) + 1;
}

int FileHandler::changesSinceProjectSaved() const
{
    return changesSince(projectSavedMark_);
}

int FileHandler::changesSinceOpened() const
{
    return changesSince(documentMark_);
}

bool FileHandler::hasUnsavedWork() const
{
    const bool inProject = changesSinceProjectSaved() == 0 &&
                           (projectPath_.isEmpty() || !savedProject_ || savedProject_->holds());
    if (!projectPath_.isEmpty())
        return !inProject;
    const bool inCutout = changesSinceCutoutSaved() == 0 && (!savedCutout_ || savedCutout_->holds());
    return !inCutout && !inProject;
}

bool FileHandler::confirmLoseWork()
{
    // Nothing is asked while a file is written, and nothing that asks may go on.
    return mayWrite("ask about unsaved work") && FileHost::current().okToLoseWork(tr("Unsaved changes"));
}

bool FileHandler::mayReplaceDocument(const QString& attempt) const
{
    const PelluxThread* engine = PelluxThread::instance();
    const WkModel* model = WkModel::theModel();
    const bool busy = waitingToSave_ || FileWrite::isRunning() || (model && model->waitsForNextSession()) ||
                      (engine && (engine->holds<PxCmdInit>() || engine->holds<PxCmdBeginSession>()));
    if (busy)
        qDebug().noquote() << "Cannot " + attempt + ": Pellux is busy";
    return !busy;
}

bool FileHandler::mayWrite(const QString& attempt)
{
    if (!FileWrite::isRunning())
        return true;
    qDebug().noquote() << "Cannot " + attempt + ": a file is being written";
    return false;
}

/// Events are handled meanwhile, and a download that ends then must not swap the document under the save.
bool FileHandler::waitForEngine(const QString& purpose)
{
    const QScopedValueRollback waiting(waitingToSave_, true);
    return FileHost::current().waitForEngine(purpose);
}

// Opening and closing

FileHandler::EdgesSetAside::EdgesSetAside(FileHandler& files)
    // Not while a file is read or written, or a save waits: the reading would be turned away as busy.
    : released_(!files.waitingToSave_ && !FileWrite::isRunning() &&
                WkModel::theModel()->releaseEdgesOfImage())
{
    // The engine was idle: only the release is waited for, and a wait given up leaves it to end meanwhile.
    if (released_)
        files.waitForEngine(tr("Opening waits for the work in progress:"));
}

FileHandler::EdgesSetAside::~EdgesSetAside()
{
    // A document that took the open one's place finds its own edges.
    if (released_)
        WkModel::theModel()->askAgainForEdges();
}

QString FileHandler::askForPicture(QWidget* parent, const QString& task, const QStringList& morePatterns)
{
    QStringList patterns;
    for (const QByteArray& format : QImageReader::supportedImageFormats())
        patterns.append("*." + format);
    QString pictures = tr("Images (%1)").arg((patterns + morePatterns).join(' '));
    return askForFileToOpen(parent, task, tr("Open"), lastImageDir(), pictures + tr(";;All files (*)"),
                            &pictures);
}

QString FileHandler::openImageDialog()
{
    return askForPicture(dialogParent(), tr("Opening a picture"), {"*.tif", "*.tiff"});
}

void FileHandler::fileOpenSlot()
{
    if (confirmLoseWork() && leavesRoomForFileDialog(tr("Opening a picture"), lastImageDir()))
        openByContents(openImageDialog(), Expecting::Picture);
}

void FileHandler::openRecentFileSlot(const QString& path)
{
    if (!isHostMode() && confirmLoseWork()) {
        openByContents(path, Expecting::Picture);
        dropRecentIfGone(path, false);
    }
}

void FileHandler::loadFile(const QString& path)
{
    // Such a file comes when it will. While a file is written or read, or a save waits, the document has to
    // stay and nobody could answer a question; on top of another action's dialog or question, that action
    // would go on once answered with the file in place of its document, and save or change that one. So it
    // is while the window is disabled until the next session begins, as a change of Workspace Resolution
    // waits for it.
    if (QApplication::activeModalWidget() || waitingToSave_ || FileWrite::isRunning() ||
        WkModel::theModel()->waitsForNextSession()) {
        qDebug().noquote() << "Cannot load file \"" + path + "\": the window is busy";
        tellBusy(path);
        return;
    }
    if (confirmLoseWork())
        openByContents(path, Expecting::Picture);
}

bool FileHandler::fileDialogFindsRoom(const QString& start)
{
    // A window of its own, drawn in the toolkit's allocations, which end the run where they find no room:
    // its contents take a frame as large as it opens, and it lists its folder, beside a box and the next
    // frame of the others.
    const qreal ratio = dialogParent() ? dialogParent()->devicePixelRatioF() : 1.0;
    return leavesRoomBeside(std::size_t(double(FileDialogFrameBytes) * ratio * ratio) +
                            fileDialogContentsBytes(start));
}

bool FileHandler::leavesRoomForFileDialog(const QString& operation, const QString& start)
{
    if (!descriptorsCanOpen(descriptorsForAFileDialog)) {
        qDebug().noquote() << "Too many open files for a file dialog:" << operation;
        tellTooManyOpenFiles(operation);
        return false;
    }
    if (fileDialogFindsRoom(start))
        return true;
    qDebug().noquote() << "No room for a file dialog:" << operation;
    noteMemoryShortage();
    FileHost::current().reportMemoryShortage(operation, tr("Out of memory"));
    return false;
}

void FileHandler::tellTooManyOpenFiles(const QString& operation)
{
    QMessageBox::warning(dialogParent(), operation,
                         tr("%1: Too many open files. The system lets the editor open no more files for now, "
                            "and nothing was changed.")
                             .arg(operation));
}

void FileHandler::reportOutOfMemory(const QString& path)
{
    noteMemoryShortage();
    FileHost::current().reportMemoryShortage(tr("Loading file %1").arg(path.toHtmlEscaped()),
                                             tr("Out of memory"));
}

// Pictures are known by their contents whatever their names, and so are projects. The same descriptor that
// was judged reads the project or the picture, so that what was judged is what is read. Lack of memory on the
// way to either is no lack of the document that is open.
void FileHandler::openByContents(const QString& path, Expecting expected)
try {
    if (path.isEmpty())
        return;
    const bool projectExpected = expected == Expecting::Project || isNamedAsProject(path);
    CheckedFile file(path);
    const QString refusal = openRegularFile(file);
    const bool isProject = refusal.isEmpty() ? holdsProject(file, projectExpected) : projectExpected;
    if (!isProject && isHostMode())
        return;
    std::optional<FileRead::Told> told;
    if (refusal.isEmpty())
        told.emplace(path);
    if (isProject)
        return openProject(file, refusal);
    readImage(file, refusal);
} catch (const std::bad_alloc&) {
    reportOutOfMemory(path);
}

bool FileHandler::loadImage(const QString& path)
try {
    if (isHostMode() || path.isEmpty())
        return false;
    CheckedFile file(path);
    const QString refusal = openRegularFile(file);
    std::optional<FileRead::Told> told;
    if (refusal.isEmpty())
        told.emplace(path);
    return readImage(file, refusal);
} catch (const std::bad_alloc&) {
    reportOutOfMemory(path);
    return false;
}

void FileHandler::loadImage(const NamedImage& image, LoseWorkCheck check)
try {
    if (isHostMode() || !(check == SkipLoseWorkCheck || confirmLoseWork()))
        return;
    const FileRead::Told told(image.shownName());
    const EdgesSetAside edges(*this);
    std::unique_ptr<OvSourceImage> read, output;
    const auto divisorFor =
        WkModel::theModel()->divisorForNewImage(WkSession::SettingsPreservation::TakeEngines);
    const bool ran = FileRead::run(image.shownName(), nullptr, [&] {
        read = std::make_unique<OvSourceImage>(image, OvSourceImage::Telling::Later);
        prepareAndHandOver(read, output, divisorFor);
    });
    if (!ran) {
        tellBusy(image.shownName());
        return;
    }
    read->tellReading();
    if (read->isValid() && !FileRead::leavesRoomToWork(read->size())) {
        read.reset();
        output.reset();
        reportOutOfMemory(image.shownName());
        return;
    }
    adoptImage(std::move(read), Origin::Received, std::move(output));
} catch (const std::bad_alloc&) {
    reportOutOfMemory(image.shownName());
}

/// A refused file is told at once; any other is read off the window's thread.
bool FileHandler::readImage(CheckedFile& file, const QString& refusal)
{
    if (!refusal.isEmpty())
        return adoptImage(std::make_unique<OvSourceImage>(file, refusal), Origin::File);
    const EdgesSetAside edges(*this);
    std::unique_ptr<OvSourceImage> image, output;
    const auto divisorFor =
        WkModel::theModel()->divisorForNewImage(WkSession::SettingsPreservation::TakeEngines);
    const bool ran = FileRead::run(QFileInfo(file.fileName()).fileName(), &file, [&] {
        image = std::make_unique<OvSourceImage>(file, refusal, OvSourceImage::Telling::Later);
        prepareAndHandOver(image, output, divisorFor);
    });
    if (!ran) {
        tellBusy(file.fileName());
        return false;
    }
    image->tellReading();
    // Given back before the box that tells it, which needs room of its own.
    if (image->isValid() && !FileRead::leavesRoomToWork(image->size())) {
        image.reset();
        output.reset();
        reportOutOfMemory(file.fileName());
        return false;
    }
    return adoptImage(std::move(image), Origin::File, std::move(output));
}

void FileHandler::tellBusy(const QString& path)
{
    showStatusMessage(
        tr("Busy - %1 was not opened. Please try again in a moment.").arg(QFileInfo(path).fileName()),
        BriefStatusMilliseconds);
}

bool FileHandler::useSourceImage(OvSourceImage* source, OvSourceImage* output)
{
    return admitImage(*source) && installSourceImage(source, output, Origin::File);
}

bool FileHandler::adoptImage(std::unique_ptr<OvSourceImage> image, Origin origin,
                             std::unique_ptr<OvSourceImage> output)
{
    return image->isValid() && admitImage(*image) &&
           installSourceImage(image.release(), output.release(), origin);
}

/// Whether the image may be installed now. When not, the user hears why.
bool FileHandler::admitImage(const OvSourceImage& image)
{
    if (mayReplaceDocument(QString("load image \"%1\"").arg(image.shownName())))
        return true;
    tellBusy(image.shownName());
    return false;
}

/// Only a picture that is open enters the recent files, and what failed leaves the document as it was.
bool FileHandler::installSourceImage(OvSourceImage* source, OvSourceImage* output, Origin origin)
{
    const QString name = source->filename();
    // Cleared first, for whoever hears of the new image.
    QString project = std::exchange(projectPath_, {});
    FileHost::current().bringToFront();
    const QString shownBefore = statusMessage();
    if (!WkModel::theModel()->setImage(WkSession::SettingsPreservation::TakeEngines,
                                       WkSession::LoadKind::Image, source, output)) {
        projectPath_ = std::move(project);
        return false;
    }
    openedFromFile_ = origin == Origin::File ? source : nullptr;
    // Named once it is open, unless the engine has begun to say what it does for it; a picture that came
    // without a file by the name it came by.
    if (statusMessage() == shownBefore)
        showStatusMessage(source->shownName(), BriefStatusMilliseconds);

    // A received image has a bare name, which would stand for whatever is in the current folder.
    if (origin == Origin::File) {
        addRecentFile(name);
        setLastImageDir(name);
    }
    FileHost::current().showWorkspaceTab();
    return true;
}

bool FileHandler::closeDocument()
{
    return confirmLoseWork() && mayReplaceDocument("close the document") && WkModel::theModel()->closeImage();
}

void FileHandler::fileCloseSlot()
{
    if (closeDocument())
        projectPath_.clear();
}

void FileHandler::imageChangedSlot(const OvSourceImage* image)
{
    cutoutPath_.clear();
    cutoutSavedMark_.reset();
    savedCutout_.reset();
    documentMark_ = modificationCount();
    // The commands that set a loaded project up in the engine are no changes to it.
    if (image && std::exchange(projectIsOpening_, false))
        projectSavedMark_ = modificationCount();
}
