#include "matting/bestFit.h"

#include "utility/WideVectors.h"

#include <algorithm>
#include <limits>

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
            return {best.fg, best.bg, opacityBetween(best.fg, best.bg, colour)};
        fgLevel = std::min(fgFound + 1, fgTop);
        bgLevel = std::min(bgFound + 1, bgTop);
    }
}

} // namespace tarvik::matting
