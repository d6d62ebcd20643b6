#pragma once

#include "classification/Segmentation.h"

namespace classification {

/// Floods `edges` from its peaks, 8-connected, passing valleys up to `bias` levels below the flood.
/// The result covers `edges` grown by 1: regions are numbered from 1, and the frame holds 0.
IntArray floodRegions(const EdgeArray& edges, int bias, Progress progress);

/// Turns the result of floodRegions(), which it uses up, into 4-connected segments numbered from 0, and
/// returns their number. `segments` covers what was flooded.
///
/// A pixel that shares its region with none of its four neighbours joins the region that dominates its
/// surroundings. Where such pixels touch each other or the frame, they form a segment together.
int labelRegions(IntArray segments, IntArray regions, Progress progress = {});

} // namespace classification
