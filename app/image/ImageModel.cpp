/*
 * Hands the installing, finding and, on destruction, uninstalling of a model to one `HostSlot`.
 */
#include "image/ImageModel.h"

#include "support/HostSlot.h"

ImageModel::~ImageModel()
{
    HostSlot<ImageModel>::uninstall(this);
}

ImageModel& ImageModel::installed()
{
    return HostSlot<ImageModel>::get();
}

void ImageModel::install(ImageModel* model)
{
    HostSlot<ImageModel>::install(model);
}
