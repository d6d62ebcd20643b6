/*
 * Takes over a picture named by a control file and later writes the cut-out to the path the same
 * file names. The constructor loads the control file as the current `GasPipe`, reads the PNG it
 * names, and checks the output path before work begins. `adoptArriving` swaps in a newer control
 * file but keeps the picture. Failures leave as `HostError`, except in `rereadControlFile`, which
 * logs them.
 */
#include "host/ControlFileHandOff.h"

#include "host/GasPipe.h"
#include "host/HostError.h"
#include "image/ImageLimits.h"
#include "image/NamedImage.h"
#include "support/AppLog.h"
#include "support/SafeRead.h"
#include "support/SafeWrite.h"
#include "support/SystemNames.h"

#include <QFileInfo>
#include <QImageReader>

#include <new>

namespace {

// Consulted after a failed read, to choose between the messages for a damaged PNG and for another
// kind of file.
const QByteArray pngSignature("\x89PNG\r\n\x1a\n", 8);

// Returns a picture that is not null, or throws. The checks run from the path to the contents, so
// that each failure gets the most exact message.
QImage readPng(const QString& controlFilePath, const QString& path)
{
    // Without a "src", the path is the control file's folder and a slash.
    if (path.endsWith('/'))
        throw HostError("The control file names no \"imageIn\" file for the picture: " + controlFilePath);
    if (!existsOnSystem(path))
        throw HostError("Input image does not exist. Its path is: " + path);
    CheckedFile file(path);
    if (const QString refusal = openRegularFile(file); !refusal.isEmpty())
        throw HostError("Input image cannot be read. " + refusal + " Its path is: " + path);
    // Tested before decoding, or an empty file would get one of the vaguer messages below.
    if (file.size() == 0)
        throw HostError("Input image is empty. Its path is: " + path);
    QImage picture;
    ReadingFaults faults;
    HandOff::readTelling(QFileInfo(path).fileName(), &file, [&] {
        QImageReader reader(&file, "png");
        // Holds the reader to its PNG handler; otherwise it could go by the contents and accept
        // another format.
        reader.setAutoDetectImageFormat(false);
        picture = readWithinLimit(reader, &faults);
    });
    // From here the causes go from the most specific to the least, and the last test takes
    // whatever is left.
    if (picture.isNull() && faults.tooLarge.isValid())
        throw HostError(tooLargeText(faults.tooLarge, faults.bound) + " Its path is: " + path);
    if (picture.isNull() && faults.endsEarly)
        throw HostError(
            "Input image ends early: it may not have been copied or written whole. Its path is: " + path);
    // The toolkit tells no damaged PNG from a file of another kind.
    if (picture.isNull() && file.seek(0) && file.peek(pngSignature.size()) == pngSignature) {
        throw HostError("Input image cannot be read as a PNG, although it begins as one: it may be damaged" +
                        (faults.reason.isEmpty() ? QString() : " (" + faults.reason + ")") +
                        ". Its path is: " + path);
    }
    if (picture.isNull())
        throw HostError("Input image appears not to be a PNG. Its path is: " + path);
    return picture;
}

/// Now, and not at Save and Apply, when the user's cut-out would go with the refusal.
void requireWayBack(const QString& controlFilePath, const QString& outputPath)
{
    // Without a "src", the path is the control file's folder and a slash.
    if (outputPath.endsWith('/'))
        throw HostError("The control file names no \"imageOut\" file for the cut-out: " + controlFilePath);
    if (const QString reason = whyFileCannotBeWritten(outputPath); !reason.isEmpty())
        throw HostError("Unable to write the cut-out to " + outputPath + ": " + reason);
}

} // namespace

// The control file must be loaded first, since both paths come from it.
ControlFileHandOff::ControlFileHandOff(const QString& controlFilePath)
{
    GasPipe::create(controlFilePath);
    if (!GasPipe::loadInstance())
        throw HostError("The control file is not well-formed XML: " + controlFilePath);

    const QString path = gasPipeInputPath();
    const NamedImage received(readPng(controlFilePath, path), QUrl::fromLocalFile(path));
    std::unique_ptr<OvSourceImage> picture;
    readTelling(QFileInfo(path).fileName(), nullptr, [&] {
        picture = std::make_unique<OvSourceImage>(received, OvSourceImage::Telling::Later);
        // An object can be moved only from the thread it lives in, so this happens in the function
        // that creates it, whichever thread runs that.
        picture->moveToThread(QCoreApplication::instance()->thread());
    });
    // Waits until the picture belongs to the application's thread; it was built with
    // `Telling::Later`.
    picture->tellReading();
    // Gives up `picture`; from here the images are reached through `inputImage` and `outputImage`.
    setImages(std::move(picture));
    requireWayBack(controlFilePath, gasPipeOutputPath());
    inputImage()->setFilename(path);
    outputImage()->setFilename(gasPipeOutputPath());
}

void ControlFileHandOff::adoptArriving(const QString& controlFilePath)
{
    // A local until both checks have passed. A throw destroys just this new pipe, and `adopt`
    // comes last.
    auto pipe = std::make_unique<GasPipe>(controlFilePath);
    if (!pipe->read())
        throw HostError("The control file is not well-formed XML: " + controlFilePath);
    requireWayBack(controlFilePath, pipe->outputPath());
    GasPipe::adopt(std::move(pipe));
}

void ControlFileHandOff::writeBack()
{
    // The path is asked for at each call, so an adopted control file decides where the cut-out
    // goes.
    saveOutput(gasPipeOutputPath(), OvSourceImage::PngExport);
}

// The `try` spans the whole body, so a failure while fetching the current path is caught too.
// Exceptions of other types still pass through.
void rereadControlFile()
try {
    ControlFileHandOff::adoptArriving(GasPipe::currentPath());
} catch (const HostError& error) {
    appLog() << QString::fromUtf8(error.what());
} catch (const std::bad_alloc&) {
    appLog() << "Out of memory while reading the control file again";
}
