#include "image/ImageLimits.h"

#include <QCoreApplication>
#include <QImageReader>

QImage readWithinLimit(QImageReader& reader, QSize* tooLarge)
{
    // The toolkit counts mebibytes, and reads some files at eight bytes a pixel.
    QImageReader::setAllocationLimit(int(maxImagePixels * sizeof(QRgba64) >> 20));
    reader.setAutoTransform(false);

    const QSize claimed = reader.size();
    if (claimed.isValid() && !isReadableSize(claimed.width(), claimed.height())) {
        if (tooLarge && !claimed.isEmpty())
            *tooLarge = claimed;
        return {};
    }
    const QImage image = reader.read();
    return isReadableSize(image.width(), image.height()) ? image : QImage();
}

QString tooLargeText(QSize size)
{
    return QCoreApplication::translate(
               "ImageLimits", "The picture is too large: it has %1 x %2 pixels, and at most %3 million "
                              "can be opened.")
        .arg(size.width())
        .arg(size.height())
        .arg(maxImagePixels / 1'000'000);
}
