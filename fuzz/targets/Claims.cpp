// The checks that weigh a file's stored data against the picture that its header claims, before the toolkit
// reads it, the reading of whether the file ends before its picture or lacks pixels of its rows, or gives a
// sample above its largest, the new characters of an XPM's colours that end alike, the reading of a TGA that
// the toolkit takes for another kind, the knowing of an XBM whose data cannot hold its picture by its header,
// and the naming of what a file that is not read is, by its bytes.

#include "image/FileEnds.h"
#include "image/FileKinds.h"
#include "image/ImageBounds.h"
#include "image/ImageError.h"
#include "image/ImageLimits.h"
#include "image/XpmRecoding.h"
#include "support/Input.h"
#include "support/Require.h"

#include <QImageReader>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes = fuzz::bytesOf(data, size);
    // The toolkit names no format for a TGA that has lost its end.
    for (const char* format : {"png", "tiff", "jpeg", "bmp", "gif", "xbm", "webp", "ppm", "ico", "tga", "xpm",
                               "mng", "icns", "wbmp", ""}) {
        fuzz::InputFile file(bytes);
        try {
            requireStoredData(file, format);
        } catch (const ImageError&) {
        }
        fuzz::require(file.pos() == 0, "the check leaves the device where it was");
        const bool early = endsBeforeItsPicture(file, format);
        fuzz::require(file.pos() == 0, "the reading of the end leaves the device where it was");
        const FileEnd end = fileEndOf(file, format);
        fuzz::require(file.pos() == 0, "the weighing of the end leaves the device where it was");
        fuzz::require(early == (end == FileEnd::cut), "a file that ends early is cut, not damaged");
    }
    {
        // An XBM whose data cannot hold its picture is known by its header alone, as the toolkit would know
        // it by decoding it whole, with the room that the app allows it.
        QImageReader::setAllocationLimit(int(maxImagePixels * sizeof(QRgba64) >> 20));
        fuzz::InputFile file(bytes);
        const QByteArray known = formatByContents(file);
        fuzz::require(file.pos() == 0, "knowing the format leaves the device where it was");
        const QByteArray toRead = formatToRead(file);
        fuzz::require(file.pos() == 0, "choosing the format to read leaves the device where it was");
        fuzz::require(toRead.isEmpty() || (toRead == "xbm" && known == "xbm"),
                      "only an XBM is named before the toolkit chooses");
        // But for an XBM beyond its reader's bound, which the toolkit knows by no format.
        const QByteArray toolkits = QImageReader::imageFormat(&file);
        fuzz::require(known == toolkits || (known == "xbm" && toolkits.isEmpty()),
                      "the format is the toolkit's");
    }
    {
        fuzz::InputFile file(bytes);
        xpmLacksPixels(file);
        fuzz::require(file.pos() == 0, "the weighing of an XPM's rows leaves the device where it was");
    }
    {
        fuzz::InputFile file(bytes);
        pnmHasSampleAboveItsLargest(file);
        fuzz::require(file.pos() == 0, "the weighing of a PNM's samples leaves the device where it was");
    }
    {
        fuzz::InputFile file(bytes);
        std::optional<XpmRecoding> recoding;
        try {
            recoding = XpmRecoding::of(file);
        } catch (const ImageError&) {
        }
        fuzz::require(file.pos() == 0, "the recoding of an XPM's colours leaves the device where it was");
        if (recoding) {
            fuzz::require(recoding->recodedCharacters() < recoding->characters(),
                          "a recoded XPM's pixels have fewer characters");
            RecodedXpm recoded(file, std::move(*recoding));
            QImageReader reader(&recoded, "xpm");
            reader.setAutoDetectImageFormat(false);
            try {
                reader.read();
            } catch (const std::bad_alloc&) {
            }
        }
    }
    {
        fuzz::InputFile file(bytes);
        unreadKind(file);
        fuzz::require(file.pos() == 0, "the naming of the file's kind leaves the device where it was");
    }
    // A file that ends as a TGA does, whose start the toolkit takes for a TGA's, an icon's or a WBMP's or for
    // no picture, is read as a TGA.
    if (bytes.endsWith(QByteArray("TRUEVISION-XFILE.", 18))) {
        fuzz::InputFile file(bytes);
        const QByteArray guess = QImageReader::imageFormat(&file);
        if ((guess.isEmpty() || guess == "tga" || guess == "ico" || guess == "wbmp") && file.seek(0)) {
            QImageReader reader(&file);
            ReadingFaults faults;
            try {
                readWithinLimit(reader, &faults);
            } catch (const std::bad_alloc&) {
            }
        }
    }
    return 0;
}
