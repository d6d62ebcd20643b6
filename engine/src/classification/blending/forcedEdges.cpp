#include "classification/blending/forcedEdges.h"

#include "classification/blending/MixingLine.h"
#include "morphology/planeGeometry.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <vector>

namespace classification {

namespace {

using morphology::boxAround;
using morphology::forEachCentre;
using morphology::PlanePoint;
using Points = std::span<const blitz::TinyVector<float, 2>>;

/// Signed distances are held in widths, and only up to this many.
constexpr float maxWidths = 4;

/// An edge that is to be drawn.
struct Stroke {
    Points points;
    float width;
    /// How far to either side pixels are written: at least two working pixels, if the codes reach that far,
    /// so that a narrow edge still covers the steps of the status map.
    float halfWidth;
    /// 1 when Keep lies towards the segments' normals, -1 when it lies on the other hand.
    int keepSide;

    bool isClosed() const { return PlanePoint(points.front()) == PlanePoint(points.back()); }
};

/// The index of the end point of the first of the longest segments.
std::size_t longestSegment(Points points)
{
    std::size_t longest = 1;
    const auto lengthOf = [&](std::size_t end) {
        return (PlanePoint(points[end]) - PlanePoint(points[end - 1])).squaredLength();
    };
    for (std::size_t end = 2; end < points.size(); ++end) {
        if (lengthOf(end) > lengthOf(longest))
            longest = end;
    }
    return longest;
}

std::optional<std::uint8_t> statusAt(const ByteArray& status, PlanePoint point)
{
    const Rect pixel = boxAround(point, point, 0, domainOf(status));
    return empty(pixel) ? std::nullopt : std::optional(status(pixel.lbound()));
}

/// Which side two facing statuses put Keep on; 0 when they agree or say nothing.
int sideBetween(std::uint8_t towardsNormal, std::uint8_t opposite)
{
    for (const auto& [bit, sign] : {std::pair(PxStForeground, 1), std::pair(PxStBackground, -1)}) {
        if ((towardsNormal ^ opposite) & bit)
            return (towardsNormal & bit) ? sign : -sign;
    }
    return 0;
}

/// Walks outwards on both sides of the middle of the longest segment. 0 when it leaves the map undecided.
int findKeepSide(Points points, const ByteArray& status, const OutputScale& scale)
{
    const auto toWorking = [&](PlanePoint p) {
        return PlanePoint(p.row * (1 / scale[0]), p.column * (1 / scale[1]));
    };
    const std::size_t end = longestSegment(points);
    const PlanePoint a = toWorking(points[end - 1]), b = toWorking(points[end]);
    if (a == b)
        return 0;

    const PlanePoint middle = (a + b) * 0.5f, across = (b - a).normal();
    const double length = std::hypot(double(across.row), double(across.column));
    const PlanePoint normal(float(across.row / length), float(across.column / length));
    for (int step = 1;; ++step) {
        const PlanePoint reach = normal * (float(step) + 0.5f);
        const auto towardsNormal = statusAt(status, middle + reach),
                   opposite = statusAt(status, middle - reach);
        if (!towardsNormal && !opposite)
            return 0;
        if (const int side = sideBetween(towardsNormal.value_or(PxStOutside), opposite.value_or(PxStOutside)))
            return side;
    }
}

/// For the pixels near forced edges, the signed distance to the nearest one: positive on its Keep side, in
/// widths of that edge, as 16-bit fixed point.
class EdgeDistanceMap {
public:
    explicit EdgeDistanceMap(const Rect& area) : codes_(createFilledArray<std::int16_t>(area, untouched)) {}

    void draw(const Stroke& stroke, Progress progress)
    {
        const Points p = stroke.points;
        const std::size_t count = p.size();
        for (std::size_t k = 0; k + 1 < count; ++k) {
            drawSegment(stroke, p[k], p[k + 1]);
            progress.report(float(k + 1) / float(count));
        }
        for (std::size_t k = 1; k + 1 < count; ++k)
            endCap(stroke, p[k - 1], p[k], p[k + 1]);
        if (stroke.isClosed() && count > 2)
            endCap(stroke, p[count - 2], p[count - 1], p[1]);
    }

    /// Calls `visit(row, column, distance in widths)` for every pixel that has one.
    template <typename Visit>
    void forEachTouched(Visit visit, Progress progress) const
    {
        constexpr std::size_t pixelsPerReport = 1 << 20;
        for (std::size_t k = 0; k < touched_.size(); ++k) {
            if (k % pixelsPerReport == 0)
                progress.report(float(k) / float(touched_.size()));
            const Index& pixel = touched_[k];
            visit(pixel[0], pixel[1], float(codes_(pixel)) * (1 / codesPerWidth));
        }
    }

private:
    static constexpr std::int16_t untouched = std::numeric_limits<std::int16_t>::min();
    static constexpr float codesPerWidth = 8192;

    static int codeOf(float widths)
    {
        return int(std::floor(codesPerWidth * std::clamp(widths, -maxWidths, maxWidths) + 0.5f));
    }

    void drawSegment(const Stroke& stroke, PlanePoint start, PlanePoint end)
    {
        const float length = (end - start).length();
        if (length == 0 || !std::isfinite(length))
            return;
        morphology::forEachInBand(
            boxAround(start, end, stroke.halfWidth, domainOf(codes_)), start, (end - start) * (1 / length),
            length, stroke.halfWidth, [&](int row, int column, float distance) {
                offer(row, column, codeOf(float(stroke.keepSide) * distance / stroke.width));
            });
    }

    /// Closes the gap that two segments leave on the outside of a turn. On the inside their own codes are
    /// smaller.
    void endCap(const Stroke& stroke, PlanePoint previous, PlanePoint vertex, PlanePoint next)
    {
        const float turn = (next - vertex).dot((vertex - previous).normal());
        if (turn == 0 || std::isnan(turn))
            return;
        const int outerSide = turn > 0 ? -stroke.keepSide : stroke.keepSide;
        forEachCentre(boxAround(vertex, vertex, stroke.halfWidth, domainOf(codes_)), vertex,
                      [&](int row, int column, PlanePoint offset) {
                          const float radius = offset.length();
                          if (radius < stroke.halfWidth)
                              offer(row, column, codeOf(radius / stroke.width) * outerSide);
                      });
    }

    /// A pixel keeps the first code of the smallest magnitude.
    void offer(int row, int column, int code)
    {
        std::int16_t& stored = rowPointer(codes_, row)[column];
        if (std::abs(code) >= std::abs(stored))
            return;
        if (stored == untouched)
            touched_.emplace_back(row, column);
        stored = std::int16_t(code);
    }

    Array2<std::int16_t> codes_;
    std::vector<Index> touched_;
};

// The 8-bit ramps have scales of their own, nearer to 256 than the one for blending.
template <int N>
constexpr float bandAlphaScale = N == 1 ? 255.999f : alphaScale<N>;
template <int N>
constexpr float fadeAlphaScale = N == 1 ? 255.9999f : alphaScale<N>;

/// `source` with an alpha that rises in a smooth step from one width on the Delete side to one on the Keep
/// side.
template <int N>
typename PixelFormat<N>::Pixel edgePixel(typename PixelFormat<N>::Pixel source, float widths, float scale)
{
    const float a = clampFraction((widths + 1) * 0.5f);
    source.alpha() = toChannel<N>(((a * scale) * a) * (a * -2 + 3));
    return source;
}

/// Continues the ramp for one width beyond `end`, giving way gradually to what the output holds.
/// `side` is the Keep side as one walks from `inner` to `end`.
template <int N>
void fadeInEnd(const Stroke& stroke, int side, PlanePoint inner, PlanePoint end, PixelArray<N>& output,
               const PixelArray<N>& input, float minAlpha)
{
    const float length = (end - inner).length();
    if (length == 0 || !std::isfinite(length))
        return;
    const PlanePoint direction = (end - inner) * (1 / length);
    const PlanePoint towardsKeep = direction.normal() * float(side);
    const float perWidth = 1 / stroke.width;

    const Rect box = boxAround(end, end + direction * stroke.width, stroke.halfWidth, domainOf(output));
    forEachCentre(box, end, [&](int row, int column, PlanePoint offset) {
        const float beyond = offset.dot(direction) * perWidth, across = offset.dot(towardsKeep);
        const auto& source = rowPointer(input, row)[column];
        if (!(beyond >= 0 && beyond < 1 && std::abs(across) < stroke.halfWidth) ||
            float(source.alpha()) < minAlpha)
            return;
        const auto edge = edgePixel<N>(source, perWidth * across, fadeAlphaScale<N>);
        auto& target = rowPointer(output, row)[column];
        for (int k = 0; k < 4; ++k)
            target[k] = toChannel<N>(float(target[k]) * beyond + float(edge[k]) * (1 - beyond));
    });
}

std::vector<Stroke> drawableStrokes(const ForcedEdgeList& edges, const ByteArray& status,
                                    const OutputScale& scale)
{
    std::vector<Stroke> strokes;
    for (const ForcedEdgePath& edge : edges) {
        const float halfWidth = std::min(maxWidths * edge.width, std::max(edge.width, 2 * scale[0]));
        const int keepSide = edge.points.size() < 2 ? 0 : findKeepSide(edge.points, status, scale);
        if (keepSide != 0)
            strokes.push_back({edge.points, edge.width, halfWidth, keepSide});
    }
    return strokes;
}

/// The part of `clip` that the strokes' bands can reach.
Rect reachOf(const std::vector<Stroke>& strokes, const Rect& clip)
{
    Rect reach = emptyRect();
    for (const Stroke& stroke : strokes) {
        for (std::size_t k = 0; k + 1 < stroke.points.size(); ++k)
            reach = boundingRect(reach,
                                 boxAround(stroke.points[k], stroke.points[k + 1], stroke.halfWidth, clip));
    }
    return reach;
}

} // namespace

template <int N>
int blendEdges(PixelArray<N> output, const PixelArray<N>& input, const ByteArray& status,
               const OutputScale& scale, const ForcedEdgeList& forcedEdges, float minSourceOpacity,
               Progress progress)
{
    constexpr float drawnEnd = 0.8f;
    const std::vector<Stroke> strokes = drawableStrokes(forcedEdges, status, scale);
    if (strokes.empty())
        return PxRefused;

    EdgeDistanceMap edgeDistance(reachOf(strokes, domainOf(output)));
    const float perStroke = drawnEnd / float(strokes.size());
    for (std::size_t k = 0; k < strokes.size(); ++k)
        edgeDistance.draw(strokes[k], progress.subRange(perStroke * float(k), perStroke * float(k + 1)));

    const float minAlpha = minSourceOpacity * PixelFormat<N>::maximum;
    edgeDistance.forEachTouched(
        [&](int row, int column, float widths) {
            const auto& source = rowPointer(input, row)[column];
            if (float(source.alpha()) >= minAlpha)
                rowPointer(output, row)[column] = edgePixel<N>(source, widths, bandAlphaScale<N>);
        },
        progress.subRange(drawnEnd, 1));

    for (const Stroke& stroke : strokes) {
        if (stroke.isClosed())
            continue;
        const Points p = stroke.points;
        fadeInEnd<N>(stroke, -stroke.keepSide, p[1], p[0], output, input, minAlpha);
        fadeInEnd<N>(stroke, stroke.keepSide, p[p.size() - 2], p.back(), output, input, minAlpha);
    }
    return PxOk;
}

template int blendEdges<1>(PixelArray<1>, const PixelArray<1>&, const ByteArray&, const OutputScale&,
                           const ForcedEdgeList&, float, Progress);
template int blendEdges<2>(PixelArray<2>, const PixelArray<2>&, const ByteArray&, const OutputScale&,
                           const ForcedEdgeList&, float, Progress);
template int blendEdges<3>(PixelArray<3>, const PixelArray<3>&, const ByteArray&, const OutputScale&,
                           const ForcedEdgeList&, float, Progress);

} // namespace classification
