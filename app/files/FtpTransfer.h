#pragma once

#include "files/Transfer.h"

#include <QTimer>
#include <curl/curl.h>

/// FTP through libcurl, which is given a turn at short intervals so that the window never waits for it.
/// The protocol has no content types: the file's suffix stands in.
class FtpTransfer : public Transfer {
public:
    explicit FtpTransfer(QUrl url);
    ~FtpTransfer() override;

    void send(Request request) override;

private:
    static std::size_t takeBytes(char* bytes, std::size_t, std::size_t count, void* transfer);
    void advance();
    void finish(CURLcode code);

    QUrl url_;
    QByteArray body_;
    CURLM* driver_;
    CURL* connection_;
    QTimer turn_;
};
