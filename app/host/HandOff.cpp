#include "host/HandOff.h"

#include "host/HostError.h"

void HandOff::setImages(std::unique_ptr<OvSourceImage> input, std::unique_ptr<OvSourceImage> output)
{
    input_ = std::move(input);
    output_ = output ? std::move(output) : std::make_unique<OvSourceImage>(*input_);
    if (!input_->isValid() || !output_->isValid())
        throw std::bad_alloc();
}

void HandOff::saveOutput(const QString& path, OvSourceImage::ExportType type, int orientation)
{
    output_->setFilename(path);
    output_->setExportType(type);
    if (QString why; !output_->save(&why, orientation))
        throw HostError("Unable to write the cut-out to " + path + (why.isEmpty() ? QString() : ": " + why));
}
