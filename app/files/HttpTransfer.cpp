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
    if (body_.size() > maxBodyBytes || announced > maxBodyBytes)
        reply->abort();
}

void HttpTransfer::finish(QNetworkReply* reply)
{
    Reply result{{}, reply->header(QNetworkRequest::ContentTypeHeader).toString(), std::exchange(body_, {})};
    // Not errorString(), which quotes the address with its password.
    if (reply->error() != QNetworkReply::NoError)
        result.error =
            QString("%1 %2")
                .arg(reply->error())
                .arg(QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(reply->error()));
    emit replied(result);
}
