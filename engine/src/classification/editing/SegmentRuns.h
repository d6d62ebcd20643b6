#pragma once

#include "classification/LastSelection.h"
#include "utility/Utility.h"

#include <vector>

namespace classification {

/// A span of a row that a stroke touched, and that the selection admits.
struct StrokedSpan {
    int row, first, last;
};

/// Proposes, in `selectionMap`, the selection's status for every pixel that is connected to a pixel of
/// `stroked` through neighbours of that pixel's label whose status `selection` admits, and grows the
/// selection's domain over them: what a SpanFlood from each stroked pixel in turn takes, found in bands of
/// rows side by side.
///
/// `selectionMap`, `labels` and `status` cover `area`, in which the selection map holds 0. Holds the runs of
/// the stroked labels, and no more.
void takeStrokedSegments(const std::vector<StrokedSpan>& stroked, const Rect& area, ByteArray& selectionMap,
                         LastSelection& selection, const IntArray& labels, const ByteArray& status);

} // namespace classification
