/*
 * Holds the host's picture and the output image, and turns the outcome of writing back into a text
 * for the user and, later, an exception for the caller. `setImages` must come before `saveOutput`,
 * which works on the output image. `handBack` records how the latest attempt went, and
 * `requireHandedBack` reads that record.
 */
#include "host/HandOff.h"

#include "host/HostError.h"
#include "support/AppLog.h"

#include <QFileInfo>

#include <new>

namespace {

HandOff::ReadingTeller readingTeller;

} // namespace

void HandOff::setReadingTeller(ReadingTeller teller)
{
    readingTeller = std::move(teller);
}

void HandOff::readTelling(const QString& name, const QFileDevice* file, const std::function<void()>& read)
{
    if (readingTeller)
        readingTeller(name, file, read);
    else
        read();
}

void HandOff::setImages(std::unique_ptr<OvSourceImage> input, std::unique_ptr<OvSourceImage> output)
{
    input_ = std::move(input);
    if (output) {
        output_ = std::move(output);
    } else {
        // The copy reads from memory, so there is no file to measure progress by. It is moved
        // inside the callback because Qt lets an object be moved only from the thread that it
        // lives in.
        readTelling(QFileInfo(input_->filename()).fileName(), nullptr, [&] {
            output_ = std::make_unique<OvSourceImage>(*input_);
            output_->moveToThread(QCoreApplication::instance()->thread());
        });
    }
    if (!input_->isValid() || !output_->isValid())
        throw std::bad_alloc();
}

void HandOff::saveOutput(const QString& path, OvSourceImage::ExportType type, int orientation,
                         TiffPacking packing)
{
    output_->setFilename(path);
    output_->setExportType(type);
    if (QString why; !output_->saveUnlessMemoryRunsOut(&why, orientation, packing))
        throw HostError("Unable to write the cut-out to " + path + (why.isEmpty() ? QString() : ": " + why));
}

QString HandOff::handBack()
{
    // Made beforehand, since words take memory too.
    const QString noMemory = tr("There was not enough memory to hand it over.");
    outOfMemory_ = false;
    try {
        writeBack();
        failure_.clear();
        handedBack_ = true;
        return {};
    } catch (const std::bad_alloc&) {
        // This handler must stand before the one for `std::exception`, the base of
        // `std::bad_alloc`. Assigning the prepared text shares its characters and needs no new
        // memory.
        outOfMemory_ = true;
        failure_ = noMemory;
    } catch (const std::exception& error) { // a `HostError`, but whatever it is, the work stays open
        failure_ = QString::fromUtf8(error.what());
    }
    try {
        appLog() << failure_;
    } catch (const std::bad_alloc&) { // the user is told all the same
    }
    return failure_;
}

void HandOff::requireHandedBack() const
{
    // Asked first, since a memory failure fills `failure_` too and would otherwise leave as a
    // `HostError`.
    if (outOfMemory_)
        throw std::bad_alloc();
    if (!failure_.isEmpty())
        throw HostError(failure_);
    if (!handedBack_ && memoryShortages() != shortagesBefore_)
        throw std::bad_alloc();
}
