#pragma once

#include "files/FileRead.h"
#include "image/NamedImage.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <memory>
#include <optional>

class NetworkImageGetter;
class QMimeData;
class QProgressDialog;

/// What a picture dropped as data, with no address, is called for the user: the name of a file that the
/// program that dropped it suggests for it, where it gives one, or words that say what it is. A suggestion of
/// a path gives its last part; one that could name no file is passed over.
QString droppedPictureName(const QMimeData& data);

/// Gathers the pictures that one drop or pasted address leads to, and hands on the largest; or the first
/// local file that is to be opened as a project, in its place. Local files are read, and downloads begun, by
/// the constructor, and so are the bytes of a dropped picture that the toolkit made nothing of.
class ImageReceiver : public QObject {
    Q_OBJECT

public:
    explicit ImageReceiver(const QMimeData* data);
    explicit ImageReceiver(const QUrl& url);
    ~ImageReceiver() override;

    /// To be called once the signals are connected. With nothing to download, they are emitted at once.
    void start();

signals:
    /// At most once: when the downloads are over, or the user stops waiting. Without a picture or a project
    /// the user gets a warning instead.
    void bestImage(const NamedImage& image);
    /// In place of `bestImage`: the project is opened, and read, by its path.
    void projectFound(const QString& path);
    /// Once, and last.
    void finished();

private:
    void addUrl(const QUrl& url);
    void download(const QUrl& url);
    void imageReceivedSlot(const NamedImage& image);
    void cancelSlot();
    void possiblyFinished();
    void emitImage();
    /// From now until the picture is handed on, or a box tells that none came, the status line says that
    /// `name` loads.
    void tellLoading(const QString& name);

    NamedImage image_;
    QString failure_; ///< Why the latest address that gave no picture gave none.
    QString project_;
    QList<QPointer<NetworkImageGetter>> getters_;
    std::unique_ptr<QProgressDialog> progressDialog_;
    bool imageEmitted_ = false;
    bool emitting_ = false; ///< A box may be open then, and downloads end behind it.
    std::optional<FileRead::Told> told_;
};
