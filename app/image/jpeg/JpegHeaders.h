#pragma once

#include "image/jpeg/JpegImageInfo.h"

#include <QByteArray>
#include <QList>

#include <optional>

class QIODevice;

/// Reads the sections of a JPEG file that precede the compressed picture. Complaints go to standard error.
namespace jpegmeta {

enum ReadMode { ReadMetadata = 1, ReadImage = 2 };

struct JpegSection {
    /// The type of the pseudo-section that holds the compressed picture.
    static constexpr int imageData = 0x123;

    int type;        ///< The marker.
    QByteArray data; ///< Two length bytes, then the content.
};

struct JpegHeaders {
    QList<JpegSection> sections;
    bool haveAll = false; ///< The compressed picture was read too.
    JpegImageInfo info;
};

/// `mode` is a set of `ReadMode` flags. Gives nothing unless the sections lead up to a picture.
std::optional<JpegHeaders> readSections(QIODevice& file, int mode);

/// Reads a file into `lastRead()`, which a failure empties. A path that names no regular file is not opened.
/// For one thread at a time.
bool readFile(const char* path, int mode);
const JpegHeaders& lastRead();

/// Forgets the last read.
void reset();
/// The same, after a failure: every field of the record is zero, even those where that means something.
void discard();

} // namespace jpegmeta
