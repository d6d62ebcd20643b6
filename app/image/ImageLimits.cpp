#include "image/ImageLimits.h"

#include <QImageReader>

QImage readWithinLimit(QImageReader& reader)
{
    // The toolkit counts mebibytes, and reads some files at eight bytes a pixel.
    QImageReader::setAllocationLimit(int(maxImagePixels * sizeof(QRgba64) >> 20));
    reader.setAutoTransform(false);

    const QSize claimed = reader.size();
    if (claimed.isValid() && !isReadableSize(claimed.width(), claimed.height()))
        return {};
    const QImage image = reader.read();
    return isReadableSize(image.width(), image.height()) ? image : QImage();
}
