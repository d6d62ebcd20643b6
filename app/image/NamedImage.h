#pragma once

#include <QFileInfo>
#include <QImage>
#include <QUrl>

#include <utility>

/// A picture that was dropped, pasted, downloaded or grabbed, and the address it came from, if any.
class NamedImage : public QImage {
public:
    explicit NamedImage(const QImage& image = {}, QUrl url = {}) : QImage(image), url_(std::move(url)) {}

    const QUrl& url() const { return url_; }
    /// The last component of the address's path.
    QString fileName() const { return QFileInfo(url_.path()).fileName(); }

private:
    QUrl url_;
};
