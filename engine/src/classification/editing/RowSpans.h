#pragma once

#include "classification/editing/bands.h"
#include "classification/editing/runs.h"
#include "utility/Utility.h"

#include <vector>

namespace classification {

/// A set of pixels inside a rectangle, kept as spans of columns, so that a shape costs in proportion to its
/// height and not to its area.
class RowSpans {
public:
    explicit RowSpans(const Rect& domain) : domain_(domain), rows_(heightOf(domain)) {}

    /// The pixels of `area` whose value passes `test`, found in bands of rows side by side.
    template <typename Test>
    static RowSpans where(const ByteArray& values, const Rect& area, Test test)
    {
        RowSpans pixels(area);
        forEachBand(area, [&](const Rect& band) {
            for (int row = band.lbound(0); row <= band.ubound(0); ++row) {
                forEachRunWhere(rowPointer(values, row), band.lbound(1), band.ubound(1), test,
                                [&](int first, int last) { pixels.add(row, first, last); });
            }
        });
        return pixels;
    }

    const Rect& domain() const { return domain_; }

    /// Adds the columns `first` to `last` of a row of the domain, as far as they lie in the domain.
    void add(int row, int first, int last);

    /// Adds the pixels at most `radius` from `centre`, and at most `reach` from it along either axis.
    void addDisc(const Index& centre, float radius, int reach);

    struct Disc {
        Index centre;
        float radius;
        int reach;
    };

    /// addDisc() for each of `discs`, in bands of rows side by side. `discs` may come in any order.
    void addDiscs(std::vector<Disc> discs);

    /// Whether any pixel of `area` is in the set.
    bool intersects(const Rect& area) const;

    /// Calls `visit(row, first, last)` for every span, in raster order. Spans do not overlap.
    template <typename Visit>
    void forEach(Visit visit) const
    {
        forEachInRows(domain_.lbound(0), domain_.ubound(0), visit);
    }

    /// forEach() over the rows `top` to `bottom` of the domain alone.
    template <typename Visit>
    void forEachInRows(int top, int bottom, Visit visit) const
    {
        for (int row = top; row <= bottom; ++row) {
            for (const Span& span : rows_[row - domain_.lbound(0)])
                visit(row, span.first, span.last);
        }
    }

private:
    struct Span {
        int first, last;
    };

    /// addDisc() over the rows `top` to `bottom` of the domain alone; the centre may lie outside them.
    void addDiscWithin(const Disc& disc, int top, int bottom);

    Rect domain_;
    std::vector<std::vector<Span>> rows_; ///< Each from left to right, with gaps between its spans.
};

/// Half the width of the Blend band at a pixel with the given geodesic distance. However large
/// `widthFactor` is, the result is no more than is needed to cover `area`.
float bandRadius(int distance, float widthFactor, const Rect& area);

/// Whether a width factor asks for a Blend band at all.
inline bool wantsBand(float widthFactor)
{
    return widthFactor < 0 || widthFactor > 0;
}

} // namespace classification
