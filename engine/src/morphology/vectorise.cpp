#include "morphology/vectorise.h"

#include "morphology/domains.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace morphology {

namespace {

struct Offset {
    int row;
    int column;
};

/// In the order of left turns.
enum Direction { Down, Right, Up, Left };
/// One step forward in each Direction.
constexpr std::array<Offset, 4> directions{{{1, 0}, {0, 1}, {-1, 0}, {0, -1}}};
/// From the walker's pixel to the vertex at the far end of the crack on its left.
constexpr std::array<Offset, 4> cornerOf{{{1, 1}, {0, 1}, {0, 0}, {1, 0}}};

/// Stands on a pixel and follows the crack on its left-hand side.
struct Walker {
    int row;
    int column;
    int direction;

    Walker ahead() const
    {
        return {row + directions[direction].row, column + directions[direction].column, direction};
    }
    Walker turnedLeft() const { return {row, column, (direction + 1) & 3}; }
    Walker turnedRight() const { return {row, column, (direction + 3) & 3}; }
    /// The walker of the same crack on its other side, going the other way.
    Walker opposite() const { return turnedLeft().ahead().turnedLeft(); }
};

template <typename T>
class Tracer {
public:
    Tracer(const Array2<T>& labels, const Rect& domain)
        : labels_(labels), domain_(domain), visits_(createFilledArray<std::uint8_t>(expand(domain, 1), 0))
    {}

    void traceAll(std::vector<Boundary<T>>& boundaries, Progress progress)
    {
        const int lastColumn = domain_.ubound(1) + 1;
        for (int first = domain_.lbound(1); first <= lastColumn; first += stripColumns) {
            progress.report(static_cast<float>(first - domain_.lbound(1)) /
                            static_cast<float>(widthOf(domain_)));
            const int count = std::min(stripColumns, lastColumn - first + 1);
            findCracks(first, count);
            for (int i = 0; i < count; ++i) {
                for (const int row : crackRows_[i]) {
                    traceBoundary({row, first + i, Up}, boundaries);
                    traceBoundary({row, first + i, Right}, boundaries);
                }
            }
        }
    }

private:
    /// The order of the result asks for a scan by columns, memory for one by rows: hence strips.
    static constexpr int stripColumns = 64;

    /// Lists, for each column of a strip, the rows whose pixel has a crack to its left or above it.
    void findCracks(int firstColumn, int count)
    {
        for (std::vector<int>& rows : crackRows_)
            rows.clear();
        for (int row = domain_.lbound(0); row <= domain_.ubound(0) + 1; ++row) {
            const T* line = rowPointer(labels_, row) + firstColumn;
            const T* above = rowPointer(labels_, row - 1) + firstColumn;
            for (int i = 0; i < count; ++i) {
                if (line[i] != line[i - 1] || line[i] != above[i])
                    crackRows_[i].push_back(row);
            }
        }
    }

    T label(const Walker& at) const { return rowPointer(labels_, at.row)[at.column]; }
    bool visited(const Walker& at) const
    {
        return rowPointer(visits_, at.row)[at.column] >> at.direction & 1;
    }

    /// Appends the boundary through the crack beside `start`, unless there is none or it has been traced.
    void traceBoundary(const Walker& start, std::vector<Boundary<T>>& boundaries)
    {
        const Walker other = start.opposite();
        if (label(start) == label(other) || visited(start) || visited(other))
            return;

        path_.clear();
        if (follow(start)) {
            path_.push_back(Index(path_.front()));
            boundaries.push_back({{label(start), label(other)}, path_});
        } else {
            // The rest lies behind the start, where the other side's walker is heading.
            std::reverse(path_.begin(), path_.end());
            follow(other);
            boundaries.push_back({{label(other), label(start)}, path_});
        }
    }

    /// Appends vertices to `path_` until the boundary ends. True when the walker has met its own trail.
    bool follow(Walker walker)
    {
        do {
            const Offset corner = cornerOf[walker.direction];
            path_.emplace_back(walker.row + corner.row, walker.column + corner.column);
            rowPointer(visits_, walker.row)[walker.column] |= 1 << walker.direction;
            if (!next(walker) || visited(walker.opposite()))
                return false;
        } while (!visited(walker));
        return true;
    }

    /// Moves on to the next crack between the same two labels. False where a third label cuts in.
    bool next(Walker& walker) const
    {
        const Walker forward = walker.ahead();
        const Walker diagonal = forward.turnedLeft().ahead();
        const T own = label(walker), side = label(walker.opposite());
        const bool ownOnDiagonal = label(diagonal) == own;

        // On a checkerboard corner, keep to what an earlier walker has decided.
        if (label(forward) == side && !(ownOnDiagonal && visited(forward.turnedLeft())))
            walker = walker.turnedRight();
        else if (ownOnDiagonal)
            walker = diagonal;
        else if (label(forward) == own && label(diagonal) == side)
            walker = forward;
        else
            return false;
        return true;
    }

    const Array2<T>& labels_;
    Rect domain_;
    ByteArray visits_; ///< Bit d is set where a walker has stood facing direction d.
    std::array<std::vector<int>, stripColumns> crackRows_;
    Path path_;
};

} // namespace

template <typename T>
void vectorisePartition(std::vector<Boundary<T>>& boundaries, const Array2<T>& labels, const Rect& domain,
                        Progress progress)
{
    if (!empty(domain))
        Tracer<T>(labels, domain).traceAll(boundaries, progress);
}

template void vectorisePartition(std::vector<Boundary<int>>&, const IntArray&, const Rect&, Progress);
template void vectorisePartition(std::vector<Boundary<std::uint8_t>>&, const ByteArray&, const Rect&,
                                 Progress);

void vectorisePartition(std::vector<Path>& paths, const ByteArray& labels, const Rect& domain,
                        Progress progress)
{
    std::vector<Boundary<std::uint8_t>> boundaries;
    vectorisePartition(boundaries, labels, domain, progress);
    for (Boundary<std::uint8_t>& boundary : boundaries)
        paths.push_back(std::move(boundary.second));
}

} // namespace morphology
