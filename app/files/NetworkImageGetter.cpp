#include "files/NetworkImageGetter.h"

#include "files/Addresses.h"
#include "files/FtpTransfer.h"
#include "files/HttpTransfer.h"
#include "image/ImageLimits.h"
#include "image/OvSourceImage.h"
#include "support/AppLog.h"

#include <QBuffer>
#include <QDebug>
#include <QFileInfo>
#include <QImageReader>

namespace {

constexpr char failurePrefix[] = "NetworkImageGetter: Failed to load image";

std::unique_ptr<Transfer> transferFor(const QUrl& url)
{
    if (url.scheme() == "ftp")
        return std::make_unique<FtpTransfer>(url);
    return std::make_unique<HttpTransfer>(url);
}

QByteArray formatNamedIn(const QString& contentType)
{
    for (const QByteArray& format : QImageReader::supportedImageFormats()) {
        // An SVG file can draw the user's own files into itself.
        if (!format.startsWith("svg") && contentType.contains(format))
            return format;
    }
    return {};
}

} // namespace

NetworkImageGetter::NetworkImageGetter(const QUrl& url) : url_(url), transfer_(transferFor(url))
{
    connect(transfer_.get(), &Transfer::replied, this, &NetworkImageGetter::replyFinished);
}

void NetworkImageGetter::start()
{
    transfer_->send(Transfer::HeadersOnly);
}

void NetworkImageGetter::replyFinished(const Transfer::Reply& reply)
{
    if (!reply.error.isEmpty()) {
        qDebug() << "NetworkImageGetter:" << shownAddress(url_) << " NetworkReply Error: " << reply.error;
        emit failed(reply.tooLong ? tr("The download is larger than %1 MB, the most that is taken.")
                                        .arg(Transfer::maxBodyBytes >> 20)
                                  : tr("The download failed: %1.").arg(reply.error));
    } else if (!format_.isEmpty()) {
        decode(reply);
    } else if (chooseFormat(reply.contentType)) {
        transfer_->send(Transfer::WithBody);
        return;
    }
    emit finished();
}

bool NetworkImageGetter::chooseFormat(const QString& contentType)
{
    qDebug() << "NetworkImageGetter:" << shownAddress(url_) << " Content type: " << contentType;
    if (!contentType.contains("image")) {
        emit failed(tr("The address leads to \"%1\", which is no picture.").arg(contentType));
        return false;
    }
    format_ = formatNamedIn(contentType);
    if (format_.isEmpty()) {
        appLog() << failurePrefix << shownAddress(url_) << "Unsupported content type: " << contentType;
        emit failed(tr("Pictures of the type \"%1\" cannot be opened.").arg(contentType));
    }
    return !format_.isEmpty();
}

void NetworkImageGetter::decode(const Transfer::Reply& reply)
{
    // Read from the file that the body was written to, as a received file is, or from memory where it was
    // kept there.
    QBuffer buffer;
    buffer.setData(reply.body);
    buffer.open(QIODevice::ReadOnly);
    QIODevice& body = reply.bodyFile ? *reply.bodyFile : buffer;
    // A server may name another type than it sends; the type it names is for what its contents do not tell.
    // Never a drawing, whatever it names.
    QByteArray sent = formatByContents(body);
    if (sent.isEmpty() || sent.startsWith("svg"))
        sent = format_;
    ReadingFaults faults;
    std::shared_ptr<OvSourceImage> read;
    try {
        read = OvSourceImage::readReceivedFile(body, sent, QFileInfo(url_.path()).fileName(), faults);
    } catch (const std::bad_alloc&) {
        appLog() << failurePrefix << shownAddress(url_) << ", format: " << format_ << ", out of memory";
        emit failed(tr("There was not enough memory to read it."));
        return;
    }
    if (!read) {
        appLog() << failurePrefix << shownAddress(url_) << ", format: " << format_ << faults.reason;
        emit failed(refusalText(faults));
        return;
    }
    qDebug() << shownAddress(url_) << "NetworkImageGetter: Loaded image" << format_ << read->size();
    emit imageReceived(NamedImage::ofRead(std::move(read), url_.adjusted(QUrl::RemovePassword)));
}
