#include "classification/blending/distances.h"

#include "classification/blending/sideBySide.h"
#include "classification/selectFrom.h"
#include "morphology/NeighbourList.h"
#include "morphology/domains.h"
#include "utility/Threads.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <deque>
#include <optional>
#include <tuple>
#include <vector>

namespace classification {

namespace {

constexpr std::uint8_t keepOrDelete = PxStForeground | PxStBackground;
constexpr std::uint8_t classOfComponent[2] = {PxStForeground, PxStBackground};

/// Rough times of the distances, in nanoseconds a pixel at 100 megapixels: the map, whose memory is first
/// touched as it is set; the fronts' cells and seeds, three passes over the rows, as they took with a
/// processor for each front (in bands side by side they take a fifth of that, but the bar keeps its
/// shares); and the fronts' steps, by the pixels that neither class holds.
namespace cost {
constexpr double map = 4;
constexpr double preparation = 3;
constexpr double front = 100;
} // namespace cost

/// The share of a front's steps done once it has taken `fraction` of its pixels. The last fifth, farthest
/// from the marks, cost more each: there few pixels share a distance, and the front takes them one by one
/// from far apart in memory. With two strokes on 100 megapixels a pixel of that fifth took from one to two
/// times as long as one before it, the more the later, and counts for as much.
double stepsDone(double fraction)
{
    constexpr double tail = 0.2, rise = 5; // A pixel of the tail counts 1 + rise * how far into it.
    const double into = std::max(0.0, fraction - (1 - tail));
    return (fraction + rise / 2 * into * into) / (1 + rise / 2 * tail * tail);
}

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

/// Spreads the distance from one class outwards, nearest pixels first, so that each is assigned once. It
/// goes a step at a time, and where it pauses changes nothing. Before it spreads, its cells are made and it
/// is seeded, in bands of rows that may be worked on side by side; the seeds of a band are assigned in the
/// order of the bands, so that they wait as one pass over the rows would have them.
class Wavefront {
public:
    Wavefront(const ByteArray& status, ClassDistanceMap& distances, int component)
        : status_(status), distances_(distances), component_(component),
          cells_(createArray<std::uint8_t, 2>(morphology::expand(domainOf(status), 1)))
    {}

    /// Makes the cells of the rows of `band`, and answers how many of them the front may reach.
    long long makeCells(const Rect& band)
    {
        long long open = 0;
        for (int row = band.lbound(0); row <= band.ubound(0); ++row)
            open += makeCells(row);
        return open;
    }

    void addOpen(long long pixels) { open_ += pixels; }

    /// The open pixels of `band` that a step of `offsets` leads to from a source. It only reads the cells.
    std::vector<Index> seedsIn(const Rect& band, const Offsets& offsets) const
    {
        std::vector<Index> seeds;
        for (int row = band.lbound(0); row <= band.ubound(0); ++row)
            addSeeds(row, offsets, seeds);
        return seeds;
    }

    /// Assigns seeds a step from a source, in the order given.
    void seed(const std::vector<Index>& seeds, float step)
    {
        for (const Index& pixel : seeds)
            assign({pixel[0], pixel[1], step});
    }

    /// Takes at least `pixels` more steps unless fewer are left. Answers the share done, 1 once every pixel
    /// is reached.
    float spread(long long pixels)
    {
        // Each pixel that the front reaches is taken from both queues in turn, and the last of those takes as
        // long as the rest: the share follows them, not the pixels reached.
        for (const long long goal = taken_ + 2 * pixels; !assigned_.empty() && taken_ < goal;) {
            // The axial step from a distance comes before the diagonal one from the same distance.
            if (nextAxial_ < assigned_.size() &&
                assigned_[nextAxial_] + axialStep <= assigned_.front() + diagonalStep) {
                advance(awaitingAxial_, axialOffsets, assigned_[nextAxial_++], axialStep);
            } else {
                const float base = assigned_.front();
                assigned_.pop_front();
                --nextAxial_;
                advance(awaitingDiagonal_, diagonalOffsets, base, diagonalStep);
            }
        }
        if (assigned_.empty())
            return 1;
        return std::min(float(stepsDone(double(taken_) / double(std::max(2 * open_, 1LL)))),
                        std::nextafter(1.0f, 0.0f));
    }

private:
    enum Cell : std::uint8_t { Closed, Open, Source };

    struct Reached {
        int row;
        int column;
        float distance;
    };

    long long makeCells(int row)
    {
        const Rect grown = domainOf(cells_);
        const Rect domain = domainOf(status_);
        if (row == domain.lbound(0))
            fill(cells_, makeRect(grown.lbound(0), grown.lbound(1), row - 1, grown.ubound(1)), Closed);
        if (row == domain.ubound(0))
            fill(cells_, makeRect(row + 1, grown.lbound(1), grown.ubound(0), grown.ubound(1)), Closed);
        std::uint8_t* cells = rowPointer(cells_, row);
        cells[grown.lbound(1)] = cells[grown.ubound(1)] = Closed;
        const int left = domain.lbound(1), end = domain.ubound(1) + 1;
        const std::uint8_t* statuses = rowPointer(status_, row);
        std::transform(statuses + left, statuses + end, cells + left,
                       [wanted = classOfComponent[component_]](std::uint8_t s) {
                           return (s & wanted) ? Source : (s & keepOrDelete) ? Closed : Open;
                       });
        return std::count(cells + left, cells + end, Open);
    }

    /// Far from the marks most of a row has no source near it: a stretch whose three rows hold none is passed
    /// over at once.
    void addSeeds(int row, const Offsets& offsets, std::vector<Index>& seeds) const
    {
        constexpr int stretch = 64;
        const int left = distances_.domain().lbound(1), right = distances_.domain().ubound(1);
        const auto stride = cells_.stride(0);
        const std::uint8_t* cells = rowPointer(cells_, row);
        const auto hasSource = [&](const std::uint8_t* first, int count) {
            return std::memchr(first, Source, std::size_t(count)) != nullptr;
        };
        for (int from = left; from <= right; from += stretch) {
            const int to = std::min(right, from + stretch - 1), read = to - from + 3;
            if (!hasSource(cells + from - 1 - stride, read) && !hasSource(cells + from - 1, read) &&
                !hasSource(cells + from - 1 + stride, read))
                continue;
            for (int column = from; column <= to; ++column) {
                const auto isSource = [&](Offset o) {
                    return cells[column + o.row * stride + o.column] == Source;
                };
                if (cells[column] == Open && std::ranges::any_of(offsets, isSource))
                    seeds.emplace_back(row, column);
            }
        }
    }

    /// Takes one step from the waiting pixels at distance `base`. They wait in order of distance.
    void advance(std::deque<Reached>& waiting, const Offsets& offsets, float base, float step)
    {
        while (!waiting.empty() && waiting.front().distance <= base) {
            const Reached from = waiting.front();
            waiting.pop_front();
            ++taken_;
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
        distances_.at(pixel.row, pixel.column)[component_] = pixel.distance;
        awaitingAxial_.push_back(pixel);
        awaitingDiagonal_.push_back(pixel);
        if (pixel.distance != farthest_) {
            farthest_ = pixel.distance;
            assigned_.push_back(farthest_);
        }
    }

    const ByteArray& status_;
    ClassDistanceMap& distances_;
    int component_;
    ByteArray cells_;
    std::deque<Reached> awaitingAxial_;
    std::deque<Reached> awaitingDiagonal_;
    /// The distances assigned, each once and in increasing order, whose diagonal step is still to be taken;
    /// those from `nextAxial_` on have their axial step to take as well. Taking the step that reaches the
    /// nearer distance from one of the two in turn orders the steps as a priority queue would, at a constant
    /// cost each. Far from the marks few pixels share a distance, and there a priority queue made the fronts
    /// a third slower.
    std::deque<float> assigned_;
    std::size_t nextAxial_ = 0;
    float farthest_ = 0;
    long long open_ = 0;  ///< Pixels that the front may reach.
    long long taken_ = 0; ///< Reached pixels taken from a queue to step from, once from each.
};

/// Makes the cells of both fronts and seeds them from the axial neighbours of their sources and then from
/// the diagonal ones, each stage in bands of rows side by side.
void prepare(const std::array<Wavefront*, 2>& fronts, const Rect& domain, Progress progress, int workers)
{
    constexpr int pixelsPerBand = 1 << 18;
    const int bandRows = std::max(1, pixelsPerBand / std::max(1, widthOf(domain)));
    std::vector<Rect> bands;
    for (int top = domain.lbound(0); top <= domain.ubound(0); top += bandRows)
        bands.push_back(makeRect(top, domain.lbound(1), std::min(top + bandRows - 1, domain.ubound(0)),
                                 domain.ubound(1)));
    // A task is a band of a front, the bands of each front in turn.
    const int perFront = int(bands.size()), tasks = perFront * int(fronts.size());
    const auto inStage = [&](int stage, const threads::Task& task) {
        threads::parallelFor(tasks, task, progress.subRange(float(stage) / 3, float(stage + 1) / 3), workers);
    };

    std::vector<long long> open(tasks);
    inStage(0, [&](int task) { open[task] = fronts[task / perFront]->makeCells(bands[task % perFront]); });
    for (int task = 0; task < tasks; ++task)
        fronts[task / perFront]->addOpen(open[task]);

    std::vector<std::vector<Index>> seeds(tasks);
    for (const auto& [stage, offsets, step] :
         {std::tuple(1, &axialOffsets, axialStep), std::tuple(2, &diagonalOffsets, diagonalStep)}) {
        // Named again: not every compiler lets a lambda capture a structured binding.
        const auto& around = *offsets;
        inStage(stage, [&](int task) {
            seeds[task] = fronts[task / perFront]->seedsIn(bands[task % perFront], around);
        });
        for (int task = 0; task < tasks; ++task) {
            fronts[task / perFront]->seed(seeds[task], step);
            std::vector<Index>().swap(seeds[task]);
        }
    }
    progress.report(1);
}

/// A map that holds 0 where `isClass(status)` and `unreached` elsewhere.
template <typename T, typename IsClass>
Array2<blitz::TinyVector<T, 2>> initialDistances(const ByteArray& status, T unreached, IsClass isClass,
                                                 Progress progress = {})
{
    auto distances = createArray<blitz::TinyVector<T, 2>, 2>(domainOf(status));
    threads::parallelBands(
        domainOf(status),
        [&](const Rect& band) {
            for (int row = band.lbound(0); row <= band.ubound(0); ++row) {
                const std::uint8_t* statuses = rowPointer(status, row);
                blitz::TinyVector<T, 2>* line = rowPointer(distances, row);
                for (int column = band.lbound(1); column <= band.ubound(1); ++column)
                    line[column][0] = line[column][1] = isClass(statuses[column]) ? T{0} : unreached;
            }
        },
        progress);
    return distances;
}

/// A map with the tiles that hold a pixel of neither class, where those pixels are `unreachedDistance`.
ClassDistanceMap initialDistances(const ByteArray& status, Progress progress)
{
    ClassDistanceMap distances(domainOf(status));
    threads::parallelFor(
        distances.tileRows(),
        [&](int tileRow) {
            for (int tileColumn = 0; tileColumn < distances.tileColumns(); ++tileColumn) {
                const Rect area = distances.tileArea(tileRow, tileColumn);
                bool isOpen = false;
                for (int row = area.lbound(0); row <= area.ubound(0) && !isOpen; ++row) {
                    const std::uint8_t* statuses = rowPointer(status, row);
                    isOpen = std::any_of(statuses + area.lbound(1), statuses + area.ubound(1) + 1,
                                         [](std::uint8_t s) { return (s & keepOrDelete) == 0; });
                }
                if (isOpen) {
                    distances.makeTile(tileRow, tileColumn, [&](int row, int column) {
                        const float d =
                            (rowPointer(status, row)[column] & keepOrDelete) ? 0 : unreachedDistance;
                        return ClassDistanceMap::Distances(d, d);
                    });
                }
            }
        },
        progress);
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

/// Pixels that neither Keep nor Delete holds.
long long unassignedIn(const ByteArray& status)
{
    std::atomic<long long> count = 0;
    threads::parallelBands(domainOf(status), [&](const Rect& band) {
        long long inBand = 0;
        for (int row = band.lbound(0); row <= band.ubound(0); ++row) {
            const std::uint8_t* statuses = rowPointer(status, row) + band.lbound(1);
            inBand += std::count_if(statuses, statuses + widthOf(band),
                                    [](std::uint8_t s) { return (s & keepOrDelete) == 0; });
        }
        count += inBand;
    });
    return count;
}

} // namespace

const ClassDistanceMap::Distances ClassDistanceMap::onClass(0.0f, 0.0f);

ClassDistanceMap::ClassDistanceMap(const Rect& domain) : domain_(domain)
{
    if (empty(domain))
        return;
    const auto tilesAlong = [](int pixels) { return (pixels + tileSide - 1) / tileSide; };
    tileRows_ = tilesAlong(heightOf(domain));
    tileColumns_ = tilesAlong(widthOf(domain));
    tiles_.resize(std::size_t(tileRows_) * std::size_t(tileColumns_));
}

Rect ClassDistanceMap::tileArea(int tileRow, int tileColumn) const
{
    const int top = domain_.lbound(0) + tileRow * tileSide, left = domain_.lbound(1) + tileColumn * tileSide;
    return intersection(domain_, makeRect(top, left, top + tileSide - 1, left + tileSide - 1));
}

std::size_t ClassDistanceMap::tileCount() const
{
    return std::size_t(std::ranges::count_if(tiles_, [](const auto& tile) { return tile != nullptr; }));
}

double distancesCost(long long pixels, long long unassigned)
{
    return (cost::map + cost::preparation) * double(pixels) + cost::front * double(unassigned);
}

ClassDistanceMap propagateByDistance(const ByteArray& status, Progress progress, long long pixelsPerStep)
{
    if (status.size() == 0)
        return {};
    // The map's memory is first touched here.
    const double pixels = double(status.size()), whole = distancesCost(status.size(), unassignedIn(status));
    const float initialShare = float(cost::map * pixels / whole);
    const float preparedEnd = float((cost::map + cost::preparation) * pixels / whole);
    ClassDistanceMap distances = initialDistances(status, progress.subRange(0, initialShare));
    const int workers = threads::workersFor(status.size());
    std::optional<Wavefront> fronts[2];
    for (int component = 0; component < 2; ++component)
        fronts[component].emplace(status, distances, component);
    prepare({&*fronts[0], &*fronts[1]}, domainOf(status), progress.subRange(initialShare, preparedEnd),
            workers);
    const auto step = [&](int component) {
        const float done = fronts[component]->spread(pixelsPerStep);
        // A front that has finished gives its memory back at once.
        if (done >= 1)
            fronts[component].reset();
        return done;
    };
    stepSideBySide(2, step, progress.subRange(preparedEnd, 1), workers);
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
