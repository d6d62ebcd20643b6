// Saving and loading projects.

#include "files/FileHandler.h"

#include "document/DocumentHost.h"
#include "document/ForcedEdge.h"
#include "document/ProjectContent.h"
#include "document/WkModel.h"
#include "files/FileDialogs.h"
#include "files/FileHost.h"
#include "files/FileKind.h"
#include "files/FileRead.h"
#include "files/FileWrite.h"
#include "files/ProjectFile.h"
#include "files/SavePaths.h"
#include "support/FileTypes.h"
#include "support/LaunchMode.h"
#include "support/MainFrame.h"
#include "support/MemoryShortage.h"
#include "support/SafeRead.h"
#include "support/SafeWrite.h"
#include "support/Warning.h"

#include <QDebug>
#include <QThread>

namespace {

QString projectFilter()
{
    return QString("%1 (*.%2)").arg(projectFileType().description, projectFileType().extension);
}

void traceOpeningFailure(const QString& path, QFile::FileError error)
{
    qDebug().noquote() << QString("Could not open file %1 (error %2)").arg(path, QString::number(error));
}

/// The reason, in the system's words where it has them, below the message.
QString withReason(const QString& message, const QString& reason)
{
    return reason.isEmpty() ? message : message + "\n\n" + reason;
}

QString explanationOf(ProjectFile::Fault fault)
{
    switch (fault) {
    case ProjectFile::Fault::NoProject:
        return FileHandler::tr("It is not a project file.");
    case ProjectFile::Fault::Empty:
        return FileHandler::tr("The file is empty.");
    case ProjectFile::Fault::EndsEarly:
        return FileHandler::tr("The project file is incomplete: it ends early.");
    case ProjectFile::Fault::DamagedOrIncomplete:
        return FileHandler::tr("The project file is damaged or incomplete.");
    case ProjectFile::Fault::Damaged:
        break;
    }
    return FileHandler::tr("The project file is damaged.");
}

void reportBadFormat(const QString& path, ProjectFile::Fault fault)
{
    // An empty file has no format to be wrong, and is told as an empty picture is.
    const QString headline = fault == ProjectFile::Fault::Empty
                                 ? FileHandler::tr("Could not open file\n%1")
                                 : FileHandler::tr("File is not of the correct format \n%1");
    showWarning(headline.arg(path) + "\n\n" + explanationOf(fault));
    qDebug().noquote() << QString("Bad file format in %1 file %2").arg(projectFileType().extension, path);
}

/// A host's picture cannot be replaced, so a project must have been made from it.
bool suitsDocument(const ProjectFile::Header& header)
{
    const OvSourceImage* source = WkModel::theModel()->sourceImage();
    return !isHostMode() || (source && source->fingerprint() == header.fingerprint);
}

/// What a project file holds, read off the window's thread.
struct StoredProject {
    std::optional<ProjectFile::Header> header;
    ProjectFile::Fault headerFault = ProjectFile::Fault::NoProject;
    std::optional<QVariant> document;
    ProjectFile::Fault documentFault = ProjectFile::Fault::Damaged;
    std::optional<ProjectContent> content;
};

/// Reads on from the header only where it promises a project that can be opened, and the content only
/// where the bytes are whole. The content's working copy is made, and the content is then given to `owner`.
StoredProject readStoredProject(QFile& file, QThread* owner)
{
    StoredProject stored;
    stored.header = ProjectFile::readHeader(file, &stored.headerFault);
    if (!stored.header || !stored.header->isSupported() || !suitsDocument(*stored.header))
        return stored;
    stored.document = ProjectFile::readDocument(file, &stored.documentFault);
    // The document's pictures are taken, not copied; that there was a document is still known.
    if (stored.document)
        stored.content = ProjectContent::read(*std::move(stored.document));
    if (stored.content) {
        stored.content->prepareImages();
        stored.content->moveToThread(owner);
    }
    return stored;
}

/// Tells the user when the answer is no.
bool hasUsableHeader(const QFile& file, const StoredProject& stored)
{
    const QString extension = projectFileType().extension;
    if (!stored.header) {
        reportBadFormat(file.fileName(), stored.headerFault);
        return false;
    }
    if (!stored.header->isSupported()) {
        showWarning(FileHandler::tr("Cannot load unsupported version %1 of %2 file \n%3")
                        .arg(QString::number(stored.header->version), extension, file.fileName()));
        return false;
    }
    if (!suitsDocument(*stored.header)) {
        showWarning(
            FileHandler::tr("Cannot load %1 file\n\n%2\n\nbecause it was not created from the current image")
                .arg(extension, file.fileName()));
        return false;
    }
    return true;
}

/// Reads and checks the whole project off the window's thread. Tells the user when it gives nothing.
std::optional<ProjectContent> readProject(QFile& file)
try {
    StoredProject stored;
    QThread* window = QThread::currentThread();
    if (!FileRead::run(QFileInfo(file.fileName()).fileName(), &file,
                       [&] { stored = readStoredProject(file, window); })) {
        FileHandler::tellBusy(file.fileName());
        return std::nullopt;
    }
    if (!hasUsableHeader(file, stored))
        return std::nullopt;
    if (!stored.content)
        reportBadFormat(file.fileName(),
                        stored.document ? ProjectFile::Fault::Damaged : stored.documentFault);
    return std::move(stored.content);
} catch (const std::bad_alloc&) {
    FileHandler::reportOutOfMemory(file.fileName());
    return std::nullopt;
}

void reportUnsavedProject(const QString& path, const QString& reason)
{
    showWarning(withReason(FileHandler::tr("Could not save project to file\n%1").arg(path), reason));
}

/// Lack of memory leaves as `std::bad_alloc`; any other failure answers false. May run on a thread of
/// its own while the document is kept still.
bool storeProject(QIODevice& file, const WriteProgress& progress = {})
try {
    const WkModel* model = WkModel::theModel();
    return model->sourceImage() && ProjectFile::write(file, model->sourceImage()->fingerprint(),
                                                      model->toVariantPackedWhenWritten(), progress);
} catch (const std::bad_alloc&) {
    throw;
} catch (const std::exception& error) {
    qDebug() << "The project cannot be stored:" << error.what();
    return false;
}

} // namespace

void FileHandler::projectSaveSlot()
{
    if (!mayWrite("save the project"))
        return;
    if (projectPath_.isEmpty())
        projectSaveAsSlot();
    else
        writeProjectFile(projectPath_);
}

void FileHandler::projectSaveAsSlot()
{
    const OvSourceImage* source = WkModel::theModel()->sourceImage();
    if (!source || !mayWrite("save the project"))
        return;

    const QString title = tr("Save Project");
    const QString extension = projectFileType().extension;
    const QString suggestion =
        QString("%1/%2.%3")
            .arg(lastImageDir(), QFileInfo(WkModel::theModel()->pictureName()).completeBaseName(), extension);
    if (!leavesRoomForFileDialog(tr("Saving the project"), suggestion))
        return;
    const QString chosen =
        askForFileToSave(dialogParent(), tr("Saving the project"), title, suggestion, projectFilter());
    if (chosen.isEmpty())
        return;
    const QString path = isNamedAsProject(chosen) ? chosen : chosen + '.' + extension;
    if (!mayWriteInstead(chosen, path, title, [&](const QString& why) { reportUnsavedProject(path, why); }))
        return;

    setLastImageDir(path);
    if (writeProjectFile(path))
        addRecentProject(path);
}

bool FileHandler::writeProjectFile(const QString& path)
try {
    if (!WkModel::theModel()->sourceImage() || !mayWrite("save the project") ||
        !isNoFolder(path, [&](const QString& why) { reportUnsavedProject(path, why); }))
        return false;

    // The stored masks and objects must show a dragged or reshaped object where it is now.
    DocumentHost::current().finishDrag();
    resubmitForcedEdges();
    // The masks are the engine's, and can be stored only between two commands.
    if (!waitForEngine(tr("Saving the project waits for the work in progress:")))
        return false;

    const WriteResult result = FileWrite::writeSafely(
        tr("Saving project %1...").arg(QFileInfo(path).fileName()), path,
        [](QIODevice& file, const WriteProgress& progress) { return storeProject(file, progress); });
    switch (result.outcome) {
    case WriteResult::Written:
        projectPath_ = path;
        projectSavedMark_ = modificationCount();
        savedProject_.emplace(path);
        break;
    case WriteResult::NotOpened:
        showWarning(withReason(tr("Could not open file \n%1").arg(path), result.reason));
        traceOpeningFailure(path, result.error);
        break;
    case WriteResult::NotWritten:
        reportUnsavedProject(path, result.reason);
        break;
    }
    return bool(result);
} catch (const std::bad_alloc&) {
    // The old file is whole, whatever failed, and nothing counts as saved.
    qDebug() << "Out of memory while saving the project" << path;
    noteMemoryShortage();
    reportUnsavedProject(path, tr("Out of memory"));
    return false;
}

bool FileHandler::saveProject(QIODevice& file)
try {
    if (!mayWrite("store the project"))
        return false;
    bool stored = false;
    const QString refusal =
        FileWrite::run(tr("Saving a copy of the work..."),
                       [&](const WriteProgress& progress) { stored = storeProject(file, progress); });
    if (!refusal.isEmpty())
        qDebug() << "The project cannot be stored:" << refusal;
    return stored;
} catch (const std::bad_alloc&) {
    qDebug() << "Out of memory while storing the project";
    noteMemoryShortage();
    return false;
}

void FileHandler::projectLoadSlot()
{
    if (!confirmLoseWork() || !leavesRoomForFileDialog(tr("Loading a project"), lastImageDir()))
        return;
    openByContents(askForFileToOpen(dialogParent(), tr("Loading a project"), tr("Load Project"),
                                    lastImageDir(), projectFilter()),
                   Expecting::Project);
}

void FileHandler::openRecentProjectSlot(const QString& path)
{
    if (confirmLoseWork()) {
        openByContents(path, Expecting::Project);
        dropRecentIfGone(path, true);
    }
}

void FileHandler::projectRevertSlot()
{
    if (!projectPath_.isEmpty() && mayWrite("revert the project") &&
        FileHost::current().okToLoseWork(tr("Reverting project...")))
        loadProject();
}

void FileHandler::loadProject(const QString& path)
{
    CheckedFile file(path.isEmpty() ? projectPath_ : path);
    const QString refusal = openRegularFile(file);
    std::optional<FileRead::Told> told;
    if (refusal.isEmpty())
        told.emplace(file.fileName());
    openProject(file, refusal);
}

// Lack of memory on the way to the project is no lack of the document that is open.
void FileHandler::openProject(CheckedFile& file, const QString& refusal)
try {
    const QString path = file.fileName();
    if (!refusal.isEmpty()) {
        showWarning(tr("Could not open file\n%1").arg(path) + "\n\n" + refusal);
        traceOpeningFailure(path, file.error());
        return;
    }
    if (!loadProject(file))
        return;

    setLastImageDir(path);
    projectPath_ = path;
    projectSavedMark_ = modificationCount();
    savedProject_.emplace(path);
    addRecentProject(path);
} catch (const std::bad_alloc&) {
    reportOutOfMemory(file.fileName());
}

bool FileHandler::loadProject(QFile& file)
{
    if (!mayReplaceDocument(QString("load project \"%1\"").arg(file.fileName()))) {
        showStatusMessage(tr("Busy - %1 was not opened. Please try again in a moment.")
                              .arg(QFileInfo(file.fileName()).fileName()),
                          BriefStatusMilliseconds);
        return false;
    }
    const EdgesSetAside edges(*this);
    std::optional<ProjectContent> content = readProject(file);
    if (!content)
        return false;
    if (!FileRead::leavesRoomToWork(content->pictureSize())) {
        content.reset();
        reportOutOfMemory(file.fileName());
        return false;
    }

    // As for a picture, which may also come from the system.
    FileHost::current().bringToFront();
    // The session that the project opens is no change to it.
    projectIsOpening_ = true;
    const QString outputLoss = content->keptOutputLoss();
    if (!WkModel::theModel()->loadProject(std::move(*content))) {
        projectIsOpening_ = false;
        return false;
    }
    if (!outputLoss.isEmpty())
        showWarning(
            tr("The output stored in the project\n%1\nis not kept. %2\n\nA project saved from here will "
               "not hold it.")
                .arg(file.fileName(), outputLoss));
    return true;
}
