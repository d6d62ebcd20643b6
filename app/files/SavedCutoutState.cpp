/*
 * Keeps a document as a bare image or as a snapshot file, never both. `save` has the `FileHandler`
 * write a temporary file and swaps it in only once it is complete; `restore` goes by the file when
 * there is one, and otherwise by the image. A temporary file is removed from disk along with its
 * `QTemporaryFile`.
 */
#include "files/SavedCutoutState.h"

#include "files/FileHandler.h"
#include "support/TemporaryFolder.h"

#include <QDir>
#include <QTemporaryFile>

#include <functional>

namespace {

/// In the temporary folder. Null unless all that `write` had to say is in the file, and where there is no
/// temporary folder.
std::unique_ptr<QTemporaryFile> newTemporaryFile(const std::function<bool(QFile&)>& write)
{
    const QString folder = temporaryFolder();
    if (folder.isEmpty())
        return nullptr;
    auto file = std::make_unique<QTemporaryFile>(QDir(folder).filePath("orvale-snapshot-XXXXXX"));
    // Flushed here because writes are buffered, and a full disk may show only now.
    if (!file->open() || !write(*file) || !file->flush())
        return nullptr;
    file->close();
    return file;
}

bool copyContents(const QString& path, QFile& to)
{
    constexpr qint64 chunkBytes = 1 << 16;
    QFile from(path);
    if (!from.open(QIODevice::ReadOnly))
        return false;
    while (!from.atEnd()) {
        const QByteArray chunk = from.read(chunkBytes);
        // An empty read before the end is a failure; going on would loop forever.
        if (chunk.isEmpty() || to.write(chunk) != chunk.size())
            return false;
    }
    return true;
}

} // namespace

SavedCutoutState::SavedCutoutState(OvSourceImage* image) : keptImage_(image) {}

SavedCutoutState::SavedCutoutState(const SavedCutoutState& other)
{
    if (other.keptImage_)
        keptImage_ = std::make_unique<OvSourceImage>(*other.keptImage_);
    // When the file cannot be copied the new object holds nothing, and its `restore` returns
    // false.
    if (other.snapshotFile_)
        snapshotFile_ = newTemporaryFile(
            [&](QFile& file) { return copyContents(other.snapshotFile_->fileName(), file); });
}

// Defined here because the header only declares the types that the pointers delete.
SavedCutoutState::~SavedCutoutState() = default;

bool SavedCutoutState::save()
{
    auto snapshot = newTemporaryFile([](QFile& file) { return FileHandler::instance()->saveSnapshot(file); });
    if (!snapshot)
        return false;
    snapshotFile_ = std::move(snapshot);
    keptImage_.reset();
    return true;
}

bool SavedCutoutState::restore()
{
    if (!snapshotFile_)
        return keptImage_ && FileHandler::instance()->loadCopyOf(*keptImage_);
    // Opened by name through a second `QFile`, whose end leaves the snapshot on disk for the next
    // `restore`.
    QFile file(snapshotFile_->fileName());
    return file.open(QIODevice::ReadOnly) && FileHandler::instance()->loadSnapshot(file);
}
