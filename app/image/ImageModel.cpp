#include "image/ImageModel.h"

namespace {

ImageModel* installedModel = nullptr;

} // namespace

ImageModel::~ImageModel()
{
    if (installedModel == this)
        installedModel = nullptr;
}

ImageModel& ImageModel::installed()
{
    static ImageModel none;
    return installedModel ? *installedModel : none;
}

void ImageModel::install(ImageModel* model)
{
    installedModel = model;
}
