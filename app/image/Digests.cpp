/*
 * Feeds text and pixmaps, once turned into UTF-8 bytes and images, through the byte and image
 * digests, keeping no state between calls.
 */
#include "image/Digests.h"

#include <QImage>
#include <QPixmap>

QByteArray hashOfBytes(const QByteArray& data, QCryptographicHash::Algorithm algorithm)
{
    return QCryptographicHash::hash(data, algorithm);
}

QByteArray hashOfString(const QString& text, QCryptographicHash::Algorithm algorithm)
{
    return hashOfBytes(text.toUtf8(), algorithm);
}

QByteArray hashOfImage(const QImage& image, QCryptographicHash::Algorithm algorithm)
{
    // Views the pixels without copying them; width, height and format stay out of the digest.
    return QCryptographicHash::hash(QByteArrayView(image.constBits(), image.sizeInBytes()), algorithm);
}

QByteArray hashOfPixmap(const QPixmap& pixmap, QCryptographicHash::Algorithm algorithm)
{
    return hashOfImage(pixmap.toImage(), algorithm);
}
