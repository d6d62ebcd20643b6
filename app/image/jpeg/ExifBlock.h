#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

namespace jpegmeta {

/// Reports a fault that the reader steps over, on standard error.
void complain(const char* format, ...) Q_ATTRIBUTE_FORMAT_PRINTF(1, 2);

enum ValueFormat {
    NoFormat,
    Byte,
    Ascii,
    Short,
    Long,
    Rational,
    SignedByte,
    Undefined,
    SignedShort,
    SignedLong,
    SignedRational,
    Float,
    Double,
};

/// A directory entry whose value is known to lie inside the block.
struct ExifEntry {
    int tag;
    ValueFormat format;
    int components;
    qint64 valueAt;
    qint64 valueBytes;
};

/// The bytes of an EXIF block from its TIFF header on. No read leaves them: outside, everything is 0.
class ExifBlock {
public:
    enum ByteOrder { Intel, Motorola };

    static constexpr qint64 entryBytes = 12;

    ExifBlock(QByteArrayView bytes, ByteOrder order) : bytes_(bytes), order_(order) {}

    qint64 size() const { return bytes_.size(); }
    bool holds(qint64 offset, qint64 count) const { return offset >= 0 && offset + count <= size(); }

    quint16 read16(qint64 offset) const;
    qint32 read32(qint64 offset) const;
    quint32 read32u(qint64 offset) const;

    /// A directory is a 16-bit count and the entries. Entry `count` is where the link to the next one lies.
    static qint64 entryOffset(qint64 directory, int index) { return directory + 2 + index * entryBytes; }
    /// Gives nothing, with a complaint, for an entry with an impossible format, count or offset.
    std::optional<ExifEntry> entry(qint64 offset) const;

    double valueAsDouble(const ExifEntry& entry, int component = 0) const;
    /// Truncated; what no `int` holds becomes the nearest one.
    int valueAsInt(const ExifEntry& entry, int component = 0) const;
    QByteArray valueBytes(const ExifEntry& entry) const;

private:
    template <class T>
    T read(qint64 offset) const;

    QByteArrayView bytes_;
    ByteOrder order_;
};

/// Truncates; NaN gives 0 and what no `int` holds becomes the nearest one.
int saturatedInt(double value);

} // namespace jpegmeta
