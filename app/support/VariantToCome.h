#pragma once

#include <QMetaType>
#include <QVariant>

#include <functional>

/// A value that a project stores as it would store the answer of `make`, made only when the stream comes to
/// it and let go of once it is written: a document with many large values then holds one of them at a time.
/// `make` may throw `std::bad_alloc`, which the write passes on.
struct VariantToCome {
    std::function<QVariant()> make;
};

Q_DECLARE_METATYPE(VariantToCome)
