/*
 * Copies a host's two shared buffers into memory of our own, and the edited result back. The
 * constructor maps both, exchanges red and blue on the way in, and builds two images over
 * inputPixels_ and outputPixels_, which must therefore not be resized while the images are in use.
 * writeBack maps the result buffer anew and sends outputPixels_ through the same exchange. Work on
 * a mapping runs within SharedBuffer::copying, which turns a lost page into a HostError.
 */
#include "host/SharedBufferHandOff.h"

#include "host/HostError.h"
#include "host/MappedFile.h"
#include "image/PixelViews.h"

#include <QCoreApplication>
#include <QDebug>
#include <QThread>
#include <QtEndian>

#include <algorithm>
#include <functional>
#include <sys/stat.h>

namespace {

constexpr quint16 FullScale = 32768;

/// What the open descriptor leads to, in words, where that is no file, whose bytes could be mapped; otherwise
/// empty.
QString kindOfNonFile(int descriptor)
{
    struct stat status {};
    if (::fstat(descriptor, &status) != 0 || S_ISREG(status.st_mode))
        return {};
    if (S_ISDIR(status.st_mode))
        return "a folder";
    if (S_ISFIFO(status.st_mode))
        return "a pipe";
    if (S_ISSOCK(status.st_mode))
        return "a socket";
    return "a device";
}

/// A buffer of the launch's size, mapped for reading and writing, or a `HostError`.
class SharedBuffer : public MappedFile {
public:
    SharedBuffer(int descriptor, const SharedBufferLaunch& launch)
        : MappedFile(descriptor, launch.bufferBytes(), false), descriptor_(descriptor),
          bytes_(launch.bufferBytes())
    {
        if (!data()) {
            // A kind of non-file is told before an errno, and the size is the reason left when
            // there is neither. A picture of 100 x 50 at 8 bits needs 20000 bytes, so a file of
            // 12000 is refused with "it holds 12000 bytes".
            const QString kind = kindOfNonFile(descriptor);
            const QString reason = !kind.isEmpty() ? QString("it is %1, not a file").arg(kind)
                                   : error()       ? qt_error_string(error())
                                                   : QString("it holds %1 bytes").arg(heldBytes());
            throw HostError(QString("Unable to map %1 bytes of the host's descriptor %2: %3")
                                .arg(bytes_)
                                .arg(descriptor)
                                .arg(reason));
        }
    }

    /// Runs `copy`, which only moves bytes to or from the buffer, or throws a `HostError` where the host
    /// took some of them away meanwhile.
    void copying(const std::function<void()>& copy) const
    {
        if (touch(copy))
            return;
        // The file was long enough when mapped, so its size is asked again to tell a cut from
        // other causes.
        struct stat status {};
        const QString reason = ::fstat(descriptor_, &status) == 0 && status.st_size < bytes_
                                   ? QString("the host cut it short to %1 bytes").arg(status.st_size)
                                   : QString("the system could not give all its pages");
        throw HostError(QString("Unable to copy %1 bytes of the host's descriptor %2: %3")
                            .arg(bytes_)
                            .arg(descriptor_)
                            .arg(reason));
    }

private:
    int descriptor_;
    qint64 bytes_;
};

/// Copies pixels with red and blue changing places, which is the way in as well as the way back.
template <class Sample, class Conversion = std::identity>
void copyExchangingRedAndBlue(const uchar* from, uchar* to, qint64 sampleCount, Conversion convert = {})
{
    // The count must be a multiple of 4, or the loop steps past its end. Red 10, green 20, blue 30
    // comes out as 30, 20, 10. The two places must not be the same memory: target[0] would
    // overwrite the value that target[2] still needs.
    const auto* source = reinterpret_cast<const Sample*>(from);
    auto* target = reinterpret_cast<Sample*>(to);
    for (const Sample* end = source + sampleCount; source != end; source += 4, target += 4) {
        target[0] = convert(source[2]);
        target[1] = convert(source[1]);
        target[2] = convert(source[0]);
        target[3] = convert(source[3]);
    }
}

/// Between our byte order and a buffer's, either way.
quint16 reorder(quint16 sample, bool bigEndian)
{
    return bigEndian ? qToBigEndian(sample) : qToLittleEndian(sample);
}

template <class Pixel>
std::unique_ptr<OvSourceImage> imageOver(std::vector<uchar>& pixels, const SharedBufferLaunch& launch)
{
    const auto view =
        gil::interleaved_view(launch.width, launch.height, reinterpret_cast<Pixel*>(pixels.data()),
                              launch.width * std::ptrdiff_t(sizeof(Pixel)));
    return std::make_unique<OvSourceImage>(view, launch.filename);
}

/// The pixels of `buffer`, copied into `pixels` in our own order of channels and bytes.
std::unique_ptr<OvSourceImage> copyIn(const SharedBuffer& buffer, const SharedBufferLaunch& launch,
                                      bool bigEndian, std::vector<uchar>& pixels)
{
    // Allocated before the copying, which may be abandoned midway without unwinding.
    pixels.resize(size_t(launch.bufferBytes()));
    if (launch.bitsPerChannel == 8) {
        buffer.copying(
            [&] { copyExchangingRedAndBlue<quint8>(buffer.data(), pixels.data(), launch.sampleCount()); });
        return imageOver<gil::bgra8_pixel_t>(pixels, launch);
    }
    // The byte order is put right before the limit is applied: big-endian bytes 80 00 are 32768,
    // but would be compared as 128 if taken as little-endian. A sample of 40000 becomes 32768.
    buffer.copying([&] {
        copyExchangingRedAndBlue<quint16>(
            buffer.data(), pixels.data(), launch.sampleCount(),
            [=](quint16 sample) { return std::min(reorder(sample, bigEndian), FullScale); });
    });
    return imageOver<gil::bgra16_pixel_t>(pixels, launch);
}

} // namespace

SharedBufferHandOff::SharedBufferHandOff(SharedBufferLaunch launch) : launch_(std::move(launch))
{
    // Both are mapped before a byte is changed, so a bad result descriptor throws with the source
    // still as the host left it.
    const SharedBuffer source(launch_.sourceDescriptor, launch_);
    const SharedBuffer result(launch_.resultDescriptor, launch_);
    std::unique_ptr<OvSourceImage> input, output;
    readTelling(launch_.filename, nullptr, [&] {
        // Done in the host's own memory, bytes 12 34 becoming 34 12, which is why copyIn is then
        // told that the source is not big-endian.
        if (launch_.bitsPerChannel == 16 && launch_.bigEndian) {
            source.copying(
                [&] { qbswap<sizeof(quint16)>(source.data(), launch_.sampleCount(), source.data()); });
        }
        input = copyIn(source, launch_, false, inputPixels_);
        output = copyIn(result, launch_, launch_.bigEndian, outputPixels_);
        // moveToThread has to be called on the thread that an object lives in, so it is done here,
        // by the code that made the images.
        QThread* window = QCoreApplication::instance()->thread();
        input->moveToThread(window);
        output->moveToThread(window);
    });
    setImages(std::move(input), std::move(output));
}

void SharedBufferHandOff::writeBack()
{
    const SharedBuffer result(launch_.resultDescriptor, launch_);
    if (launch_.bitsPerChannel == 8) {
        result.copying([&] {
            copyExchangingRedAndBlue<quint8>(outputPixels_.data(), result.data(), launch_.sampleCount());
        });
        return;
    }
    qDebug() << "16 bit output";
    // Only the channel and byte order change here: 0x1234 leaves as bytes 12 34 for a big-endian
    // host.
    result.copying([&] {
        copyExchangingRedAndBlue<quint16>(
            outputPixels_.data(), result.data(), launch_.sampleCount(),
            [this](quint16 sample) { return reorder(sample, launch_.bigEndian); });
    });
}
