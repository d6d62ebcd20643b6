#pragma once

#include "classification/KaClassification.h"
#include "morphology/domains.h"

#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace classification::test {

constexpr PxPixelStatus Free = PxStUnassigned, Keep = PxStForeground, Delete = PxStBackground,
                        Blend = PxStComplex;

/// A status map, a letter a pixel: '.' unassigned, 'K', 'D', 'B', ' ' outside; 'f' and 'p' are unassigned
/// pixels under a forced edge and under protection, 'F' and 'P' such Keep pixels.
using Drawing = std::vector<std::string>;
constexpr std::string_view letters = " .KDBfpFP";
constexpr PxPixelStatus letterStatuses[] = {0x00, 0x01, 0x02, 0x04, 0x08, 0x11, 0x21, 0x12, 0x22};

inline void forEachPixel(const Rect& area, const std::function<void(const Index&)>& visit)
{
    for (int row = area.lbound(0); row <= area.ubound(0); ++row) {
        for (int column = area.lbound(1); column <= area.ubound(1); ++column)
            visit(Index(row, column));
    }
}

/// Up, down, left and right, as far as they lie in `area`.
inline std::vector<Index> neighboursOf(const Index& p, const Rect& area)
{
    std::vector<Index> found{{p[0] - 1, p[1]}, {p[0] + 1, p[1]}, {p[0], p[1] - 1}, {p[0], p[1] + 1}};
    std::erase_if(found, [&](const Index& n) { return !contains(area, n[0], n[1]); });
    return found;
}

inline Drawing drawingOf(const ByteArray& status)
{
    Drawing rows(status.extent(0));
    forEachPixel(domainOf(status), [&](const Index& p) {
        const auto known = std::size_t(std::ranges::find(letterStatuses, status(p)) - letterStatuses);
        rows[p[0] - status.lbound(0)] += known < letters.size() ? letters[known] : '?';
    });
    return rows;
}

/// Overlapping rectangles of values drawn from `palette`, over a background of its first.
template <typename T>
void scatterBoxes(Array2<T> array, const std::vector<T>& palette, int boxes, int largestSide,
                  std::mt19937& random)
{
    array = palette.front();
    for (int box = 0; box < boxes; ++box) {
        const int top = array.lbound(0) - 2 + int(random() % (array.extent(0) + 2));
        const int left = array.lbound(1) - 2 + int(random() % (array.extent(1) + 2));
        const int bottom = top + int(random() % largestSide), right = left + int(random() % largestSide);
        fill(array, intersection(makeRect(top, left, bottom, right), domainOf(array)),
             palette[random() % palette.size()]);
    }
}

/// Cancels at the first report that reaches `limit`.
struct CancelAt : KaUI {
    explicit CancelAt(float limit) : limit(limit) {}
    void progress(float fraction, const std::string&) override
    {
        if (fraction >= limit)
            throw PxExCancel();
    }
    float limit;
};

/// A classification and its status map. The analysis is the test's to fill in: it starts as one segment and
/// one class without edges.
struct Editor {
    explicit Editor(const Rect& area)
        : pixels(createFilledArray<Colour8>(area, {0, 0, 0, 255})), state(pixels, nullptr, true),
          status(createFilledArray<std::uint8_t>(area, Free))
    {
        state.labels.reference(createFilledArray<int>(area, 0));
        state.classMap.reference(createFilledArray<int>(area, 0));
        state.classCount = 1;
        state.edges.reference(createFilledArray<EdgePixel>(area, EdgePixel(0, 100, 0)));
        state.distances.reference(createFilledArray<std::uint8_t>(area, 0));
        fill(state.selectionMap, area, Delete); // As if left by an earlier operation.
    }

    explicit Editor(const Drawing& rows)
        : Editor(makeRect(0, 0, int(rows.size()) - 1, int(rows[0].size()) - 1))
    {
        forEachPixel(area(),
                     [&](const Index& p) { status(p) = letterStatuses[letters.find(rows[p[0]][p[1]])]; });
    }

    Rect area() const { return state.imageDomain(); }
    Drawing drawing() const { return drawingOf(status); }
    std::pair<int, int> counts() const
    {
        return {state.undoHistory.undoCount(), state.undoHistory.redoCount()};
    }

    /// A stroke of a class, at the strength that the analysis already has. Opens no group.
    void stroke(const Rect& bounds, PxPixelStatus newStatus, PxPixelStatus changeable = PxStClasses,
                int mode = PxSelectExact, const ByteArray* mask = nullptr)
    {
        state.select(bounds, mask, status, mode, newStatus, PxStClasses, changeable, classAndQualifiers,
                     state.classLevel + 1, {});
    }

    /// stroke() as an action of its own.
    void paint(const Rect& bounds, PxPixelStatus newStatus)
    {
        state.undoHistory.startGroup();
        stroke(bounds, newStatus);
    }

    void addQualifier(const Rect& bounds, PxPixelStatus qualifier, Progress progress = {})
    {
        state.select(bounds, nullptr, status, PxSelectExact, qualifier, qualifier, Free, qualifier, 0,
                     progress);
    }

    ColourArray<std::uint8_t> pixels;
    KaClassification state;
    ByteArray status;
};

/// The columns `first` to `last` of the top row.
inline Rect columns(int first, int last)
{
    return makeRect(0, first, 0, last);
}

} // namespace classification::test
