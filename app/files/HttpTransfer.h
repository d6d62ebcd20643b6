#pragma once

#include "files/DownloadBody.h"
#include "files/Transfer.h"

#include <QNetworkAccessManager>

#include <optional>

class HttpTransfer : public Transfer {
public:
    explicit HttpTransfer(QUrl url);

    void send(Request request) override;

private:
    void takeBytes(QNetworkReply* reply);
    void finish(QNetworkReply* reply);

    QUrl url_;
    std::optional<DownloadBody> body_; ///< From the first bytes of a body on.
    bool tooLong_ = false;
    bool outOfMemory_ = false;
    QString failure_; ///< Why the body could not be kept, in words for the user.
    bool threadChecked_ = false;
    QNetworkAccessManager manager_;
};
