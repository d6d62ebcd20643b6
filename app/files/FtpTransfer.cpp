#include "files/FtpTransfer.h"

#include <QMimeDatabase>

#include <new>
#include <utility>

namespace {

constexpr int turnMilliseconds = 5;
constexpr long bytesPerRead = 512 << 10;

} // namespace

FtpTransfer::FtpTransfer(QUrl url) : url_(std::move(url))
{
    [[maybe_unused]] static const CURLcode initialised = curl_global_init(CURL_GLOBAL_DEFAULT);
    driver_ = curl_multi_init();
    connection_ = curl_easy_init();

    curl_easy_setopt(connection_, CURLOPT_URL, url_.toEncoded().constData());
    curl_easy_setopt(connection_, CURLOPT_PROTOCOLS_STR, "ftp");
    curl_easy_setopt(connection_, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(connection_, CURLOPT_BUFFERSIZE, bytesPerRead);
    curl_easy_setopt(connection_, CURLOPT_WRITEFUNCTION, takeBytes);
    curl_easy_setopt(connection_, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(connection_, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(maxBodyBytes));
    connect(&turn_, &QTimer::timeout, this, &FtpTransfer::advance);
}

FtpTransfer::~FtpTransfer()
{
    curl_multi_remove_handle(driver_, connection_);
    curl_easy_cleanup(connection_);
    curl_multi_cleanup(driver_);
}

void FtpTransfer::send(Request request)
{
    curl_easy_setopt(connection_, CURLOPT_NOBODY, long(request == HeadersOnly));
    curl_multi_add_handle(driver_, connection_);
    turn_.start(turnMilliseconds);
}

/// Taking fewer bytes than are offered ends the request.
std::size_t FtpTransfer::takeBytes(char* bytes, std::size_t, std::size_t count, void* transfer)
try {
    QByteArray& body = static_cast<FtpTransfer*>(transfer)->body_;
    if (body.size() + qint64(count) > maxBodyBytes)
        return 0;
    body.append(bytes, qsizetype(count));
    return count;
} catch (const std::bad_alloc&) {
    return 0;
}

void FtpTransfer::advance()
{
    int running = 0;
    const bool advanced = curl_multi_perform(driver_, &running) == CURLM_OK;
    if (advanced && running > 0)
        return;
    int moreMessages = 0;
    const CURLMsg* message = curl_multi_info_read(driver_, &moreMessages);
    finish(advanced && message ? message->data.result : CURLE_FAILED_INIT);
}

void FtpTransfer::finish(CURLcode code)
{
    turn_.stop();
    curl_multi_remove_handle(driver_, connection_);

    const QMimeType type = QMimeDatabase().mimeTypeForFile(url_.fileName(), QMimeDatabase::MatchExtension);
    Reply result{{}, type.name(), std::exchange(body_, {})};
    if (code != CURLE_OK)
        result.error = QString("%1 %2").arg(code).arg(curl_easy_strerror(code));
    emit replied(result);
}
