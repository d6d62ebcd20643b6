#include "files/HttpTransfer.h"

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
    if (!threadChecked_ && !threadsCanStart(QHostAddress(url_.host()).isNull() ? 2 : 1)) {
        QMetaObject::invokeMethod(
            this,
            [this] {
                emit replied(Reply{tr("the system could not start a thread for it"), {}, {}, false});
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
    // The room for an announced body is sought at once, here, and not piece by piece as the toolkit's thread
    // takes room for what arrives.
    if (body_.isEmpty() && announced > 0 && announced <= maxBodyBytes)
        body_.reserve(announced);
    // A compressed body may unfold to any length, so what the server announces is not enough. No more than
    // has arrived: a read takes the room for all that it is allowed before it reads anything.
    body_ += reply->read(std::min(reply->bytesAvailable(), maxBodyBytes + 1 - body_.size()));
    if (body_.size() > maxBodyBytes || announced > maxBodyBytes) {
        tooLong_ = true;
        reply->abort();
    }
} catch (const std::bad_alloc&) {
    body_ = {};
    outOfMemory_ = true;
    reply->abort();
}

void HttpTransfer::finish(QNetworkReply* reply)
{
    Reply result{{},
                 reply->header(QNetworkRequest::ContentTypeHeader).toString(),
                 std::exchange(body_, {}),
                 std::exchange(tooLong_, false)};
    // Not errorString(), which quotes the address with its password. The server's own status line says
    // more to the user than the toolkit's name for it.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (std::exchange(outOfMemory_, false))
        result.error = tr("there was not enough memory for it");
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
