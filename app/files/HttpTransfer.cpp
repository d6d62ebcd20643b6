#include "files/HttpTransfer.h"

#include <QMetaEnum>
#include <QNetworkReply>

#include <utility>

HttpTransfer::HttpTransfer(QUrl url) : url_(std::move(url))
{
    manager_.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    connect(&manager_, &QNetworkAccessManager::finished, this, &HttpTransfer::finish);
}

void HttpTransfer::send(Request request)
{
    if (request == HeadersOnly) {
        manager_.head(QNetworkRequest(url_));
        return;
    }
    QNetworkReply* reply = manager_.get(QNetworkRequest(url_));
    connect(reply, &QIODevice::readyRead, this, [this, reply] { takeBytes(reply); });
}

void HttpTransfer::takeBytes(QNetworkReply* reply)
{
    // A compressed body may unfold to any length, so what the server announces is not enough.
    body_ += reply->read(maxBodyBytes + 1 - body_.size());
    const qint64 announced = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
    if (body_.size() > maxBodyBytes || announced > maxBodyBytes) {
        tooLong_ = true;
        reply->abort();
    }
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
    if (reply->error() != QNetworkReply::NoError && status >= 400)
        result.error = QString("%1 %2").arg(status).arg(
            reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString());
    else if (reply->error() != QNetworkReply::NoError)
        result.error =
            QString("%1 %2")
                .arg(reply->error())
                .arg(QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(reply->error()));
    emit replied(result);
}
