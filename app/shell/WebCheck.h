#pragma once

#include <QNetworkAccessManager>
#include <QUrl>

class QNetworkReply;

/// Fetches one page and shows it as plain text, unless it is the page that was shown last time.
/// A failure only reaches the log: nobody asked for this request.
class WebCheck : public QObject {
    Q_OBJECT

public:
    /// `settingsGroup` is where the digest of the last page is kept.
    WebCheck(QString title, const QString& settingsGroup, QObject* parent = nullptr);

    void start(const QUrl& address);

signals:
    void finished();

private:
    void readAnswer(QNetworkReply& reply);

    QString title_;
    QString digestKey_;
    QNetworkAccessManager network_;
};
