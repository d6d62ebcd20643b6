#pragma once

#include "files/Transfer.h"

#include <QNetworkAccessManager>

class HttpTransfer : public Transfer {
public:
    explicit HttpTransfer(QUrl url);

    void send(Request request) override;

private:
    void takeBytes(QNetworkReply* reply);
    void finish(QNetworkReply* reply);

    QUrl url_;
    QByteArray body_;
    bool tooLong_ = false;
    bool outOfMemory_ = false;
    bool threadChecked_ = false;
    QNetworkAccessManager manager_;
};
