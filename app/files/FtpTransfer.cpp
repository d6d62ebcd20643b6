#include "files/FtpTransfer.h"

#include "files/DownloadBody.h"
#include "support/RunLimits.h"
#include "support/ThreadStart.h"

#include <QMimeDatabase>
#include <QThread>
#include <curl/curl.h>

#include <atomic>
#include <new>
#include <optional>
#include <utility>

struct FtpTransfer::Job {
    void run(const QByteArray& address, Request request);

    // libcurl's callbacks. It gives up when fewer bytes are taken than it offers, and on a non-zero answer.
    static std::size_t takeBytes(char* bytes, std::size_t, std::size_t count, void* job);
    static int isAbandoned(void* job, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
    {
        return static_cast<Job*>(job)->abandoned;
    }

    std::atomic<bool> abandoned = false;
    bool tooLong = false;
    bool noThread = false; ///< The system refused the thread, so the request was never made.
    bool noFiles = false;  ///< ... for the run might open no more files.
    /// The body found no room, which libcurl would tell as a failure to write what it received.
    bool outOfMemory = false;
    CURLcode code = CURLE_FAILED_INIT;
    std::optional<DownloadBody> body; ///< From the first bytes on.
    QString failure;                  ///< Why the body could not be kept, in words for the user.
};

void FtpTransfer::Job::run(const QByteArray& address, Request request)
{
    const std::unique_ptr<CURL, void (*)(CURL*)> handle(curl_easy_init(), curl_easy_cleanup);
    CURL* curl = handle.get();
    if (!curl)
        return;
    curl_easy_setopt(curl, CURLOPT_URL, address.constData());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "ftp");
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_NOBODY, long(request == HeadersOnly));
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(maxBodyBytes));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, takeBytes);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, isAbandoned);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, this);
    code = curl_easy_perform(curl);
}

std::size_t FtpTransfer::Job::takeBytes(char* bytes, std::size_t, std::size_t count, void* job)
try {
    std::optional<DownloadBody>& body = static_cast<Job*>(job)->body;
    // To a file as it comes, so that the picture is read from there as an opened file is.
    if (!body)
        body = DownloadBody::inTemporaryFile();
    if (body->size() + qint64(count) > maxBodyBytes) {
        static_cast<Job*>(job)->tooLong = true;
        return 0;
    }
    if (!body->append(QByteArrayView(bytes, qsizetype(count)))) {
        static_cast<Job*>(job)->failure = body->failure();
        return 0;
    }
    return count;
} catch (const std::bad_alloc&) {
    static_cast<Job*>(job)->outOfMemory = true;
    return 0;
}

FtpTransfer::FtpTransfer(QUrl url) : url_(std::move(url))
{
    [[maybe_unused]] static const CURLcode initialised = curl_global_init(CURL_GLOBAL_DEFAULT);
}

FtpTransfer::~FtpTransfer()
{
    if (job_)
        job_->abandoned = true;
}

void FtpTransfer::send(Request request)
{
    job_ = std::make_shared<Job>();
    std::unique_ptr<QThread> thread(QThread::create(&Job::run, job_, url_.toEncoded(), request));
    connect(thread.get(), &QThread::finished, this, &FtpTransfer::finish);
    connect(thread.get(), &QThread::finished, thread.get(), &QObject::deleteLater);
    // The transfer needs no event loop, and the toolkit's dispatcher would open a file on the new thread,
    // after `startThread` has seen that one may be opened.
    giveInertEventDispatcher(*thread);
    if (startThread(*thread)) {
        thread.release(); // to its own `finished`
        return;
    }
    dropUnusedEventDispatcher(*thread);
    job_->noThread = true;
    job_->noFiles = !descriptorsCanOpen(descriptorsForAThread);
    QMetaObject::invokeMethod(this, &FtpTransfer::finish, Qt::QueuedConnection);
}

void FtpTransfer::finish()
{
    const QMimeType type = QMimeDatabase().mimeTypeForFile(url_.fileName(), QMimeDatabase::MatchExtension);
    // The server may tell the size first, and then libcurl refuses it itself.
    Reply reply{{}, type.name(), {}, job_->tooLong || job_->code == CURLE_FILESIZE_EXCEEDED};
    if (job_->body) {
        reply.bodyFile = job_->body->takeFile();
        reply.body = job_->body->takeBytes();
        if (job_->failure.isEmpty())
            job_->failure = job_->body->failure();
        job_->body.reset();
    }
    if (job_->noThread && job_->noFiles)
        reply.error = tr("too many files were open for it");
    else if (job_->noThread)
        reply.error = tr("the system could not start a thread for it");
    else if (job_->outOfMemory || job_->code == CURLE_OUT_OF_MEMORY)
        reply.error = tr("there was not enough memory for it");
    else if (!job_->failure.isEmpty())
        reply.error = job_->failure;
    else if (job_->code != CURLE_OK)
        reply.error = QString("%1 %2").arg(job_->code).arg(curl_easy_strerror(job_->code));
    emit replied(reply);
}
