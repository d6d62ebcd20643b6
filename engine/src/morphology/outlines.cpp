/*
 * Turns pixel paths into smoothed polylines. smoothOutline() runs one of the vectorise filters
 * over the path, then optionally simplifies the result and rounds its corners. A line counts as
 * closed when its first and last points are equal; the filters and the rounding keep an open
 * line's ends in place and close a closed one again. Simplification works in place and borrows the
 * caller's stack to avoid recursion.
 */
#include "morphology/outlines.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

namespace morphology {

namespace {

using PointF = Polyline::value_type;

template <typename Point>
bool samePoint(const Point& a, const Point& b)
{
    return a[0] == b[0] && a[1] == b[1];
}

// The comparison is exact, so a closed line has to repeat its first point bit for bit. The line
// must not be empty.
template <typename Point>
bool isClosed(const std::vector<Point>& line)
{
    return samePoint(line.front(), line.back());
}

template <typename Point>
PointF toFloat(const Point& p)
{
    return {static_cast<float>(p[0]), static_cast<float>(p[1])};
}

template <typename Point>
PointF difference(const Point& a, const Point& b)
{
    return {static_cast<float>(a[0] - b[0]), static_cast<float>(a[1] - b[1])};
}

float dot(const PointF& a, const PointF& b)
{
    return a[0] * b[0] + a[1] * b[1];
}

/// Makes a new line of the points that `appendInner` adds: between the old ends, or closed again.
template <typename Point, typename AppendInner>
void appendLine(Polyline& output, const std::vector<Point>& line, AppendInner appendInner)
{
    // `output` may already hold other points, so the new line's first point is found by this
    // index. For a closed line `appendInner` must add at least one point, which is then repeated
    // at the end.
    const std::size_t start = output.size();
    if (!isClosed(line))
        output.push_back(toFloat(line.front()));
    appendInner();
    output.push_back(isClosed(line) ? PointF(output[start]) : toFloat(line.back()));
}

/// appendLine() with appendCorner(previous, vertex, next) for each corner. That of a closed line's start
/// comes last.
template <typename Point, typename AppendCorner>
void appendCorners(Polyline& output, const std::vector<Point>& line, AppendCorner appendCorner)
{
    appendLine(output, line, [&] {
        const std::size_t last = line.size() - 1;
        for (std::size_t i = 1; i < last; ++i)
            appendCorner(line[i - 1], line[i], line[i + 1]);
        // The last point repeats the first, so the start's neighbours are line[last - 1] and
        // line[1]. A closed a, b, c, a yields the corners b, c, a.
        if (isClosed(line))
            appendCorner(line[last - 1], line[0], line[1]);
    });
}

/// Each step gives the means of its ends weighted `weight`:1 and 1:`weight`; one point if those coincide.
void cutSteps(Polyline& output, const Path& path, int weight)
{
    // For a step from 0 to 4, weight 3 gives 1 and 3, and weight 1 gives 2.
    const float scale = 1 / static_cast<float>(weight + 1);
    const auto appendNear = [&](const Index& near, const Index& far) {
        output.emplace_back(static_cast<float>(weight * near[0] + far[0]) * scale,
                            static_cast<float>(weight * near[1] + far[1]) * scale);
    };
    appendLine(output, path, [&] {
        for (std::size_t i = 1; i < path.size(); ++i) {
            appendNear(path[i - 1], path[i]);
            if (weight > 1)
                appendNear(path[i], path[i - 1]);
        }
    });
}

void averageVertices(Polyline& output, const Path& path, int weight)
{
    // The weights add up to `weight` + 2. With weight 2, a vertex at 4 between neighbours at 0
    // moves to 2; a larger weight moves it less.
    const float scale = 1 / static_cast<float>(weight + 2);
    appendCorners(output, path, [&](const Index& a, const Index& b, const Index& c) {
        output.emplace_back(static_cast<float>(a[0] + weight * b[0] + c[0]) * scale,
                            static_cast<float>(a[1] + weight * b[1] + c[1]) * scale);
    });
}

/// The point between `first` and `last` that lies farthest from their chord, if that is beyond the tolerance.
template <typename Point>
std::optional<std::size_t> findSplit(const std::vector<Point>& line, std::size_t first, std::size_t last,
                                     OrthogDistSplitter splitter)
{
    // Distances are compared multiplied by the chord's length, which saves dividing.
    const PointF chord = difference(line[last], line[first]);
    // The chord turned by a right angle. Its dot product with a point's offset from line[first] is
    // the distance from the chord's line times the chord's length.
    const PointF normal(-chord[1], chord[0]);
    const double length = std::sqrt(double{chord[0]} * chord[0] + double{chord[1]} * chord[1]);
    // Only a strictly greater measure splits. With a chord from (0, 0) to (4, 0) and tolerance 1,
    // this starts at 4, and the point (1, 2) measures 8. If both ends coincide, all measures are 0
    // and nothing splits.
    auto best = static_cast<float>(length * splitter.tolerance);
    std::optional<std::size_t> split;
    for (std::size_t i = first + 1; i < last; ++i) {
        const float measure = std::abs(dot(difference(line[i], line[first]), normal));
        if (measure > best) {
            best = measure;
            split = i;
        }
    }
    return split;
}

/// Writes the points kept of first .. last - 1 to `out` onwards, and returns the end of what it wrote.
/// `out` is at most `first`, so writing never overtakes reading.
template <typename Point>
std::size_t simplifyOpenPath(std::vector<Point>& line, std::size_t first, std::size_t last, std::size_t out,
                             SplitStack& stack, OrthogDistSplitter splitter)
{
    // The stack holds the ends of the spans still to be handled, nearest on top. It must be empty
    // on entry, and is so again on return.
    stack.push_back(last);
    while (!stack.empty()) {
        if (const auto split = findSplit(line, first, stack.back(), splitter)) {
            stack.push_back(*split);
        } else {
            // The span needs no more points, so its start is kept and its end starts the next. The
            // point at the final `last` is left for the caller or the next call to write.
            line[out++] = line[first];
            first = stack.back();
            stack.pop_back();
        }
    }
    return out;
}

template <typename Point>
std::size_t farthestFromStart(const std::vector<Point>& line)
{
    // The caller ensures at least three points, so the result lies strictly between the ends, even
    // if all points coincide.
    std::size_t farthest = 1;
    float best = -1;
    for (std::size_t i = 1; i + 1 < line.size(); ++i) {
        const PointF away = difference(line[i], line[0]);
        if (dot(away, away) > best) {
            best = dot(away, away);
            farthest = i;
        }
    }
    return farthest;
}

void appendRoundedCorner(Polyline& output, float amount, const PointF& previous, const PointF& corner,
                         const PointF& next)
{
    const PointF in = difference(previous, corner), out = difference(next, corner);
    const float inLength = std::sqrt(dot(in, in)), outLength = std::sqrt(dot(out, out));
    // Both legs point away from the corner, so this is 2 for going straight on, 1 for a right
    // angle and 0 for a reversal.
    const float straightness = 1 - dot(in, out) / (inLength * outLength); // 1 + the cosine of the turn
    // A reversal has nothing to round, and a leg of length 0 gives NaN.
    if (!(straightness >= 1e-6)) {
        output.push_back(corner);
        return;
    }
    // The root is the sine of half the angle between the legs, so sharper corners are cut further
    // back: a right angle by about 1.41 times `amount`.
    const float cut = amount / std::sqrt(straightness * 0.5f);
    const auto appendOnLeg = [&](const PointF& leg, float length) {
        // At most a quarter of a leg goes at either end, so the cuts from its two corners can't
        // cross.
        const float share = std::min(cut, length / 4) / length;
        output.emplace_back(corner[0] + share * leg[0], corner[1] + share * leg[1]);
    };
    appendOnLeg(in, inLength);
    appendOnLeg(out, outLength);
}

} // namespace

template <typename Point>
void simplifyPath(std::vector<Point>& line, SplitStack& stack, OrthogDistSplitter splitter)
{
    if (line.size() < 3)
        return;
    std::size_t first = 0, out = 0;
    if (isClosed(line)) {
        // A closed line's chord from start to end has no length and would never split. Cutting it
        // at the farthest point gives two proper spans, and that point always survives.
        first = farthestFromStart(line);
        out = simplifyOpenPath(line, 0, first, out, stack, splitter);
    }
    out = simplifyOpenPath(line, first, line.size() - 1, out, stack, splitter);
    line[out] = line.back();
    line.resize(out + 1);
}

template void simplifyPath(Path&, SplitStack&, OrthogDistSplitter);
template void simplifyPath(Polyline&, SplitStack&, OrthogDistSplitter);

namespace vectorise {

void midpointPath(Polyline& output, const Path& path)
{
    cutSteps(output, path, 1);
}

void thirdsPath(Polyline& output, const Path& path)
{
    cutSteps(output, path, 2);
}

void chaikinPath(Polyline& output, const Path& path)
{
    cutSteps(output, path, 3);
}

void smoothPath121(Polyline& output, const Path& path)
{
    averageVertices(output, path, 2);
}

void smoothPath131(Polyline& output, const Path& path)
{
    averageVertices(output, path, 3);
}

void smoothPath141(Polyline& output, const Path& path)
{
    averageVertices(output, path, 4);
}

void copyPath(Polyline& output, const Path& path)
{
    for (const Index& vertex : path)
        output.push_back(toFloat(vertex));
}

void roundCorners(float amount, Polyline& line)
{
    if (line.size() < 3)
        return;
    Polyline rounded;
    // Each corner gives at most two points, so an open line needs at most 2n - 2 and a closed one
    // 2n - 1.
    rounded.reserve(2 * line.size());
    appendCorners(rounded, line, [&](const PointF& previous, const PointF& corner, const PointF& next) {
        appendRoundedCorner(rounded, amount, previous, corner, next);
    });
    // A repeated vertex makes a leg of length 0, so it is written unrounded once for each copy;
    // one is kept.
    rounded.erase(std::unique(rounded.begin(), rounded.end(), samePoint<PointF>), rounded.end());
    line.swap(rounded);
}

} // namespace vectorise

Polyline smoothOutline(const Path& path, const OutlineStyle& style, SplitStack& stack)
{
    using namespace vectorise;
    // The order has to match the numbers of `style.filter`. A number past the end selects
    // copyPath.
    static constexpr std::array filters{midpointPath,  thirdsPath,    chaikinPath, smoothPath121,
                                        smoothPath131, smoothPath141, copyPath};
    Polyline line;
    // Fits midpointPath() on an open path, with n - 1 midpoints and two ends. thirdsPath() and
    // chaikinPath() can make 2n points, for which the vector grows.
    line.reserve(path.size() + 1);
    filters[std::min(static_cast<std::size_t>(style.filter), filters.size() - 1)](line, path);
    // Simplifying comes first, as it could otherwise remove points that rounding has just added.
    if (style.simplify != 0)
        simplifyPath(line, stack, {style.simplify});
    if (style.smoothing != 0)
        roundCorners(style.smoothing, line);
    return line;
}

} // namespace morphology
