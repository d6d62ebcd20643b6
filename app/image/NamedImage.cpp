#include "image/NamedImage.h"

#include "image/OvSourceImage.h"

QSize NamedImage::pictureSize() const
{
    return read_ ? read_->size() : size();
}
