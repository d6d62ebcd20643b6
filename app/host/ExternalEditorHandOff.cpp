#include "host/ExternalEditorHandOff.h"

#include "host/HostError.h"
#include "support/MemoryShortage.h"
#include "support/ProductStrings.h"
#include "support/SafeRead.h"
#include "support/SafeWrite.h"
#include "support/SystemNames.h"
#include "support/Warning.h"

#include <QFile>
#include <QFileInfo>

#include <new>

namespace {

/// Whether the PNG or TIFF file that `picture` was read from has more bits a sample than were kept. Asked of
/// the picture, which learnt it from the file that it read: the name may have come to mean another by now.
bool wasReducedInDepth(const OvSourceImage& picture)
{
    return picture.storedBitsPerSample() > (picture.format() == PxPixelColour8 ? 8 : 16);
}

/// Whether the TIFF file that `picture` was read from holds colours that a cut-out, which is RGB, cannot hold
/// as they came: inks or CIE L*a*b*. Grey, a palette and YCbCr are RGB's own colours in other words.
bool holdsColoursOtherThanRgb(const OvSourceImage& picture)
{
    const QString& colours = picture.storedTiffColours();
    return colours == "CMYK" || colours == "inks" || colours == "CIE L*a*b*";
}

} // namespace

ExternalEditorHandOff::ExternalEditorHandOff(const QString& path) : path_(path), stamp_(stampOf(path))
{
    const unsigned shortagesBefore = memoryShortages();
    CheckedFile file(path);
    const QString refusal = openRegularFile(file);
    std::unique_ptr<OvSourceImage> picture;
    readTelling(QFileInfo(path).fileName(), refusal.isEmpty() ? &file : nullptr, [&] {
        picture = std::make_unique<OvSourceImage>(file, refusal, OvSourceImage::Telling::Later);
        picture->moveToThread(QCoreApplication::instance()->thread());
    });
    picture->tellReading();
    // The user has been told why, and the host learns it from the status.
    if (!picture->isValid() && memoryShortages() != shortagesBefore)
        throw std::bad_alloc();
    if (!picture->isValid()) {
        // On one line, for standard error and the log, which are all that a host's developer sees.
        const QString reason = picture->whyNotRead().simplified();
        throw HostError("Unable to read the host's image " + path + (reason.isEmpty() ? "" : ": " + reason));
    }
    // Now, and not at the end, when the user's work would go with the refusal.
    requireWayBack(*picture);
    setImages(std::move(picture));
}

void ExternalEditorHandOff::requireWayBack(const OvSourceImage& picture) const
{
    if (picture.exportType() == OvSourceImage::NoExportType) {
        showWarning(tr("A cut-out cannot be saved in the file %1\n\nPlease have the picture sent as a PNG "
                       "or TIFF file.")
                        .arg(path_));
        throw HostError("The host's image is neither PNG nor TIFF: " + path_);
    }
    if (wasReducedInDepth(picture)) {
        showWarning(
            tr("Saving a cut-out in the file %1 would reduce it to 8 bits per channel.\n\nPlease have the "
               "picture sent in 8-bit or 16-bit RGB, as a PNG file or as a TIFF file without tiles.")
                .arg(path_));
        throw HostError("The host's image cannot be kept at its depth: " + path_);
    }
    if (holdsColoursOtherThanRgb(picture)) {
        showWarning(
            tr("Saving a cut-out in the file %1 would turn its %2 colours into RGB.\n\nPlease have the "
               "picture sent in 8-bit or 16-bit RGB, as a PNG file or as a TIFF file without tiles.")
                .arg(path_, picture.storedTiffColours()));
        throw HostError("The host's image holds " + picture.storedTiffColours() +
                        " colours, which a cut-out cannot keep: " + path_);
    }
    if (const QString reason = whyFileCannotBeWritten(path_); !reason.isEmpty()) {
        showWarning(tr("A cut-out cannot be saved in the file %1, because the file or its folder cannot be "
                       "written.\n\nPlease allow changes to the file and its folder, or have the picture "
                       "sent from a folder of your own.")
                        .arg(path_));
        throw HostError("Unable to write the cut-out to " + path_ + ": " + reason);
    }
}

QString ExternalEditorHandOff::questionBeforeWriting() const
{
    const std::optional<FileStamp> now = stampOf(path_);
    if (now && now == stamp_)
        return {};
    if (!existsOnSystem(path_)) {
        return tr("The file %1 has been removed since %2 opened it.\n\nDo you want to save the cut-out in "
                  "its place?")
            .arg(path_, ProductStrings::displayName);
    }
    return tr("The file %1 has changed since %2 opened it, perhaps in another program.\n\nDo you want to "
              "replace it with the cut-out?")
        .arg(path_, ProductStrings::displayName);
}

void ExternalEditorHandOff::writeBack()
{
    // Stored as the host's file was, so that the host shows the cut-out as it showed its picture, whether it
    // turns a picture by the tag or not, and the file keeps the width and height that it had; and packed as
    // it was, so that it keeps its size too.
    saveOutput(path_, inputImage()->exportType(), inputImage()->storedOrientation(),
               inputImage()->storedTiffPacking());
    stamp_ = stampOf(path_);
}
