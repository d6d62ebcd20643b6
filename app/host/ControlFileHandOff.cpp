#include "host/ControlFileHandOff.h"

#include "host/GasPipe.h"
#include "host/HostError.h"
#include "image/ImageLimits.h"
#include "image/NamedImage.h"

#include <QFile>
#include <QImageReader>

namespace {

QImage readPng(const QString& path)
{
    QFile file(path);
    QImageReader reader(&file, "png");
    reader.setAutoDetectImageFormat(false);
    const QImage picture = readWithinLimit(reader);
    if (picture.isNull())
        throw HostError("Input image appears not to be a PNG. Its path is: " + path);
    return picture;
}

} // namespace

ControlFileHandOff::ControlFileHandOff(const QString& controlFilePath)
{
    GasPipe::create(controlFilePath);
    if (!GasPipe::loadInstance())
        throw HostError("The control file is not well-formed XML: " + controlFilePath);

    const QString path = gasPipeInputPath();
    setImages(std::make_unique<OvSourceImage>(NamedImage(readPng(path), QUrl::fromLocalFile(path))));
    inputImage()->setFilename(path);
    outputImage()->setFilename(gasPipeOutputPath());
}

void ControlFileHandOff::writeBack()
{
    saveOutput(gasPipeOutputPath(), OvSourceImage::PngExport);
}
