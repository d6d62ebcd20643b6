#include "host/ExternalEditorHandOff.h"

#include "host/HostError.h"
#include "support/Warning.h"

ExternalEditorHandOff::ExternalEditorHandOff(const QString& path) : path_(path)
{
    auto picture = std::make_unique<OvSourceImage>(path);
    if (!picture->isValid())
        throw HostError("Unable to read the host's image " + path);
    // Now, and not at the end, when the user's work would go with the refusal.
    if (picture->exportType() == OvSourceImage::NoExportType) {
        showWarning(tr("A cut-out cannot be saved in the file %1\n\nPlease have the picture sent as a PNG "
                       "or TIFF file.")
                        .arg(path));
        throw HostError("The host's image is neither PNG nor TIFF: " + path);
    }
    setImages(std::move(picture));
}

void ExternalEditorHandOff::writeBack()
{
    saveOutput(path_, inputImage()->exportType());
}
