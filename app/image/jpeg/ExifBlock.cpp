/*
 * Decodes the entries of a block of Exif data in either byte order. `entry` checks an entry's
 * format, count and value position, and the value methods then build on what it returned. An entry
 * that fails a check is reported on stderr and gives nothing.
 */
#include "image/jpeg/ExifBlock.h"

#include <QtEndian>

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>

namespace jpegmeta {
namespace {

// Indexed by format number, so a size must stand at the place of its format; number 0 takes no
// bytes.
constexpr std::array<int, Double + 1> bytesPerValue{0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};
constexpr quint32 maxComponents = 65536;

// The fields of an entry, after its tag.
constexpr int formatAt = 2;
constexpr int componentsAt = 4;
constexpr int valueFieldAt = 8;
constexpr int valueFieldBytes = 4;

double quotient(double numerator, double denominator)
{
    return denominator == 0 ? 0 : numerator / denominator;
}

} // namespace

void complain(const char* format, ...)
{
    std::va_list arguments;
    va_start(arguments, format);
    std::fputs("Nonfatal Error : ", stderr);
    std::vfprintf(stderr, format, arguments);
    std::fputc('\n', stderr);
    va_end(arguments);
}

int saturatedInt(double value)
{
    // Converting a double outside the range of int is undefined, so it is clamped first; NaN would
    // come through the clamp unchanged and is caught before it.
    return std::isnan(value) ? 0 : int(std::clamp<double>(value, INT_MIN, INT_MAX));
}

template <class T>
T ExifBlock::read(qint64 offset) const
{
    // A read that the block does not hold gives 0, so callers need no check of their own.
    if (!holds(offset, sizeof(T)))
        return 0;
    const char* bytes = bytes_.data() + offset;
    return order_ == Intel ? qFromLittleEndian<T>(bytes) : qFromBigEndian<T>(bytes);
}

quint16 ExifBlock::read16(qint64 offset) const
{
    return read<quint16>(offset);
}

qint32 ExifBlock::read32(qint64 offset) const
{
    return read<qint32>(offset);
}

quint32 ExifBlock::read32u(qint64 offset) const
{
    return read<quint32>(offset);
}

std::optional<ExifEntry> ExifBlock::entry(qint64 offset) const
{
    const int tag = read16(offset);
    const int format = read16(offset + formatAt);
    const quint32 components = read32u(offset + componentsAt);
    // Has to come before the lookup in `bytesPerValue`, which has no element for a higher number.
    if (format > Double) {
        complain("Illegal number format %d for tag %04x", format, tag);
        return std::nullopt;
    }
    if (components > maxComponents) {
        complain("Illegal number of components %d for tag %04x", int(components), tag);
        return std::nullopt;
    }

    const qint64 bytes = qint64(components) * bytesPerValue[format];
    // Up to four bytes sit in the entry itself, otherwise the field holds their offset: two Shorts
    // take 4 bytes and are read in place, one Rational takes 8 and is pointed to.
    const qint64 valueAt = bytes <= valueFieldBytes ? offset + valueFieldAt : read32u(offset + valueFieldAt);
    if (!holds(valueAt, bytes)) {
        complain("Illegal value pointer for tag %04x", tag);
        return std::nullopt;
    }
    return ExifEntry{tag, ValueFormat(format), int(components), valueAt, bytes};
}

double ExifBlock::valueAsDouble(const ExifEntry& entry, int component) const
{
    // Components count from 0: with Rationals from 100 on, component 2 starts at 100 + 2 * 8 = 116
    // and its denominator is at 120.
    const qint64 at = entry.valueAt + component * bytesPerValue[entry.format];
    switch (entry.format) {
    case Byte:
        return read<quint8>(at);
    case SignedByte:
        return read<qint8>(at);
    case Short:
        return read16(at);
    case SignedShort:
        return read<qint16>(at);
    case Long:
        return read32u(at);
    case SignedLong:
        return read32(at);
    case Rational:
        return quotient(read32u(at), read32u(at + 4));
    case SignedRational:
        return quotient(read32(at), read32(at + 4));
    case Float:
        return std::bit_cast<float>(read32u(at));
    case Double:
        return std::bit_cast<double>(read<quint64>(at));
    default:
        complain("Illegal format code %d", entry.format);
        return 0;
    }
}

int ExifBlock::valueAsInt(const ExifEntry& entry, int component) const
{
    return saturatedInt(valueAsDouble(entry, component));
}

QByteArray ExifBlock::valueBytes(const ExifEntry& entry) const
{
    // Relies on the range check in `entry`, as `sliced` needs a range inside the data.
    return bytes_.sliced(entry.valueAt, entry.valueBytes).toByteArray();
}

} // namespace jpegmeta
