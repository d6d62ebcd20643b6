#include "matting/bestFit.h"

#include "utility/WideVectors.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace tarvik::matting {

namespace {

constexpr float lowestScore = std::numeric_limits<float>::lowest();

/// How many foreground colours are scored side by side.
constexpr int lanes = 8;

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

/// calculateLAC()'s score, from the colour's offset from the background and the span from the background to
/// the foreground, both of integers. The quotient may be taken in floats where both its terms are integers
/// that floats hold exactly: rounded once to floats it is then the same as rounded first to doubles.
template <typename Quotient>
[[gnu::always_inline]] inline float segmentScore(const Vector3& offset, const Vector3& along,
                                                 double squaredSpan)
{
    float alpha = float(Quotient(dot(offset, along)) / Quotient(squaredSpan));
    alpha = alpha > 0 ? alpha : 0;
    alpha = alpha < 1 ? alpha : 1;
    return float(-std::sqrt(squaredLength(difference(offset, scaled(along, alpha)))));
}

/// The best pair for each of `lanes` colours, one to a lane, with the same choice and the same arithmetic
/// as bestPair() gives each alone: the pairs are taken in its order, foreground first, and only a better
/// total replaces the one held.
PX_WIDE_VECTORS void bestPairs(std::span<const Candidate> fgs, std::span<const Candidate> bgs,
                               const double (&colours)[3][lanes], bool narrow, Choice (&choices)[lanes])
{
    float scores[lanes];
    int fgOf[lanes], bgOf[lanes];
    for (int lane = 0; lane < lanes; ++lane) {
        scores[lane] = lowestScore;
        fgOf[lane] = bgOf[lane] = 0;
    }
    for (int f = 0; f < int(fgs.size()); ++f) {
        const Vector3 fg = toVector(fgs[f].colour);
        const double fgPenalty = fgs[f].penalty;
        for (int b = 0; b < int(bgs.size()); ++b) {
            const Vector3 bg = toVector(bgs[b].colour);
            const double bgPenalty = bgs[b].penalty;
            const Vector3 along = difference(fg, bg);
            const double squaredSpan = squaredLength(along);
            float fits[lanes];
            if (narrow) {
#pragma GCC unroll 1 // Unrolled, the loop would no longer be turned into vector arithmetic.
                for (int lane = 0; lane < lanes; ++lane) {
                    const Vector3 offset =
                        difference({colours[0][lane], colours[1][lane], colours[2][lane]}, bg);
                    fits[lane] = segmentScore<float>(offset, along, squaredSpan);
                }
            } else {
#pragma GCC unroll 1
                for (int lane = 0; lane < lanes; ++lane) {
                    const Vector3 offset =
                        difference({colours[0][lane], colours[1][lane], colours[2][lane]}, bg);
                    fits[lane] = segmentScore<double>(offset, along, squaredSpan);
                }
            }
#pragma GCC unroll 1
            for (int lane = 0; lane < lanes; ++lane) {
                const float total = float(fits[lane] + fgPenalty + bgPenalty);
                const bool better = total > scores[lane];
                fgOf[lane] = better ? f : fgOf[lane];
                bgOf[lane] = better ? b : bgOf[lane];
                scores[lane] = better ? total : scores[lane];
            }
        }
    }
    for (int lane = 0; lane < lanes; ++lane)
        choices[lane] = {fgOf[lane], bgOf[lane], scores[lane]};
}

/// One level of one pixel's climb: the palettes it meets there, and the best pair of their members.
struct Step {
    std::uint32_t pixel;
    unsigned fgLevel, bgLevel;
    Palette fg, bg;
    PairFit fit;
};

/// Every pair of two lists of candidates, foreground first, with what a pair's score needs of them laid
/// out for the lanes: the background, the span from it to the foreground and its squared length, which
/// are integers and so exact, and both penalties.
class PairTable {
public:
    void fill(std::span<const Candidate> fgs, std::span<const Candidate> bgs)
    {
        if (fgs.data() == fgs_.data() && fgs.size() == fgs_.size() && bgs.data() == bgs_.data() &&
            bgs.size() == bgs_.size())
            return;
        fgs_ = fgs;
        bgs_ = bgs;
        bgCount_ = int(bgs.size());
        count_ = int(fgs.size()) * bgCount_;
        const std::size_t room = std::size_t(count_ + lanes - 1) / lanes * lanes;
        for (std::vector<double>* column : {&bg_[0], &bg_[1], &bg_[2], &along_[0], &along_[1], &along_[2],
                                            &squaredSpan_, &fgPenalty_, &bgPenalty_})
            column->resize(room);
        std::size_t pair = 0;
        for (const Candidate& fg : fgs) {
            const Vector3 fgColour = toVector(fg.colour);
            for (const Candidate& bg : bgs) {
                const Vector3 bgColour = toVector(bg.colour);
                const Vector3 along = difference(fgColour, bgColour);
                for (int channel = 0; channel < 3; ++channel) {
                    bg_[channel][pair] = bgColour[channel];
                    along_[channel][pair] = along[channel];
                }
                squaredSpan_[pair] = squaredLength(along);
                fgPenalty_[pair] = fg.penalty;
                bgPenalty_[pair] = bg.penalty;
                ++pair;
            }
        }
        // The lanes beyond the last pair score it again, and are never read.
        for (; pair < room; ++pair) {
            for (std::vector<double>* column : {&bg_[0], &bg_[1], &bg_[2], &along_[0], &along_[1], &along_[2],
                                                &squaredSpan_, &fgPenalty_, &bgPenalty_})
                (*column)[pair] = (*column)[std::size_t(count_ - 1)];
        }
        totals_.resize(room);
    }

    /// The best pair for `colour`, as bestPair() chooses it and with the same arithmetic.
    Choice best(const PaletteColour& colour, bool narrow) { return bestOf(colour, narrow, *this); }

private:
    PX_WIDE_VECTORS static Choice bestOf(const PaletteColour& colour, bool narrow, PairTable& table)
    {
        const Vector3 target = toVector(colour);
        const double *b0 = table.bg_[0].data(), *b1 = table.bg_[1].data(), *b2 = table.bg_[2].data();
        const double *a0 = table.along_[0].data(), *a1 = table.along_[1].data(), *a2 = table.along_[2].data();
        const double *squaredSpan = table.squaredSpan_.data(), *fgPenalty = table.fgPenalty_.data(),
                     *bgPenalty = table.bgPenalty_.data();
        float* totals = table.totals_.data();
        for (int first = 0; first < table.count_; first += lanes) {
            float fits[lanes];
            if (narrow) {
#pragma GCC unroll 1 // Unrolled, the loop would no longer be turned into vector arithmetic.
                for (int lane = 0; lane < lanes; ++lane) {
                    const int pair = first + lane;
                    const Vector3 offset = difference(target, {b0[pair], b1[pair], b2[pair]});
                    fits[lane] =
                        segmentScore<float>(offset, {a0[pair], a1[pair], a2[pair]}, squaredSpan[pair]);
                }
            } else {
#pragma GCC unroll 1
                for (int lane = 0; lane < lanes; ++lane) {
                    const int pair = first + lane;
                    const Vector3 offset = difference(target, {b0[pair], b1[pair], b2[pair]});
                    fits[lane] =
                        segmentScore<double>(offset, {a0[pair], a1[pair], a2[pair]}, squaredSpan[pair]);
                }
            }
#pragma GCC unroll 1
            for (int lane = 0; lane < lanes; ++lane) {
                const int pair = first + lane;
                totals[pair] = float(fits[lane] + fgPenalty[pair] + bgPenalty[pair]);
            }
        }
        int chosen = 0;
        float score = lowestScore;
        for (int pair = 0; pair < table.count_; ++pair) {
            if (totals[pair] > score) {
                chosen = pair;
                score = totals[pair];
            }
        }
        return {chosen / table.bgCount_, chosen % table.bgCount_, score};
    }

    std::span<const Candidate> fgs_, bgs_;
    int count_ = 0;
    int bgCount_ = 1;
    std::vector<double> bg_[3], along_[3], squaredSpan_, fgPenalty_, bgPenalty_;
    std::vector<float> totals_;
};

/// Scores the steps that meet one pair of palettes, which are at most `lanes`.
void scoreTogether(std::span<Step* const> steps, std::span<const RowPixel> pixels, bool narrow,
                   PairTable& table)
{
    const Palette& fgPalette = steps.front()->fg;
    const Palette& bgPalette = steps.front()->bg;
    const int used = int(steps.size());
    double colours[3][lanes];
    for (int lane = 0; lane < lanes; ++lane) {
        const PaletteColour& colour = pixels[steps[std::min(lane, used - 1)]->pixel].colour;
        for (int channel = 0; channel < 3; ++channel)
            colours[channel][lane] = colour[channel];
    }

    Choice clusters[lanes] = {};
    if (fgPalette.size() > 1 || bgPalette.size() > 1)
        bestPairs(fgPalette.centres(), bgPalette.centres(), colours, narrow, clusters);

    // The steps that chose the same clusters share the table of their members' pairs.
    bool scored[lanes] = {};
    for (int lane = 0; lane < used; ++lane) {
        if (scored[lane])
            continue;
        const Choice chosen = clusters[lane];
        const std::span<const Candidate> fgs = fgPalette.members(std::size_t(chosen.fg));
        const std::span<const Candidate> bgs = bgPalette.members(std::size_t(chosen.bg));
        table.fill(fgs, bgs);
        for (int other = lane; other < used; ++other) {
            if (scored[other] || clusters[other].fg != chosen.fg || clusters[other].bg != chosen.bg)
                continue;
            scored[other] = true;
            const Choice members = table.best(pixels[steps[other]->pixel].colour, narrow);
            steps[other]->fit = {fgs[members.fg].colour, bgs[members.bg].colour, members.score};
        }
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
        unsigned fgFound = 0, bgFound = 0;
        const Palette fgPalette = findPalette(fgTree, position, fgLevel, fgFound);
        const Palette bgPalette = findPalette(bgTree, position, bgLevel, bgFound);
        if (fgPalette.empty())
            throw "Empty foreground palette";
        if (bgPalette.empty())
            throw "Empty background palette";

        const PairFit fit = bestFitClustCenterApprox(fgPalette, bgPalette, colour);
        if (fit.score > best.score)
            best = fit;
        if (fit.score > threshold || (fgFound == fgTop && bgFound == bgTop))
            return {best.fg, best.bg, opacityBetween(best.fg, best.bg, colour), best.score};
        fgLevel = std::min(fgFound + 1, fgTop);
        bgLevel = std::min(bgFound + 1, bgTop);
    }
}

void bestFitsAlongRow(int row, std::span<const RowPixel> pixels, const QuadTree& fgTree,
                      const QuadTree& bgTree, float threshold, int maximum, std::span<OverallFit> fits)
{
    // Then a pair's quotient is of integers of at most 3 maximum^2, which floats hold exactly.
    const bool narrow = 3.0 * maximum * maximum < double(1 << 24);
    const unsigned fgTop = unsigned(fgTree.size()) - 1, bgTop = unsigned(bgTree.size()) - 1;
    std::vector<Step> steps;
    PairTable table;
    std::vector<std::uint32_t> firstSteps;
    firstSteps.reserve(pixels.size() + 1);
    for (std::uint32_t pixel = 0; pixel < pixels.size(); ++pixel) {
        firstSteps.push_back(std::uint32_t(steps.size()));
        const Index position(row, pixels[pixel].column);
        unsigned fgLevel = 0, bgLevel = 0;
        while (true) {
            unsigned fgFound = 0, bgFound = 0;
            const Palette fgPalette = findPalette(fgTree, position, fgLevel, fgFound);
            const Palette bgPalette = findPalette(bgTree, position, bgLevel, bgFound);
            if (fgPalette.empty())
                throw "Empty foreground palette";
            if (bgPalette.empty())
                throw "Empty background palette";
            steps.push_back({pixel, fgFound, bgFound, fgPalette, bgPalette, {}});
            if (fgFound == fgTop && bgFound == bgTop)
                break;
            fgLevel = std::min(fgFound + 1, fgTop);
            bgLevel = std::min(bgFound + 1, bgTop);
        }
    }
    firstSteps.push_back(std::uint32_t(steps.size()));

    // By levels, then from left to right: the steps that meet the same cells come together.
    const std::size_t levelPairs = fgTree.size() * bgTree.size();
    const auto levelPair = [&](const Step& step) { return step.fgLevel * bgTree.size() + step.bgLevel; };
    std::vector<std::uint32_t> starts(levelPairs + 1, 0);
    for (const Step& step : steps)
        ++starts[levelPair(step) + 1];
    for (std::size_t pair = 1; pair <= levelPairs; ++pair)
        starts[pair] += starts[pair - 1];
    std::vector<Step*> order(steps.size());
    for (Step& step : steps)
        order[starts[levelPair(step)]++] = &step;
    for (std::size_t first = 0; first < order.size();) {
        const Step& leader = *order[first];
        std::size_t end = first + 1;
        while (end < order.size() && end - first < std::size_t(lanes) &&
               order[end]->fg.centres().data() == leader.fg.centres().data() &&
               order[end]->bg.centres().data() == leader.bg.centres().data())
            ++end;
        scoreTogether(std::span(order).subspan(first, end - first), pixels, narrow, table);
        first = end;
    }

    for (std::size_t pixel = 0; pixel < pixels.size(); ++pixel) {
        PairFit best{{}, {}, lowestScore};
        for (std::uint32_t step = firstSteps[pixel]; step < firstSteps[pixel + 1]; ++step) {
            const PairFit& fit = steps[step].fit;
            if (fit.score > best.score)
                best = fit;
            if (fit.score > threshold)
                break;
        }
        fits[pixel] = {best.fg, best.bg, opacityBetween(best.fg, best.bg, pixels[pixel].colour), best.score};
    }
}

} // namespace tarvik::matting
