#include "classification/blending/distances.h"

#include "classification/selectFrom.h"
#include "morphology/NeighbourList.h"
#include "morphology/SumOrderedQueue.h"
#include "morphology/domains.h"
#include "utility/Threads.h"

#include <algorithm>
#include <deque>
#include <vector>

namespace classification {

namespace {

constexpr std::uint8_t keepOrDelete = PxStForeground | PxStBackground;
constexpr std::uint8_t classOfComponent[2] = {PxStForeground, PxStBackground};

// A little below 1 and the root of 2, which evens the error out over all directions.
constexpr float axialStep = 0.9619349f;
constexpr float diagonalStep = 1.3604507f;

struct Offset {
    int row;
    int column;
};
using Offsets = Offset[4];
constexpr Offsets axialOffsets = {{-1, 0}, {0, -1}, {1, 0}, {0, 1}};
constexpr Offsets diagonalOffsets = {{-1, -1}, {-1, 1}, {1, -1}, {1, 1}};

/// Spreads the distance from one class outwards, nearest pixels first, so that each is assigned once.
class Wavefront {
public:
    Wavefront(const ByteArray& status, ClassDistanceMap& distances, int component)
        : distances_(distances), component_(component),
          cells_(createFilledArray<std::uint8_t>(morphology::expand(domainOf(status), 1), Closed))
    {
        const int left = status.lbound(1), end = status.ubound(1) + 1;
        for (int row = status.lbound(0); row <= status.ubound(0); ++row) {
            const std::uint8_t* statuses = rowPointer(status, row);
            std::transform(statuses + left, statuses + end, rowPointer(cells_, row) + left,
                           [wanted = classOfComponent[component]](std::uint8_t s) {
                               return (s & wanted) ? Source : (s & keepOrDelete) ? Closed : Open;
                           });
        }
    }

    void spread()
    {
        seed(axialOffsets, axialStep);
        seed(diagonalOffsets, diagonalStep);
        while (!pendingSteps_.empty()) {
            const float base = pendingSteps_.top()[0], step = pendingSteps_.top()[1];
            pendingSteps_.pop();
            if (step == axialStep)
                advance(awaitingAxial_, axialOffsets, base, step);
            else
                advance(awaitingDiagonal_, diagonalOffsets, base, step);
        }
    }

private:
    enum Cell : std::uint8_t { Closed, Open, Source };

    struct Reached {
        int row;
        int column;
        float distance;
    };

    void seed(const Offsets& offsets, float step)
    {
        const int left = distances_.lbound(1), right = distances_.ubound(1);
        const auto stride = cells_.stride(0);
        for (int row = distances_.lbound(0); row <= distances_.ubound(0); ++row) {
            const std::uint8_t* cells = rowPointer(cells_, row);
            for (int column = left; column <= right; ++column) {
                const auto isSource = [&](Offset o) {
                    return cells[column + o.row * stride + o.column] == Source;
                };
                if (cells[column] == Open && std::ranges::any_of(offsets, isSource))
                    assign({row, column, step});
            }
        }
    }

    /// Takes one step from the waiting pixels at distance `base`. They wait in order of distance.
    void advance(std::deque<Reached>& waiting, const Offsets& offsets, float base, float step)
    {
        while (!waiting.empty() && waiting.front().distance <= base) {
            const Reached from = waiting.front();
            waiting.pop_front();
            for (const Offset& offset : offsets) {
                const int row = from.row + offset.row, column = from.column + offset.column;
                if (rowPointer(cells_, row)[column] == Open)
                    assign({row, column, from.distance + step});
            }
        }
    }

    void assign(const Reached& pixel)
    {
        rowPointer(cells_, pixel.row)[pixel.column] = Closed;
        rowPointer(distances_, pixel.row)[pixel.column][component_] = pixel.distance;
        awaitingAxial_.push_back(pixel);
        awaitingDiagonal_.push_back(pixel);
        if (pixel.distance != farthest_) {
            farthest_ = pixel.distance;
            pendingSteps_.emplace(farthest_, axialStep);
            pendingSteps_.emplace(farthest_, diagonalStep);
        }
    }

    ClassDistanceMap& distances_;
    int component_;
    ByteArray cells_;
    std::deque<Reached> awaitingAxial_;
    std::deque<Reached> awaitingDiagonal_;
    /// Pairs of a distance that has been assigned and a step still to be taken from it.
    morphology::SumOrderedQueue pendingSteps_;
    float farthest_ = 0;
};

/// A map that holds 0 where `isClass(status)` and `unreached` elsewhere.
template <typename T, typename IsClass>
Array2<blitz::TinyVector<T, 2>> initialDistances(const ByteArray& status, T unreached, IsClass isClass)
{
    auto distances = createArray<blitz::TinyVector<T, 2>, 2>(domainOf(status));
    threads::parallelBands(domainOf(status), [&](const Rect& band) {
        for (int row = band.lbound(0); row <= band.ubound(0); ++row) {
            const std::uint8_t* statuses = rowPointer(status, row);
            blitz::TinyVector<T, 2>* line = rowPointer(distances, row);
            for (int column = band.lbound(1); column <= band.ubound(1); ++column)
                line[column][0] = line[column][1] = isClass(statuses[column]) ? T{0} : unreached;
        }
    });
    return distances;
}

void countSteps(const ByteArray& status, ClassStepMap& steps, int component)
{
    std::vector<Index> ring, next;
    for (int row = status.lbound(0); row <= status.ubound(0); ++row) {
        for (int column = status.lbound(1); column <= status.ubound(1); ++column) {
            if (selectFrom(status(row, column), classOfComponent[component], classAndQualifiers))
                ring.emplace_back(row, column);
        }
    }

    NeighbourList neighbours(domainOf(status));
    for (int count = 1; !ring.empty(); count = std::min(count + 1, unreachedSteps - 1)) {
        for (const Index& pixel : ring) {
            neighbours.setAxial(pixel);
            for (const Index& neighbour : neighbours) {
                if (steps(neighbour)[component] == unreachedSteps) {
                    steps(neighbour)[component] = std::uint16_t(count);
                    next.push_back(neighbour);
                }
            }
        }
        ring.swap(next);
        next.clear();
    }
}

} // namespace

ClassDistanceMap propagateByDistance(const ByteArray& status)
{
    if (status.size() == 0)
        return {};
    ClassDistanceMap distances =
        initialDistances(status, unreachedDistance, [](std::uint8_t s) { return (s & keepOrDelete) != 0; });
    threads::parallelFor(
        2, [&](int component) { Wavefront(status, distances, component).spread(); }, {},
        threads::workersFor(status.size()));
    return distances;
}

ClassStepMap classDistances(const ByteArray& status)
{
    ClassStepMap steps = initialDistances(status, unreachedSteps, [](std::uint8_t s) {
        return selectFrom(s, keepOrDelete, classAndQualifiers);
    });
    countSteps(status, steps, 0);
    countSteps(status, steps, 1);
    return steps;
}

} // namespace classification
