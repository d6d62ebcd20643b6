#pragma once

#include "files/Transfer.h"

#include <memory>

/// FTP through libcurl. Each request has a thread, because libcurl waits for some of a server's answers
/// however it is driven. The protocol has no content types: the file's suffix stands in.
class FtpTransfer : public Transfer {
public:
    explicit FtpTransfer(QUrl url);
    ~FtpTransfer() override;

    void send(Request request) override;

private:
    struct Job;

    void finish();

    QUrl url_;
    std::shared_ptr<Job> job_; ///< Shared with its thread, which may outlive us.
};
