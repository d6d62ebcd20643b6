#pragma once

#include "image/OvSourceImage.h"
#include "support/MemoryShortage.h"

#include <QCoreApplication>

#include <functional>
#include <memory>

class QFileDevice;

/// A picture that a host editor has handed us, and the way back for its cut-out. Each kind takes the
/// pixels over as it is constructed, and throws `HostError` when it cannot.
class HandOff {
    Q_DECLARE_TR_FUNCTIONS(HandOff)

public:
    /// Runs `read`, the reading of the host's picture or the copy made of it, which may take seconds, and
    /// tells the user meanwhile that the file `name` is loading, and how far, where `file` says it. Whatever
    /// `read` throws, it throws again on the calling thread.
    using ReadingTeller =
        std::function<void(const QString& name, const QFileDevice* file, const std::function<void()>& read)>;
    /// Empty, as at first: the reading runs on the calling thread, and nothing is told.
    static void setReadingTeller(ReadingTeller teller);
    /// By the reading teller, if there is one. An image made in `read` is to be moved to the window's thread.
    static void readTelling(const QString& name, const QFileDevice* file, const std::function<void()>& read);

    virtual ~HandOff() = default;

    /// Both are valid, and of one size and depth. The document borrows them, and renders into the output.
    OvSourceImage* inputImage() const { return input_.get(); }
    OvSourceImage* outputImage() const { return output_.get(); }

    /// What the user must answer Yes to before `writeBack`, such as whether to replace a file that has
    /// changed since it came; empty when there is nothing to ask.
    virtual QString questionBeforeWriting() const { return {}; }
    /// Gives the output image to the host. Throws `HostError`, with the reason, when it did not get there,
    /// and `std::bad_alloc` when memory ran out on the way; it may be called again.
    virtual void writeBack() = 0;

    /// Calls `writeBack`, whatever it throws, and answers why the cut-out did not get there in words for the
    /// user, or an empty text when it did.
    QString handBack();
    /// Throws when the latest `handBack` failed: `std::bad_alloc` when memory ran out, otherwise `HostError`
    /// with the reason. A run ends with the status that tells which. Nothing handed back after memory ran
    /// out anywhere since the picture came, though the user was told and went on, is `std::bad_alloc` too.
    void requireHandedBack() const;

protected:
    /// Without `output`, that starts as a copy of `input`, made by the reading teller. Throws
    /// `std::bad_alloc` when an image found no room for its pixels.
    void setImages(std::unique_ptr<OvSourceImage> input, std::unique_ptr<OvSourceImage> output = nullptr);
    /// Replaces the file whole or not at all. A TIFF stores the picture turned as `orientation` says, and
    /// packed as `packing` says where that keeps it whole.
    void saveOutput(const QString& path, OvSourceImage::ExportType type, int orientation = 1,
                    TiffPacking packing = {});

private:
    std::unique_ptr<OvSourceImage> input_;
    std::unique_ptr<OvSourceImage> output_;
    QString failure_; ///< Empty unless the latest `handBack` failed.
    bool outOfMemory_ = false;
    bool handedBack_ = false;
    unsigned shortagesBefore_ = memoryShortages();
};
