#pragma once

#include "files/Transfer.h"
#include "image/NamedImage.h"

#include <memory>
#include <optional>

/// Downloads one picture. It asks for the headers first, and for the body only when the content type
/// names a format that the toolkit reads. The body is read as a received file is, off the window's thread.
class NetworkImageGetter : public QObject {
    Q_OBJECT

public:
    /// For an address that passes `isNetworkUrl`.
    explicit NetworkImageGetter(const QUrl& url);

    void start();

    /// Whether a download's picture is being read, or a body that came in meanwhile waits to be.
    static bool isReadingAPicture();

signals:
    void imageReceived(const NamedImage& image);
    /// Instead of `imageReceived`, before `finished`: why no picture came, in words for the user.
    void failed(const QString& reason);
    /// Once, from the event loop, whether or not a picture came.
    void finished();

private:
    void replyFinished(const Transfer::Reply& reply);
    bool chooseFormat(const QString& contentType);
    void decode(const Transfer::Reply& reply);
    void readInTurn();
    static void nextInTurn();

    QUrl url_;
    std::unique_ptr<Transfer> transfer_;
    QByteArray format_;                      ///< Empty until the body is asked for.
    std::optional<Transfer::Reply> waiting_; ///< The body, until its turn to be read.
};
