/*
 * Fetches an address without blocking and compares the MD5 of the answer's trimmed text with the
 * digest kept in the settings, to tell whether there is anything new to show. `start` returns at
 * once; when the reply finishes, `readAnswer` judges it, and `finished()` follows whether or not a
 * box was opened.
 */
#include "shell/WebCheck.h"

#include "image/Digests.h"
#include "support/AppLog.h"
#include "support/MainFrame.h"

#include <QMessageBox>
#include <QNetworkReply>
#include <QSettings>

namespace {
/// More would not fit in a message box.
constexpr qint64 LongestAnswer = 4096;
} // namespace

WebCheck::WebCheck(QString title, const QString& settingsGroup, QObject* parent)
    : QObject(parent), title_(std::move(title)), digestKey_(settingsGroup + "/Digest")
{}

void WebCheck::start(const QUrl& address)
{
    QNetworkReply* reply = network_.get(QNetworkRequest(address));
    // Aborting finishes the reply with an error, so `readAnswer` logs a page that is too long
    // instead of showing part of it.
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received) {
        if (received > LongestAnswer)
            reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        readAnswer(*reply);
        // The reply is still emitting its signal here, so it may only be deleted later.
        reply->deleteLater();
        emit finished();
    });
}

void WebCheck::readAnswer(QNetworkReply& reply)
{
    if (reply.error() != QNetworkReply::NoError) {
        appLog() << title_ << ": no usable answer from " << reply.url().host() << ", error " << reply.error();
        return;
    }
    const QString text = QString::fromUtf8(reply.read(LongestAnswer)).trimmed();
    const QByteArray digest = hashOfString(text, QCryptographicHash::Md5).toHex();
    QSettings settings;
    // With no digest stored yet the value is empty and differs from the 32 hex digits, so a first
    // page is shown. An empty page leaves the stored digest alone.
    if (text.isEmpty() || digest == settings.value(digestKey_).toByteArray())
        return;
    settings.setValue(digestKey_, digest);

    auto* box = new QMessageBox(QMessageBox::Information, title_, text, QMessageBox::Ok, dialogParent());
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Returns without waiting for the user, so `finished()` is emitted while the box is still
    // open.
    box->open();
}
