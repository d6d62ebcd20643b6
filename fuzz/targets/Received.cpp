// A picture that comes as a file, by a drop, a paste or a download: read once, as the document reads it. It
// must be taken, refused and told exactly as when it was judged by the toolkit's reading and our own readers
// and its bytes then read again, and with the same pixels. A download is read from the temporary file that
// its body was written to as it came, and must be known, taken and refused there as in memory. The bytes are
// also the name that a drop suggests for a picture that comes without one, which must name a file or be
// passed over.

#include "files/DownloadBody.h"
#include "files/ImageReceiver.h"
#include "image/ImageLimits.h"
#include "image/NamedImage.h"
#include "image/OvSourceImage.h"
#include "support/Input.h"
#include "support/Require.h"

#include <QGuiApplication>
#include <QImageReader>
#include <QMimeData>
#include <QSize>

#include <algorithm>
#include <optional>

namespace {

struct Outcome {
    bool taken = false;
    bool valid = false;
    ReadingFaults faults;
    std::optional<QImage> pixels;
    int master = 0;
    int storedBits = 0;
    int orientation = 0;
};

/// What the document holds of a picture that it took.
Outcome taken(const OvSourceImage& image)
{
    return {true,
            image.isValid(),
            {},
            image.image(),
            image.imageMaster(),
            image.storedBitsPerSample(),
            image.storedOrientation()};
}

/// Judged by the toolkit in `format` and by our own readers, then read again from the bytes.
Outcome judgedThenRead(const QByteArray& bytes, const QByteArray& format)
{
    Outcome outcome;
    fuzz::InputFile file(bytes);
    // As the document chooses it: an XBM that the toolkit would know by no format is named by its header.
    QImageReader reader(&file, formatToRead(file, format));
    if (!format.isEmpty())
        reader.setAutoDetectImageFormat(false);
    QImage pixels = readWithinLimit(reader, &outcome.faults);
    QString readersReason;
    if (pixels.isNull() && file.seek(0))
        pixels = OvSourceImage::uprightPixels(file, &readersReason);
    if (pixels.isNull()) {
        outcome.faults = withReadersReason(outcome.faults, readersReason);
        return outcome;
    }
    return taken(OvSourceImage(NamedImage(pixels, {}, bytes), OvSourceImage::Telling::Later));
}

Outcome readOnce(QIODevice& file, const QByteArray& format)
{
    Outcome outcome;
    std::shared_ptr<OvSourceImage> read = OvSourceImage::readReceivedFile(file, format, {}, outcome.faults);
    if (!read)
        return outcome;
    return taken(OvSourceImage(NamedImage::ofRead(std::move(read), {}), OvSourceImage::Telling::Later));
}

Outcome readOnce(const QByteArray& bytes, const QByteArray& format)
{
    fuzz::InputFile file(bytes);
    return readOnce(file, format);
}

/// The bytes as a download's body that came in pieces, in the file that it was written to.
std::shared_ptr<QIODevice> downloaded(const QByteArray& bytes)
{
    constexpr qsizetype piece = 4096;
    DownloadBody body = DownloadBody::inTemporaryFile();
    for (qsizetype at = 0; at < bytes.size(); at += piece)
        fuzz::require(body.append(QByteArrayView(bytes).sliced(at, std::min(piece, bytes.size() - at))),
                      "the body is kept");
    fuzz::require(body.isInFile(), "the body is written to a file");
    std::shared_ptr<QIODevice> file = body.takeFile();
    fuzz::require(file && file->size() == bytes.size(), "the file holds the body");
    return file;
}

bool operator==(const Outcome& one, const Outcome& other)
{
    return one.taken == other.taken && one.valid == other.valid &&
           one.faults.tooLarge == other.faults.tooLarge && one.faults.endsEarly == other.faults.endsEarly &&
           one.faults.damaged == other.faults.damaged && one.faults.reason == other.faults.reason &&
           one.pixels == other.pixels && one.master == other.master && one.storedBits == other.storedBits &&
           one.orientation == other.orientation;
}

/// The screen of a GIF, or the frame of an MNG, as its header gives it; empty for any other file.
QSize screenOf(const QByteArray& bytes)
{
    const auto byte = [&bytes](int at) { return int(static_cast<unsigned char>(bytes[at])); };
    if ((bytes.startsWith("GIF87a") || bytes.startsWith("GIF89a")) && bytes.size() >= 10)
        return {byte(6) | byte(7) << 8, byte(8) | byte(9) << 8};
    // The signature, then the header chunk's length and name, then its width and height, high bytes first.
    const auto word = [&byte](int at) {
        return qint64(byte(at)) << 24 | byte(at + 1) << 16 | byte(at + 2) << 8 | byte(at + 3);
    };
    if (bytes.startsWith("\x8aMNG\r\n\x1a\n") && bytes.size() >= 24 && bytes.mid(12, 4) == "MHDR")
        return {int(std::min<qint64>(word(16), 1 << 30)), int(std::min<qint64>(word(20), 1 << 30))};
    return {};
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // A picture holds pixmaps, which want the toolkit's application.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    static const QGuiApplication application(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes = fuzz::bytesOf(data, size);
    {
        QMimeData drop;
        drop.setData("application/x-kde-suggestedfilename", bytes);
        const QString name = droppedPictureName(drop);
        const QList<uint> letters = name.toUcs4();
        fuzz::require(!name.isEmpty() && !name.contains('/') && name.toUtf8().size() <= 255 &&
                          std::ranges::all_of(letters, [](uint c) { return QChar::isPrint(char32_t(c)); }),
                      "a dropped picture is named as a file may be, or in words");
    }
    fuzz::InputFile file(bytes);
    // A file that claims a large picture takes the room that it claims, in each way, and would only be
    // refused for that; its claims are weighed by the target of their own.
    constexpr qint64 mostPixels = 4096 * 4096;
    if (const QSize claimed = QImageReader(&file).size();
        claimed.isValid() && qint64(claimed.width()) * claimed.height() > mostPixels)
        return 0;
    // The reader tells a GIF's first picture, and an MNG's; each is read into its screen or frame.
    if (const QSize screen = screenOf(bytes); qint64(screen.width()) * screen.height() > mostPixels)
        return 0;
    file.seek(0);
    // As a local file is judged, by the format that its contents choose, and as a download is, by the one
    // that its server names where they choose none.
    const QByteArray guess = QImageReader::imageFormat(&file);
    const std::shared_ptr<QIODevice> body = downloaded(bytes);
    file.seek(0);
    fuzz::require(formatByContents(*body) == formatByContents(file) && body->pos() == file.pos(),
                  "a downloaded file is known by its contents as in memory");
    for (const QByteArray& format : {QByteArray(), guess.isEmpty() ? QByteArray("png") : guess}) {
        std::optional<Outcome> before, once, fromFile;
        try {
            before = judgedThenRead(bytes, format);
        } catch (const std::bad_alloc&) {
        }
        try {
            once = readOnce(bytes, format);
        } catch (const std::bad_alloc&) {
        }
        try {
            fromFile = readOnce(*body, format);
        } catch (const std::bad_alloc&) {
        }
        if (once && fromFile)
            fuzz::require(*once == *fromFile, "a download read from its file is read as in memory");
        // Where either found no room, nothing is known of the other.
        if (!before || !once)
            continue;
        fuzz::require(before->taken == once->taken && before->valid == once->valid, "taken or refused alike");
        fuzz::require(before->faults.tooLarge == once->faults.tooLarge &&
                          before->faults.endsEarly == once->faults.endsEarly &&
                          before->faults.damaged == once->faults.damaged &&
                          before->faults.reason == once->faults.reason,
                      "refused for the same reasons");
        fuzz::require(before->pixels == once->pixels, "the same pixels");
        fuzz::require(before->master == once->master && before->storedBits == once->storedBits &&
                          before->orientation == once->orientation,
                      "the same depth and orientation");
    }
    return 0;
}
