#pragma once

#include <QFileInfo>
#include <QImage>
#include <QUrl>

#include <utility>

/// A picture that was dropped, pasted, downloaded or grabbed, and the address it came from, if any.
/// A picture that came as a file also carries that file's bytes, so that it can be read as an opened file is.
class NamedImage : public QImage {
public:
    explicit NamedImage(const QImage& image = {}, QUrl url = {}, QByteArray encoded = {})
        : QImage(image), url_(std::move(url)), encoded_(std::move(encoded))
    {}

    const QUrl& url() const { return url_; }
    /// The last component of the address's path.
    QString fileName() const { return QFileInfo(url_.path()).fileName(); }
    /// The file the picture was decoded from; empty when it came as pixels.
    const QByteArray& encoded() const { return encoded_; }

private:
    QUrl url_;
    QByteArray encoded_;
};
