#pragma once

#include <QImage>
#include <QObject>

/// An image that tells the filters behind it when it is replaced.
class EffectImage : public QObject {
    Q_OBJECT

public:
    /// The reference stays valid, and follows `setImage`.
    const QImage& image() const { return image_; }

    void setImage(const QImage& image)
    {
        image_ = image;
        emit imageChanged();
    }

signals:
    void imageChanged();

private:
    QImage image_;
};
