#pragma once

#include "image/processors/AbortableThread.h"

#include <QImage>

#include <array>
#include <functional>

namespace tarvik {

/// Which of a pixel's four bytes, in memory order, are worked on.
using ByteSelection = std::array<bool, 4>;

/// The body of every `ProcessorGauss`.
void blurBytes(QImage& target, const QImage& source, float sigma, ByteSelection bytes,
               const std::function<bool()>& isAborted);

/// Blurs the selected bytes of a `Format_ARGB32` image with a bell curve of standard deviation 2 `sigma`,
/// cut off at a radius of 3 `sigma`. An image no larger than that radius is passed on as it is. An aborted
/// run leaves the target alone.
///
/// With all four bytes the borders keep their level, and an abort is noticed after any row. With fewer, the
/// selected bytes fade towards the borders, and an abort counts only until the passes begin.
template <bool Byte0, bool Byte1, bool Byte2, bool Byte3>
class ProcessorGauss : public ProcessorThread {
public:
    ProcessorGauss(QImage* target, const QImage* source, float sigma)
        : target_(target), source_(source), sigma_(sigma)
    {}

protected:
    void run() override
    {
        blurBytes(*target_, *source_, sigma_, {Byte0, Byte1, Byte2, Byte3}, [this] { return isAborted(); });
    }

private:
    QImage* target_;
    const QImage* source_;
    float sigma_;
};

} // namespace tarvik
