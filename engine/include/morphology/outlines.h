#pragma once

// From the staircase of a traced path to a smooth, sparse polyline. A line whose last point equals its first
// is closed, and every step keeps it so; an open line keeps its two ends.

#include "morphology/vectorise.h"

#include <cstddef>
#include <vector>

namespace morphology {

/// Points as (row, column), on the scale of a Path's vertices.
using Polyline = std::vector<blitz::TinyVector<float, 2>>;

/// Splits a span at its point farthest from the chord, if that lies more than `tolerance` pixels from it.
struct OrthogDistSplitter {
    float tolerance;
};

/// Scratch space for simplifying, so that many lines need one allocation. Left empty by every call.
using SplitStack = std::vector<std::size_t>;

/// Drops, in place, the points that the splitter does not ask for (Douglas-Peucker). A closed line also keeps
/// the point farthest from its start. For a Path or a Polyline.
template <typename Point>
void simplifyPath(std::vector<Point>& line, SplitStack& stack, OrthogDistSplitter splitter);

namespace vectorise {

// The outline filters. Each appends to `output`; `path` has at least two points.
void midpointPath(Polyline& output, const Path& path);  ///< The middle of each step.
void thirdsPath(Polyline& output, const Path& path);    ///< Each step at 1/3 and 2/3.
void chaikinPath(Polyline& output, const Path& path);   ///< Each step at 1/4 and 3/4.
void smoothPath121(Polyline& output, const Path& path); ///< Each vertex averaged with its neighbours, 1:2:1.
void smoothPath131(Polyline& output, const Path& path);
void smoothPath141(Polyline& output, const Path& path);
void copyPath(Polyline& output, const Path& path);

/// Replaces each corner by two points on its legs, cut back by `amount` over the cosine of half the turn,
/// but by no more than a quarter of the leg.
void roundCorners(float amount, Polyline& line);

} // namespace vectorise

struct OutlineStyle {
    int filter;      ///< 0..6 choose among the outline filters in their order above; anything else copies.
    float simplify;  ///< The splitter's tolerance; 0 keeps every point.
    float smoothing; ///< The amount of corner rounding; 0 leaves the corners.
};

/// Filters, simplifies and rounds a traced path.
Polyline smoothOutline(const Path& path, const OutlineStyle& style, SplitStack& stack);

} // namespace morphology
