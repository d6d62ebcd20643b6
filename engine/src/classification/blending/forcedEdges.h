#pragma once

#include "classification/Blending.h"
#include "utility/Utility.h"

namespace classification {

/// Imposes forced edges, given in continuous output coordinates, on `output`. In a band around each, a pixel
/// takes its source colour and an opacity that rises smoothly from the Delete side to the Keep side, over two
/// widths. Joints are round, and open ends fade out over one width. A pixel near several edges follows the
/// nearest. Pixels whose source has less than `minSourceOpacity` of full alpha are left alone.
///
/// The status map tells on which side Keep lies; an edge for which it does not is skipped.
/// Returns PxOk when an edge was drawn and PxRefused when none was. May throw PxExCancel out of `progress`.
template <int N>
int blendEdges(PixelArray<N> output, const PixelArray<N>& input, const ByteArray& status,
               const OutputScale& scale, const ForcedEdgeList& forcedEdges, float minSourceOpacity,
               Progress progress = {});

} // namespace classification
