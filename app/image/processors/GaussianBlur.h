#pragma once

class QImage;

/// Makes `target` a `Format_ARGB32` copy of `source`, blurred so that reducing it by `scale` does not alias.
/// Only 0 < `scale` < 1 blurs, and a blur that takes too long is given up. A null source leaves the target
/// alone. Throws `std::runtime_error` when the source cannot be converted.
void gaussianBlur(const QImage& source, QImage& target, double scale);
