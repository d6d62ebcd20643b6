#include "files/NetworkImageGetter.h"

#include "files/Addresses.h"
#include "files/DownloadBody.h"
#include "files/FileRead.h"
#include "files/FtpTransfer.h"
#include "files/HttpTransfer.h"
#include "image/ImageLimits.h"
#include "image/OvSourceImage.h"
#include "support/AppLog.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <QImageReader>
#include <QList>
#include <QPointer>
#include <QScopedValueRollback>
#include <QTimer>

#include <new>
#include <utility>

namespace {

constexpr char failurePrefix[] = "NetworkImageGetter: Failed to load image";

/// Downloads whose bodies are in, in the order they came. One picture is read at a time, in that order, which
/// is the order in which they were read when nothing could come during a read; so the first of equal
/// pictures still wins.
bool downloadBeingRead = false;
QList<QPointer<NetworkImageGetter>> waitingToBeRead;

std::unique_ptr<Transfer> transferFor(const QUrl& url)
{
    if (url.scheme() == "ftp")
        return std::make_unique<FtpTransfer>(url);
    return std::make_unique<HttpTransfer>(url);
}

QByteArray formatNamedIn(const QString& contentType)
{
    for (const QByteArray& format : QImageReader::supportedImageFormats()) {
        // An SVG file can draw the user's own files into itself.
        if (!format.startsWith("svg") && contentType.contains(format))
            return format;
    }
    return {};
}

} // namespace

NetworkImageGetter::NetworkImageGetter(const QUrl& url) : url_(url), transfer_(transferFor(url))
{
    connect(transfer_.get(), &Transfer::replied, this, &NetworkImageGetter::replyFinished);
}

void NetworkImageGetter::start()
{
    transfer_->send(Transfer::HeadersOnly);
}

bool NetworkImageGetter::isReadingAPicture()
{
    return downloadBeingRead || !waitingToBeRead.isEmpty();
}

void NetworkImageGetter::replyFinished(const Transfer::Reply& reply)
{
    if (!reply.error.isEmpty()) {
        qDebug() << "NetworkImageGetter:" << shownAddress(url_) << " NetworkReply Error: " << reply.error;
        emit failed(reply.tooLong ? tr("The download is larger than %1 MB, the most that is taken.")
                                        .arg(Transfer::maxBodyBytes >> 20)
                                  : tr("The download failed: %1.").arg(reply.error));
    } else if (!format_.isEmpty()) {
        // Read from the event loop, once the transfer is over, and in turn.
        waiting_ = reply;
        waitingToBeRead.append(this);
        if (!downloadBeingRead)
            nextInTurn();
        return;
    } else if (chooseFormat(reply.contentType)) {
        transfer_->send(Transfer::WithBody);
        return;
    }
    emit finished();
}

bool NetworkImageGetter::chooseFormat(const QString& contentType)
{
    qDebug() << "NetworkImageGetter:" << shownAddress(url_) << " Content type: " << contentType;
    if (!contentType.contains("image")) {
        emit failed(tr("The address leads to \"%1\", which is no picture.").arg(contentType));
        return false;
    }
    format_ = formatNamedIn(contentType);
    if (format_.isEmpty()) {
        appLog() << failurePrefix << shownAddress(url_) << "Unsupported content type: " << contentType;
        emit failed(tr("Pictures of the type \"%1\" cannot be opened.").arg(contentType));
    }
    return !format_.isEmpty();
}

void NetworkImageGetter::readInTurn()
{
    // Its threads would stand beside the reader's for nothing, and take room that the picture may need.
    transfer_.reset();
    decode(*std::exchange(waiting_, std::nullopt));
    nextInTurn();
    emit finished();
}

void NetworkImageGetter::nextInTurn()
{
    // Once the reader of the last picture has told what came of it.
    QTimer::singleShot(0, [] {
        while (!downloadBeingRead && !waitingToBeRead.isEmpty()) {
            if (const QPointer<NetworkImageGetter> next = waitingToBeRead.takeFirst())
                return next->readInTurn();
        }
    });
}

void NetworkImageGetter::decode(const Transfer::Reply& reply)
{
    const QString name = QFileInfo(url_.path()).fileName();
    ReadingFaults faults;
    std::shared_ptr<OvSourceImage> read;
    bool ran = false;
    try {
        const QScopedValueRollback reading(downloadBeingRead, true);
        // A large picture takes seconds to decode, in which the window goes on drawing and says what it
        // reads, as for a received file.
        ran = FileRead::run(name.isEmpty() ? url_.host() : name,
                            reply.bodyFile ? DownloadBody::fileOf(*reply.bodyFile) : nullptr, [&] {
                                // Read from the file that the body was written to, as a received file is, or
                                // from memory where it was kept there.
                                QBuffer buffer;
                                buffer.setData(reply.body);
                                buffer.open(QIODevice::ReadOnly);
                                QIODevice& body = reply.bodyFile ? *reply.bodyFile : buffer;
                                // A server may name another type than it sends; the type it names is for
                                // what its contents do not tell. Never a drawing, whatever it names.
                                QByteArray sent = formatByContents(body);
                                if (sent.isEmpty() || sent.startsWith("svg"))
                                    sent = format_;
                                read = OvSourceImage::readReceivedFile(body, sent, name, faults);
                                // The document takes it on the window's thread.
                                if (read)
                                    read->moveToThread(QCoreApplication::instance()->thread());
                            });
    } catch (const std::bad_alloc&) {
        appLog() << failurePrefix << shownAddress(url_) << ", format: " << format_ << ", out of memory";
        emit failed(tr("There was not enough memory to read it."));
        return;
    }
    if (!ran) {
        appLog() << failurePrefix << shownAddress(url_) << ", format: " << format_
                 << ", another file is being read or written";
        emit failed(FileRead::busyText());
        return;
    }
    if (!read) {
        appLog() << failurePrefix << shownAddress(url_) << ", format: " << format_ << faults.reason;
        emit failed(refusalText(faults));
        return;
    }
    qDebug() << shownAddress(url_) << "NetworkImageGetter: Loaded image" << format_ << read->size();
    emit imageReceived(NamedImage::ofRead(std::move(read), url_.adjusted(QUrl::RemovePassword)));
}
