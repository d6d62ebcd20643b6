#include "matting/bestFit.h"

#include "utility/WideVectors.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>
#include <utility>
#include <vector>

namespace tarvik::matting {

namespace {

constexpr float lowestScore = std::numeric_limits<float>::lowest();

/// How many foreground colours are scored side by side.
constexpr int lanes = 8;

/// One value for each lane.
template <typename T>
using Lanes [[gnu::vector_size(lanes * sizeof(T))]] = T;

struct Choice {
    int fg = 0;
    int bg = 0;
    float score = lowestScore;
};

/// The pair with the best total. Nearly all the time of hair matting is spent here.
PX_WIDE_VECTORS Choice bestPair(std::span<const Candidate> fgs, std::span<const Candidate> bgs,
                                Vector3 colour)
{
    Choice best;
    for (int first = 0; first < int(fgs.size()); first += lanes) {
        const int used = std::min(lanes, int(fgs.size()) - first);
        double c0[lanes], c1[lanes], c2[lanes], penalties[lanes];
        float scores[lanes];
        int partners[lanes];
        for (int lane = 0; lane < lanes; ++lane) {
            const Candidate& fg = fgs[first + std::min(lane, used - 1)];
            c0[lane] = fg.colour[0];
            c1[lane] = fg.colour[1];
            c2[lane] = fg.colour[2];
            penalties[lane] = fg.penalty;
            scores[lane] = lowestScore;
            partners[lane] = 0;
        }

        for (int index = 0; index < int(bgs.size()); ++index) {
            const Vector3 bg = toVector(bgs[index].colour);
            const double bgPenalty = bgs[index].penalty;
#pragma GCC unroll 1 // Unrolled, the loop would no longer be turned into vector arithmetic.
            for (int lane = 0; lane < lanes; ++lane) {
                const float fit = calculateLAC({c0[lane], c1[lane], c2[lane]}, bg, colour).score;
                const float total = float(fit + penalties[lane] + bgPenalty);
                const bool better = total > scores[lane];
                partners[lane] = better ? index : partners[lane];
                scores[lane] = better ? total : scores[lane];
            }
        }

        for (int lane = 0; lane < used; ++lane) {
            if (scores[lane] > best.score)
                best = {first + lane, partners[lane], scores[lane]};
        }
    }
    return best;
}

/// The square of calculateLAC()'s distance, from the colour's offset from the background and the span from
/// the background to the foreground, both of integers, and the span's squared length or 1 where that is 0.
/// The projection is clamped before the division, which then needs no test of its result: it is the same.
/// The quotient may be taken in floats where both its terms are integers that floats hold exactly: rounded
/// once to floats it is then the same as rounded first to doubles.
template <typename Quotient>
[[gnu::always_inline]] inline double squaredDistance(const Vector3& offset, const Vector3& along,
                                                     double squaredSpan)
{
    double projection = dot(offset, along);
    projection = projection > 0 ? projection : 0;
    projection = projection < squaredSpan ? projection : squaredSpan;
    const auto alpha = float(Quotient(projection) / Quotient(squaredSpan));
    return squaredLength(difference(offset, scaled(along, alpha)));
}

/// calculateLAC()'s score, from its squared distance.
inline float segmentScore(double squaredDistance)
{
    return float(-std::sqrt(squaredDistance));
}

/// The palettes of both trees over a pixel, from the given levels up, and the levels where they were found.
struct PalettesAt {
    Palette fg, bg;
    unsigned fgLevel = 0, bgLevel = 0;
};

/// Throws "Empty foreground palette" or "Empty background palette" where a tree has no colours.
const PalettesAt& nonEmpty(const PalettesAt& found)
{
    if (found.fg.empty())
        throw "Empty foreground palette";
    if (found.bg.empty())
        throw "Empty background palette";
    return found;
}

/// Throws as nonEmpty() does.
PalettesAt findPalettes(const QuadTree& fgTree, const QuadTree& bgTree, const Index& position,
                        unsigned fgLevel, unsigned bgLevel)
{
    PalettesAt found;
    found.fg = findPalette(fgTree, position, fgLevel, found.fgLevel);
    found.bg = findPalette(bgTree, position, bgLevel, found.bgLevel);
    return nonEmpty(found);
}

/// The palettes of one tree over the pixels of a row, as findPalette() finds them, remembered for the cell
/// last asked about on each level: neighbouring pixels climb through the same cells.
class RowOfPalettes {
public:
    RowOfPalettes(const QuadTree& tree, int row) : tree_(tree), row_(row), last_(tree.size()) {}

    Palette find(int column, unsigned level, unsigned& foundLevel)
    {
        Found& last = last_[level];
        const int cell = column >> (level + 1);
        if (cell != last.cell) {
            last.cell = cell;
            last.palette = findPalette(tree_, Index(row_, column), level, last.level);
        }
        foundLevel = last.level;
        return last.palette;
    }

private:
    struct Found {
        int cell = -1;
        Palette palette;
        unsigned level = 0;
    };

    const QuadTree& tree_;
    int row_;
    std::vector<Found> last_;
};

/// One level of one pixel's climb: the palettes it meets there, and the best pair of their members.
struct Step {
    std::uint32_t pixel;
    unsigned fgLevel, bgLevel;
    Palette fg, bg;
    PairFit fit;
};

/// Every pair of two lists of candidates, foreground first, with what a pair's score needs of them laid
/// out for the lanes: the background, the span from it to the foreground and its squared length (1 in place
/// of 0), which are integers and so exact, and both penalties.
class PairTable {
public:
    /// A table that scores several colours at once also lays out the background, the span and its squared
    /// length in floats, for the test that passes over a pair.
    explicit PairTable(bool forLanes = false) : forLanes_(forLanes) {}

    /// Does nothing when the lists are those of the last call.
    void fill(std::span<const Candidate> fgs, std::span<const Candidate> bgs)
    {
        if (fgs.data() == fgs_.data() && fgs.size() == fgs_.size() && bgs.data() == bgs_.data() &&
            bgs.size() == bgs_.size())
            return;
        fgs_ = fgs;
        bgs_ = bgs;
        bgCount_ = int(bgs.size());
        count_ = int(fgs.size()) * bgCount_;
        room_ = std::size_t(count_ + lanes - 1) / lanes * lanes;
        data_.resize(columns * room_);
        totals_.resize(room_);
        double* const bg[3] = {column(bgColumn), column(bgColumn + 1), column(bgColumn + 2)};
        double* const along[3] = {column(alongColumn), column(alongColumn + 1), column(alongColumn + 2)};
        double *const squaredSpan = column(squaredSpanColumn), *const fgPenalty = column(fgPenaltyColumn),
                      *const bgPenalty = column(bgPenaltyColumn);
        const auto withoutPenalty = [](const Candidate& candidate) { return candidate.penalty == 0; };
        withoutPenalties_ =
            std::ranges::all_of(fgs, withoutPenalty) && std::ranges::all_of(bgs, withoutPenalty);
        std::size_t pair = 0;
        for (const Candidate& fg : fgs) {
            const Vector3 fgColour = toVector(fg.colour);
            for (const Candidate& candidate : bgs) {
                const Vector3 bgColour = toVector(candidate.colour);
                const Vector3 span = difference(fgColour, bgColour);
                for (int channel = 0; channel < 3; ++channel) {
                    bg[channel][pair] = bgColour[channel];
                    along[channel][pair] = span[channel];
                }
                squaredSpan[pair] = std::max(squaredLength(span), 1.0);
                fgPenalty[pair] = fg.penalty;
                bgPenalty[pair] = candidate.penalty;
                ++pair;
            }
        }
        // The lanes beyond the last pair score it again, and are never read.
        for (; pair < room_; ++pair) {
            for (std::size_t index = 0; index < columns; ++index)
                column(index)[pair] = column(index)[count_ - 1];
        }
        if (forLanes_) {
            narrowData_.resize(narrowColumns * room_);
            for (std::size_t index = 0; index < narrowColumns; ++index)
                std::ranges::transform(std::span(column(index), room_), narrowData_.data() + index * room_,
                                       [](double value) { return float(value); });
        }
    }

    /// The best pair for `colour`, as bestPair() chooses it and with the same arithmetic.
    Choice best(const PaletteColour& colour, bool narrow)
    {
        const auto [chosen, score] = narrow ? bestPairFor<float>(colour) : bestPairFor<double>(colour);
        return {chosen / bgCount_, chosen % bgCount_, score};
    }

    /// The same for each of `lanes` colours at once, one to a lane.
    void best(const double (&colours)[3][lanes], bool narrow, Choice (&choices)[lanes]) const
    {
        int chosen[lanes];
        float scores[lanes];
        if (narrow)
            bestForLanes<float>(colours, chosen, scores);
        else
            bestForLanes<double>(colours, chosen, scores);
        for (int lane = 0; lane < lanes; ++lane)
            choices[lane] = {chosen[lane] / bgCount_, chosen[lane] % bgCount_, scores[lane]};
    }

private:
    /// Where the columns start: three of the background's channels, three of the span's, then its squared
    /// length and the two penalties.
    static constexpr std::size_t bgColumn = 0, alongColumn = 3, squaredSpanColumn = 6, fgPenaltyColumn = 7,
                                 bgPenaltyColumn = 8, columns = 9;
    /// The first columns, of integers, without the penalties.
    static constexpr std::size_t narrowColumns = fgPenaltyColumn;
    /// The part by which mayBeBetter()'s limit exceeds the bound, against the rounding of its floats.
    static constexpr double boundMargin = 0x1p-18;

    double* column(std::size_t index) { return data_.data() + index * room_; }
    const double* column(std::size_t index) const { return data_.data() + index * room_; }

    /// The column in the type of the quotient: in floats a copy, which holds the same integers.
    template <typename Quotient>
    const Quotient* columnAs(std::size_t index) const
    {
        if constexpr (std::is_same_v<Quotient, float>)
            return narrowData_.data() + index * room_;
        else
            return column(index);
    }

    /// Scores the pairs a lane each, then takes the first of the best: the first pair, with the lowest score,
    /// where none scores above that.
    template <typename Quotient>
    PX_WIDE_VECTORS std::pair<int, float> bestPairFor(const PaletteColour& colour)
    {
        const Vector3 target = toVector(colour);
        const double *b0 = column(bgColumn), *b1 = column(bgColumn + 1), *b2 = column(bgColumn + 2);
        const double *a0 = column(alongColumn), *a1 = column(alongColumn + 1), *a2 = column(alongColumn + 2);
        const double *squaredSpan = column(squaredSpanColumn), *fgPenalty = column(fgPenaltyColumn),
                     *bgPenalty = column(bgPenaltyColumn);
        float* const totals = totals_.data();
        for (std::size_t first = 0; first < room_; first += lanes) {
#pragma GCC unroll 1 // Unrolled, the loop would no longer be turned into vector arithmetic.
            for (std::size_t lane = 0; lane < lanes; ++lane) {
                const std::size_t pair = first + lane;
                const Vector3 offset = difference(target, {b0[pair], b1[pair], b2[pair]});
                const float fit = segmentScore(
                    squaredDistance<Quotient>(offset, {a0[pair], a1[pair], a2[pair]}, squaredSpan[pair]));
                totals[pair] = float(fit + fgPenalty[pair] + bgPenalty[pair]);
            }
        }
        int chosen = 0;
        float score = lowestScore;
        for (int pair = 0; pair < count_; ++pair) {
            if (totals[pair] > score) {
                chosen = pair;
                score = totals[pair];
            }
        }
        return {chosen, score};
    }

    /// Takes the pairs in order, and only a better total replaces the one held. Without penalties a total is
    /// minus the rounded root of the squared distance, which is no better than a score s where that square
    /// is at least s^2, exact in doubles: then no root is taken, unless another lane needs one.
    ///
    /// Before that squared distance, which takes a division, a pair is passed over where no lane may find it
    /// better by a bound without one, in the type of the quotient (see mayBeBetter()).
    template <typename Quotient>
    PX_WIDE_VECTORS void bestForLanes(const double (&colours)[3][lanes], int (&chosen)[lanes],
                                      float (&scores)[lanes]) const
    {
        const auto boundOf = [this](float score) {
            return withoutPenalties_ ? double(score) * double(score)
                                     : std::numeric_limits<double>::infinity();
        };
        // The bound with a margin, in the quotient's type, for mayBeBetter(); infinite with penalties.
        const auto limitOf = [&](double bound) { return Quotient(bound * (1 + boundMargin)); };
        double bounds[lanes];
        Quotient limits[lanes];
        Lanes<Quotient> own[3];
        for (int lane = 0; lane < lanes; ++lane) {
            scores[lane] = lowestScore;
            chosen[lane] = 0;
            bounds[lane] = boundOf(lowestScore);
            limits[lane] = limitOf(bounds[lane]);
            for (int channel = 0; channel < 3; ++channel)
                own[channel][lane] = Quotient(colours[channel][lane]);
        }
        const double *b0 = column(bgColumn), *b1 = column(bgColumn + 1), *b2 = column(bgColumn + 2);
        const double *a0 = column(alongColumn), *a1 = column(alongColumn + 1), *a2 = column(alongColumn + 2);
        const double *squaredSpan = column(squaredSpanColumn), *fgPenalty = column(fgPenaltyColumn),
                     *bgPenalty = column(bgPenaltyColumn);
        const Quotient *nb0 = columnAs<Quotient>(bgColumn), *nb1 = columnAs<Quotient>(bgColumn + 1),
                       *nb2 = columnAs<Quotient>(bgColumn + 2);
        const Quotient *na0 = columnAs<Quotient>(alongColumn), *na1 = columnAs<Quotient>(alongColumn + 1),
                       *na2 = columnAs<Quotient>(alongColumn + 2);
        const Quotient* nSquaredSpan = columnAs<Quotient>(squaredSpanColumn);
        for (int pair = 0; pair < count_; ++pair) {
            if (withoutPenalties_ &&
                !mayBeBetter<Quotient>(own, {nb0[pair], nb1[pair], nb2[pair]},
                                       {na0[pair], na1[pair], na2[pair]}, nSquaredSpan[pair], limits))
                continue;
            const Vector3 bg{b0[pair], b1[pair], b2[pair]};
            const Vector3 along{a0[pair], a1[pair], a2[pair]};
            double squares[lanes];
#pragma GCC unroll 1 // Unrolled, the loop would no longer be turned into vector arithmetic.
            for (int lane = 0; lane < lanes; ++lane) {
                const Vector3 offset = difference({colours[0][lane], colours[1][lane], colours[2][lane]}, bg);
                squares[lane] = squaredDistance<Quotient>(offset, along, squaredSpan[pair]);
            }
            long anyBetter = 0;
#pragma GCC unroll 1
            for (int lane = 0; lane < lanes; ++lane)
                anyBetter += squares[lane] < bounds[lane];
            if (anyBetter == 0)
                continue;
#pragma GCC unroll 1
            for (int lane = 0; lane < lanes; ++lane) {
                const float total = float(segmentScore(squares[lane]) + fgPenalty[pair] + bgPenalty[pair]);
                const bool better = total > scores[lane];
                chosen[lane] = better ? pair : chosen[lane];
                scores[lane] = better ? total : scores[lane];
                bounds[lane] = better ? boundOf(total) : bounds[lane];
                limits[lane] = better ? limitOf(bounds[lane]) : limits[lane];
            }
        }
    }

    /// False where no lane's squared distance to the pair's segment, as squaredDistance() gives it, can be
    /// below its lane's limit. With o the colour's offset from the background, a the span and p = o.a, the
    /// square of the distance to the nearest point of the segment, times |a|^2, is
    /// |o x a|^2 + (p - clamp(p, 0, |a|^2))^2, which needs no division; the point that the rounded quotient
    /// picks is no nearer. The cross product, p and the clamp are of integers that the quotient's type holds
    /// exactly (floats are used only while 3 maximum^2 is below 2^24). Only the four squares, their sums and
    /// the product of the limit and |a|^2 are rounded, each by a part in 2^24 at most in floats, and the
    /// squared distance in doubles by less: the limit's margin of 2^-18 covers them all several times over.
    template <typename Quotient>
    [[gnu::always_inline]] static bool mayBeBetter(const Lanes<Quotient> (&own)[3],
                                                   const Vec<Quotient, 3>& bg, const Vec<Quotient, 3>& along,
                                                   Quotient squaredSpan, const Quotient (&limits)[lanes])
    {
        Lanes<Quotient> limit;
        std::memcpy(&limit, limits, sizeof limit);
        const Lanes<Quotient> o0 = own[0] - bg[0], o1 = own[1] - bg[1], o2 = own[2] - bg[2];
        const Lanes<Quotient> projection = o0 * along[0] + o1 * along[1] + o2 * along[2];
        const Lanes<Quotient> zero{}, span = zero + squaredSpan;
        Lanes<Quotient> clamped = projection > zero ? projection : zero;
        clamped = clamped < span ? clamped : span;
        const Lanes<Quotient> beyond = projection - clamped;
        const Lanes<Quotient> c0 = o1 * along[2] - o2 * along[1];
        const Lanes<Quotient> c1 = o2 * along[0] - o0 * along[2];
        const Lanes<Quotient> c2 = o0 * along[1] - o1 * along[0];
        const Lanes<Quotient> scaledSquare = c0 * c0 + c1 * c1 + c2 * c2 + beyond * beyond;
        const auto below = scaledSquare < limit * squaredSpan;
        std::uint64_t words[sizeof below / sizeof(std::uint64_t)];
        std::memcpy(words, &below, sizeof below);
        std::uint64_t any = 0;
        for (const std::uint64_t word : words)
            any |= word;
        return any != 0;
    }

    std::span<const Candidate> fgs_, bgs_;
    int count_ = 0;
    int bgCount_ = 1;
    std::size_t room_ = 0;
    bool withoutPenalties_ = false;
    bool forLanes_ = false;
    std::vector<double> data_;
    std::vector<float> narrowData_;
    std::vector<float> totals_;
};

/// The tables of one pair of palettes: of their centres' pairs, and of the pairs of members of each pair of
/// clusters, made as they are first needed.
class PaletteTables {
public:
    /// Forgets the tables unless the palettes are those of the last call.
    void use(const Palette& fg, const Palette& bg)
    {
        if (fg.centres().data() == fg_.centres().data() && bg.centres().data() == bg_.centres().data())
            return;
        fg_ = fg;
        bg_ = bg;
        centresFilled_ = false;
        const std::size_t pairs = fg.size() * bg.size();
        if (members_.size() < pairs)
            members_.resize(pairs);
        filled_.assign(pairs, false);
    }

    PairTable& centres()
    {
        if (!centresFilled_)
            centres_.fill(fg_.centres(), bg_.centres());
        centresFilled_ = true;
        return centres_;
    }

    PairTable& members(const Choice& clusters)
    {
        const std::size_t index = std::size_t(clusters.fg) * bg_.size() + std::size_t(clusters.bg);
        if (!filled_[index])
            members_[index].fill(fg_.members(std::size_t(clusters.fg)),
                                 bg_.members(std::size_t(clusters.bg)));
        filled_[index] = true;
        return members_[index];
    }

private:
    Palette fg_, bg_;
    bool centresFilled_ = false;
    PairTable centres_{true};
    std::vector<PairTable> members_;
    std::vector<bool> filled_;
};

/// Scores the steps that meet one pair of palettes, which are at most `lanes`.
void scoreTogether(std::span<Step* const> steps, std::span<const RowPixel> pixels, bool narrow,
                   PaletteTables& tables)
{
    const Palette& fgPalette = steps.front()->fg;
    const Palette& bgPalette = steps.front()->bg;
    tables.use(fgPalette, bgPalette);
    const int used = int(steps.size());
    double colours[3][lanes];
    for (int lane = 0; lane < lanes; ++lane) {
        const PaletteColour& colour = pixels[steps[std::min(lane, used - 1)]->pixel].colour;
        for (int channel = 0; channel < 3; ++channel)
            colours[channel][lane] = colour[channel];
    }

    Choice clusters[lanes] = {};
    if (fgPalette.size() > 1 || bgPalette.size() > 1)
        tables.centres().best(colours, narrow, clusters);

    for (int lane = 0; lane < used; ++lane) {
        PairTable& members = tables.members(clusters[lane]);
        const Choice pair = members.best(pixels[steps[lane]->pixel].colour, narrow);
        steps[lane]->fit = {fgPalette.members(std::size_t(clusters[lane].fg))[std::size_t(pair.fg)].colour,
                            bgPalette.members(std::size_t(clusters[lane].bg))[std::size_t(pair.bg)].colour,
                            pair.score};
    }
}

float opacityBetween(const PaletteColour& fg, const PaletteColour& bg, const PaletteColour& colour)
{
    float projection = 0, squaredSpan = 0;
    for (int channel = 0; channel < 3; ++channel) {
        const float along = float(fg[channel] - bg[channel]);
        projection += float(colour[channel] - bg[channel]) * along;
        squaredSpan += along * along;
    }
    return clampFraction(projection / squaredSpan);
}

} // namespace

PairFit bestFitClustCenterApprox(const Palette& fgPalette, const Palette& bgPalette,
                                 const PaletteColour& colour)
{
    if (fgPalette.empty() || bgPalette.empty())
        return {{}, {}, lowestScore};

    const Vector3 target = toVector(colour);
    const bool hasChoice = fgPalette.size() > 1 || bgPalette.size() > 1;
    const Choice clusters = hasChoice ? bestPair(fgPalette.centres(), bgPalette.centres(), target) : Choice();
    const std::span<const Candidate> fgs = fgPalette.members(clusters.fg);
    const std::span<const Candidate> bgs = bgPalette.members(clusters.bg);
    const Choice members = bestPair(fgs, bgs, target);
    return {fgs[members.fg].colour, bgs[members.bg].colour, members.score};
}

OverallFit bestFitOverall(const Index& position, const QuadTree& fgTree, const QuadTree& bgTree,
                          const PaletteColour& colour, unsigned fgLevel, unsigned bgLevel, float threshold)
{
    const unsigned fgTop = unsigned(fgTree.size()) - 1, bgTop = unsigned(bgTree.size()) - 1;
    PairFit best{{}, {}, lowestScore};
    while (true) {
        const PalettesAt found = findPalettes(fgTree, bgTree, position, fgLevel, bgLevel);
        const PairFit fit = bestFitClustCenterApprox(found.fg, found.bg, colour);
        if (fit.score > best.score)
            best = fit;
        if (fit.score > threshold || (found.fgLevel == fgTop && found.bgLevel == bgTop))
            return {best.fg, best.bg, opacityBetween(best.fg, best.bg, colour), best.score};
        fgLevel = std::min(found.fgLevel + 1, fgTop);
        bgLevel = std::min(found.bgLevel + 1, bgTop);
    }
}

namespace {

/// What fitting the pieces of a row shares, so that the pieces after the first find their room ready.
struct RowFit {
    RowFit(const QuadTree& fgTree, const QuadTree& bgTree, int row, int maximum)
        : fgTree(fgTree), bgTree(bgTree), fgRow(fgTree, row), bgRow(bgTree, row),
          // Then a pair's quotient is of integers of at most 3 maximum^2, which floats hold exactly.
          narrow(3.0 * maximum * maximum < double(1 << 24))
    {}

    const QuadTree &fgTree, &bgTree;
    RowOfPalettes fgRow, bgRow;
    bool narrow;
    std::vector<Step> steps;
    std::vector<std::uint32_t> firstSteps, starts;
    std::vector<Step*> order;
    PaletteTables tables;
};

void fitPiece(RowFit& fit, std::span<const RowPixel> pixels, float threshold, std::span<OverallFit> fits)
{
    const unsigned fgTop = unsigned(fit.fgTree.size()) - 1, bgTop = unsigned(fit.bgTree.size()) - 1;
    std::vector<Step>& steps = fit.steps;
    std::vector<std::uint32_t>& firstSteps = fit.firstSteps;
    steps.clear();
    firstSteps.clear();
    for (std::uint32_t pixel = 0; pixel < pixels.size(); ++pixel) {
        firstSteps.push_back(std::uint32_t(steps.size()));
        const int column = pixels[pixel].column;
        unsigned fgLevel = 0, bgLevel = 0;
        while (true) {
            PalettesAt found;
            found.fg = fit.fgRow.find(column, fgLevel, found.fgLevel);
            found.bg = fit.bgRow.find(column, bgLevel, found.bgLevel);
            nonEmpty(found);
            steps.push_back({pixel, found.fgLevel, found.bgLevel, found.fg, found.bg, {}});
            if (found.fgLevel == fgTop && found.bgLevel == bgTop)
                break;
            fgLevel = std::min(found.fgLevel + 1, fgTop);
            bgLevel = std::min(found.bgLevel + 1, bgTop);
        }
    }
    firstSteps.push_back(std::uint32_t(steps.size()));

    // By levels, then from left to right: the steps that meet the same cells come together.
    const std::size_t bgLevels = fit.bgTree.size(), levelPairs = fit.fgTree.size() * bgLevels;
    const auto levelPair = [&](const Step& step) { return step.fgLevel * bgLevels + step.bgLevel; };
    std::vector<std::uint32_t>& starts = fit.starts;
    starts.assign(levelPairs + 1, 0);
    for (const Step& step : steps)
        ++starts[levelPair(step) + 1];
    for (std::size_t pair = 1; pair <= levelPairs; ++pair)
        starts[pair] += starts[pair - 1];
    std::vector<Step*>& order = fit.order;
    order.resize(steps.size());
    for (Step& step : steps)
        order[starts[levelPair(step)]++] = &step;
    for (std::size_t first = 0; first < order.size();) {
        const Step& leader = *order[first];
        std::size_t end = first + 1;
        while (end < order.size() && end - first < std::size_t(lanes) &&
               order[end]->fg.centres().data() == leader.fg.centres().data() &&
               order[end]->bg.centres().data() == leader.bg.centres().data())
            ++end;
        scoreTogether(std::span(order).subspan(first, end - first), pixels, fit.narrow, fit.tables);
        first = end;
    }

    for (std::size_t pixel = 0; pixel < pixels.size(); ++pixel) {
        PairFit best{{}, {}, lowestScore};
        for (std::uint32_t step = firstSteps[pixel]; step < firstSteps[pixel + 1]; ++step) {
            const PairFit& stepFit = steps[step].fit;
            if (stepFit.score > best.score)
                best = stepFit;
            if (stepFit.score > threshold)
                break;
        }
        fits[pixel] = {best.fg, best.bg, opacityBetween(best.fg, best.bg, pixels[pixel].colour), best.score};
    }
}

} // namespace

void bestFitsAlongRow(int row, std::span<const RowPixel> pixels, const QuadTree& fgTree,
                      const QuadTree& bgTree, float threshold, int maximum, std::span<OverallFit> fits)
{
    // So many at a time, so that the list of their climbs does not grow with the width of the picture.
    constexpr std::size_t piece = 1024;
    RowFit fit(fgTree, bgTree, row, maximum);
    for (std::size_t first = 0; first < pixels.size(); first += piece) {
        const std::size_t count = std::min(piece, pixels.size() - first);
        fitPiece(fit, pixels.subspan(first, count), threshold, fits.subspan(first, count));
    }
}

} // namespace tarvik::matting
