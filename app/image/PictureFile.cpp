#include "image/PictureFile.h"

#include "image/ImageLimits.h"
#include "support/SafeRead.h"

#include <QImageReader>

QImage readPictureFile(const QString& path)
{
    CheckedFile file(path);
    if (!openRegularFile(file).isEmpty())
        return {};
    // The name's suffix is the reader's first guess at the format, as when it opens a file itself.
    QImageReader reader(&file, formatToRead(file));
    return readWithinLimit(reader);
}
