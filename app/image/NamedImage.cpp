/*
 * Answers a picture's name and size, whether it holds pixels or an already read file.
 */
#include "image/NamedImage.h"

#include "image/OvSourceImage.h"

QString NamedImage::shownName() const
{
    if (QString name = fileName(); !name.isEmpty())
        return name;
    return shownName_.isEmpty() ? url_.host() : shownName_;
}

QSize NamedImage::pictureSize() const
{
    return read_ ? read_->size() : size();
}
