#pragma once

#include "image/WriteProgress.h"

#include <QVariant>

#include <optional>

class QDataStream;

// The toolkit's stream form of a variant, for streams of version `QDataStream::Qt_4_5`.

/// Why `readVariant` gave nothing.
enum class VariantDamage {
    EndsEarly,           ///< The bytes stop in the middle of a value.
    DamagedOrIncomplete, ///< A count or a length claims more bytes than are left: damaged, or else cut short.
    Damaged,             ///< They hold what no document writes.
};

/// Reads what `stream >> variant` would, but trusts nothing: nesting is limited, counts must fit the bytes
/// that are left, and only the types that a document uses are known. Gives nothing for anything else, and
/// then says why in `damage` when given. The stream's device must be able to seek.
std::optional<QVariant> readVariant(QDataStream& stream, VariantDamage* damage = nullptr);

/// Writes what `stream << value` would, but notices when a picture cannot be packed, and packs the pictures
/// of its own that the document holds as they go out: those of 8-bit RGBA with one filter and run lengths,
/// and each `PngToCome` as the bytes of its PNG, each one straight into the stream's device, which never
/// holds a whole packed copy in memory but where it cannot seek. Lack of memory leaves as `std::bad_alloc`.
/// `progress` follows the packing of those pictures, which are nearly all of the bytes; it hears nothing of a
/// value that holds none.
bool writeVariant(QDataStream& stream, const QVariant& value, const WriteProgress& progress = {});
