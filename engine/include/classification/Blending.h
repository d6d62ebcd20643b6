#pragma once

// Mask generation: from a status map to the colours and opacities of the cut-out.

#include "classification/BlendParams.h"
#include "utility/Utility.h"

#include <vector>

namespace classification {

class KaClassification;

/// An image in colour format N (1, 2 or 3).
template <int N>
using PixelArray = Array2<typename PixelFormat<N>::Pixel>;

/// Output pixels per working pixel, (rows, columns).
using OutputScale = blitz::TinyVector<float, 2>;

/// Renders the cut-out of `input` into `output`, over the working rectangle `clipBounds` (null for
/// everything). Both images are in output coordinates: `input` is the whole picture, `output` need only
/// cover the scaled rectangle. The status map, the forced edges and the patches are in working coordinates.
///
/// Hair patches are matted first, then membrane patches, then whatever is left, then the forced edges.
/// Pixels that carry the done mark on entry, or whose source is not opaque, keep what `output` held.
///
/// A status map that lacks Keep or Delete is first completed by Auto fill. That fill stays, as an undo
/// group of the session, only when the whole image was rendered; an exception always takes it back.
/// Both marks are cleared over the rectangle on every way out.
///
/// Returns PxOk, or PxRefused when the rectangle is empty or a hair patch lacks Keep or Delete pixels.
template <int N>
int doBlending(KaClassification& classification, PixelArray<N>& output, const PixelArray<N>& input,
               ByteArray& status, const KaBounds<2>* clipBounds, const OutputScale& scale,
               const ForcedEdgeList& forcedEdges, float bandWidthFactor, float blendRatio,
               const std::vector<BlendParams>& params, Progress progress);

} // namespace classification
