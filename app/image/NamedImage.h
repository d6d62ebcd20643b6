#pragma once

#include <QFileInfo>
#include <QImage>
#include <QUrl>

#include <memory>
#include <utility>

class OvSourceImage;

/// A picture that was dropped, pasted, downloaded or grabbed, and the address it came from, if any.
/// A picture that came as a file carries either that file's bytes, or the file already read as an opened file
/// is read, so that the document takes it as it would the opened file.
class NamedImage : public QImage {
public:
    explicit NamedImage(const QImage& image = {}, QUrl url = {}, QByteArray encoded = {})
        : QImage(image), url_(std::move(url)), encoded_(std::move(encoded))
    {}
    /// A file that `read` read: the document takes its pixels from there, once, and reads nothing again.
    /// The image itself stays null.
    static NamedImage ofRead(std::shared_ptr<OvSourceImage> read, QUrl url)
    {
        NamedImage image({}, std::move(url));
        image.read_ = std::move(read);
        return image;
    }

    const QUrl& url() const { return url_; }
    /// The last component of the address's path.
    QString fileName() const { return QFileInfo(url_.path()).fileName(); }
    /// The same picture, shown to the user by `name` where it has no file name: the name that the program
    /// that dropped it gave, or words that say what it is.
    NamedImage shownAs(QString name) const
    {
        NamedImage image(*this);
        image.shownName_ = std::move(name);
        return image;
    }
    /// What the user is told the picture is: its file's name, else the name that it is shown by, else the
    /// host of its address; empty where nothing is known of it.
    QString shownName() const;
    /// The file the picture was decoded from; empty when it came as pixels or was read already.
    const QByteArray& encoded() const { return encoded_; }
    /// The file as it was read, shared by the copies, until the document takes its pixels; null when the
    /// picture came otherwise.
    OvSourceImage* read() const { return read_.get(); }

    /// The size of the picture, whichever way it came.
    QSize pictureSize() const;
    bool hasPicture() const { return !pictureSize().isEmpty(); }

private:
    QUrl url_;
    QString shownName_;
    QByteArray encoded_;
    std::shared_ptr<OvSourceImage> read_;
};
