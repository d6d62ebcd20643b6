#include "files/HttpTransfer.h"

#include "support/RunLimits.h"
#include "support/ThreadStart.h"

#include <QHostAddress>
#include <QMetaEnum>
#include <QNetworkReply>

#include <algorithm>
#include <new>
#include <utility>

HttpTransfer::HttpTransfer(QUrl url) : url_(std::move(url))
{
    manager_.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    connect(&manager_, &QNetworkAccessManager::finished, this, &HttpTransfer::finish);
}

void HttpTransfer::send(Request request)
{
    // The manager fetches on a thread of its own, started with its first request and kept, and finds a named
    // host on another thread. It would hand the work to a thread that the system refused, and wait for good.
    const int threads = QHostAddress(url_.host()).isNull() ? 2 : 1;
    if (!threadChecked_ && !threadsCanStart(threads)) {
        const QString why = descriptorsCanOpen(threads * descriptorsForAThread)
                                ? tr("the system could not start a thread for it")
                                : tr("too many files were open for it");
        QMetaObject::invokeMethod(
            this,
            [this, why] {
                emit replied(Reply{why, {}, {}, false});
            },
            Qt::QueuedConnection);
        return;
    }
    threadChecked_ = true;
    if (request == HeadersOnly) {
        manager_.head(QNetworkRequest(url_));
        return;
    }
    QNetworkReply* reply = manager_.get(QNetworkRequest(url_));
    // The toolkit's thread reads no further ahead of this one than this: room that it cannot find there ends
    // the program, where room that this one cannot find is told.
    constexpr qint64 readAheadBytes = 1 << 20;
    reply->setReadBufferSize(readAheadBytes);
    connect(reply, &QIODevice::readyRead, this, [this, reply] { takeBytes(reply); });
}

void HttpTransfer::takeBytes(QNetworkReply* reply)
try {
    const qint64 announced = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
    // The body goes to a file as it comes, so that the picture is read from there as an opened file is. Where
    // it must be kept in memory, the room for an announced body is sought at once, here, and not piece by
    // piece as the toolkit's thread takes room for what arrives.
    if (!body_)
        body_ = DownloadBody::inTemporaryFile(announced <= maxBodyBytes ? announced : 0);
    // A compressed body may unfold to any length, so what the server announces is not enough. No more than
    // has arrived: a read takes the room for all that it is allowed before it reads anything.
    const QByteArray piece = reply->read(std::min(reply->bytesAvailable(), maxBodyBytes + 1 - body_->size()));
    if (!body_->append(piece)) {
        failure_ = body_->failure();
        body_.reset();
        reply->abort();
        return;
    }
    if (body_->size() > maxBodyBytes || announced > maxBodyBytes) {
        tooLong_ = true;
        reply->abort();
    }
} catch (const std::bad_alloc&) {
    body_.reset();
    outOfMemory_ = true;
    reply->abort();
}

void HttpTransfer::finish(QNetworkReply* reply)
{
    Reply result{
        {}, reply->header(QNetworkRequest::ContentTypeHeader).toString(), {}, std::exchange(tooLong_, false)};
    if (body_) {
        result.bodyFile = body_->takeFile();
        result.body = body_->takeBytes();
        if (failure_.isEmpty())
            failure_ = body_->failure();
        body_.reset();
    }
    // Not errorString(), which quotes the address with its password. The server's own status line says
    // more to the user than the toolkit's name for it.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (std::exchange(outOfMemory_, false))
        result.error = tr("there was not enough memory for it");
    else if (const QString failure = std::exchange(failure_, {}); !failure.isEmpty())
        result.error = failure;
    else if (reply->error() != QNetworkReply::NoError && status >= 400)
        result.error = QString("%1 %2").arg(status).arg(
            reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString());
    else if (reply->error() != QNetworkReply::NoError)
        result.error =
            QString("%1 %2")
                .arg(reply->error())
                .arg(QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(reply->error()));
    emit replied(result);
}
