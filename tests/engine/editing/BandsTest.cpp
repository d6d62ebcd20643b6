/*
 * Compares automatic filling and automatic complex bands, as the engine computes them in bands,
 * tiles and shared regions, with plain models that go pixel by pixel. The models read the Editor's
 * state and leave it alone, so a test computes the expected picture first, then runs the engine on
 * the same Editor, compares and, in several tests, undoes. plainAutoFill and PlainAutoComplex
 * share radiusAt and forEachInDisc, which turn the local distance value into the size of a disc.
 * Scoped settings lower or raise the size limits, so that even small random pictures take the
 * paths meant for large ones. Small drawings with written results cover the edge cases.
 */
#include "classification/editing/bands.h"
#include "classification/editing/WaveFlood.h"
#include "engine/editing/Editor.h"
#include "utility/Threads.h"
#include "watershed/Watershed.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>

namespace classification::test {
namespace {

// Half the distance value times the factor, plus 0.49: a value of 2 with factor 1 gives 1.49,
// which takes in the diagonal neighbours, and a value of 0 still covers the centre.
float radiusAt(const Editor& e, const Index& centre, float factor)
{
    return float(e.state.distances(centre)) * 0.5f * factor + 0.49f;
}

// Visits the pixels whose centre is within the radius, clipped to the area. The radius must be
// finite and fit an int, as the box is cut from it; extreme factors are therefore tested against
// written drawings and not through this model.
void forEachInDisc(const Index& centre, float radius, const Rect& area,
                   const std::function<void(const Index&)>& visit)
{
    forEachPixel(intersection(morphology::expand(Rect(centre, centre), int(radius)), area),
                 [&](const Index& p) {
                     const int down = p[0] - centre[0], across = p[1] - centre[1];
                     if (float(down * down + across * across) <= radius * radius)
                         visit(p);
                 });
}

// Statuses are read from the untouched map and written only to the copy, so a disc can't change
// where later discs are laid and the order of the pixels doesn't matter.
ByteArray plainAutoFill(const Editor& e, const Rect& area, PxPixelStatus painted, float factor)
{
    ByteArray result = e.status.copy();
    forEachPixel(area, [&](const Index& p) {
        // The exclusive or swaps the two classes: Keep becomes Delete and Delete becomes Keep.
        if (e.status(p) == Free)
            result(p) = painted ^ (Keep | Delete);
    });
    forEachPixel(area, [&](const Index& p) {
        // The pair is compared without regard to order, so the free pixel and the painted one both
        // count as border and discs grow from either side.
        const auto meets = [&](const Index& n) {
            return std::minmax(e.status(p), e.status(n)) == std::minmax(Free, painted);
        };
        bool laysDisc = factor != 0 && std::ranges::any_of(neighboursOf(p, area), meets);
        const float radius = radiusAt(e, p, factor);
        // One qualified pixel in the square around the centre, a pixel wider than the disc on each
        // side, cancels the whole disc rather than just a part of it.
        forEachPixel(intersection(morphology::expand(Rect(p, p), int(radius) + 1), area),
                     [&](const Index& q) { laysDisc &= (e.status(q) & PxStQualifiers) == 0; });
        // Pixels with status 0 stay 0 even inside a disc; the others become Blend, including those
        // already painted.
        if (laysDisc)
            forEachInDisc(p, radius, area, [&](const Index& q) { result(q) = e.status(q) ? Blend : 0; });
    });
    return result;
}

TEST(AutoFill, EqualsThePlainFill)
{
    // Its scans and its discs go in bands of rows, sixteen with eight processors.
    const threads::ScopedCPUCount processors(8);
    // Sixty-four pixels are fewer than two rows of this 40 column picture, while discs reach up to
    // four rows, so they cross from band to band.
    const ScopedPixelsPerBand smallBands(64);
    std::mt19937 random(4);
    for (int round = 0; round < 30; ++round) {
        Editor e(makeRect(3, 4, 26, 43));
        scatterBoxes(e.status, {Free, Free, Keep, Keep, Keep, Delete, Delete, Blend, 0, 0x11, 0x22}, 20, 9,
                     random);
        scatterBoxes(e.state.distances, {3, 0, 6, 11}, 20, 9, random);
        // The bounds start before or inside the picture and run past its right side, so clipping
        // is tested along with the fill.
        const Rect bounds = makeRect(round % 7, round % 9, 24 + round % 5, 60);
        const PxPixelStatus painted = round % 2 ? Keep : Delete;
        const float factor = 0.4f * float(round % 3);
        const Drawing before = e.drawing();
        const ByteArray expected = plainAutoFill(e, intersection(bounds, e.area()), painted, factor);

        e.state.autoFill(e.status, &bounds, painted, factor, &e.state.undoHistory, {});

        ASSERT_EQ(e.drawing(), drawingOf(expected)) << "round " << round;
        e.state.undo();
        ASSERT_EQ(e.drawing(), before);
    }
}

TEST(AutoFill, CopesWithAnyWidthFactorAndWithoutAnAnalysis)
{
    constexpr float infinity = std::numeric_limits<float>::infinity();
    // Converting a radius this large, or one that isn't a number, to an int is undefined, so the
    // engine has to limit it first. Infinite factors of either sign blend the whole row, while NaN
    // lays no band and leaves the plain fill.
    for (const auto& [factor, expected] : {std::pair{1e30f, "BBBBBB"},
                                           {infinity, "BBBBBB"},
                                           {-infinity, "BBBBBB"},
                                           {std::nanf(""), "KKDDDD"}}) {
        Editor e(Drawing{"KK...."});
        e.state.distances(0, 2) = 8;
        e.state.autoFill(e.status, nullptr, Keep, factor, nullptr, {});
        EXPECT_EQ(e.drawing(), Drawing{expected}) << factor;
    }

    Editor e(Drawing{"KK...."});
    // Without distances there is no width for a band, yet the free pixels are still filled.
    e.state.distances.free();
    e.state.autoFill(e.status, nullptr, Keep, 1, nullptr, {});
    EXPECT_EQ(e.drawing(), Drawing{"KKDDDD"});
}

TEST(AutoFill, WithNothingToWorkOnRecordsNothing)
{
    Editor e(Drawing{"K."});
    // The bounds miss the two columns of the picture, and Blend in the second call has no opposite
    // to fill with. Neither may leave an undo step or a changed region.
    const Rect outside = columns(5, 9);
    e.state.autoFill(e.status, &outside, Keep, 1, &e.state.undoHistory, {});
    e.state.autoFill(e.status, nullptr, Blend, 1, &e.state.undoHistory, {});
    EXPECT_EQ(e.counts().first, 0);
    EXPECT_FALSE(e.state.changedRegion);
}

/// Auto complex after a Keep stroke, a pixel at a time: every step goes through a heap, and contacts are
/// recorded as the floods meet.
class PlainAutoComplex {
public:
    using Element = watershed::Element;
    // The order counts: flood() starts from labels above Barrier, so Barrier must stay the lowest
    // and watershed::unlabelled has to lie below it.
    enum Label { Barrier, Stroke, Opposite, Earlier, Neutral };

    // Works within 32 pixels of the last selection, clipped to the picture. The labels extend one
    // pixel further, and that ring stays Barrier, so a step from the area always lands on a valid
    // element and the flood stops there. The steps build on each other: the flood records the
    // contacts that fillHoles and layBands use.
    PlainAutoComplex(const Editor& e, float amount, bool alternative)
        : e_(e), amount_(amount),
          area_(intersection(morphology::expand(e.state.lastSelection.domain, 32), e.area())),
          ring_(morphology::expand(area_, 1)), labels_(createFilledArray<int>(ring_, Barrier)),
          proposals_(createFilledArray<std::uint8_t>(e.area(), 0))
    {
        copyRect(proposals_, e.state.selectionMap, e.state.lastSelection.domain);
        flood(alternative);
        if (e.state.lastSelection.mode != PxSelectExact)
            fillHoles();
        if (amount != 0)
            layBands(alternative);
    }

    Drawing result() const
    {
        // A proposal of 0 means no change, so the current status shows through. It is read here
        // and not at construction, so call this before the engine alters the picture.
        return drawingOf(ByteArray(blitz::where(proposals_ > 0, proposals_, e_.status)));
    }

    // The terrain.
    watershed::Candidates candidates() const
    {
        return watershed::candidatesByByteScore(*this, labels_.size());
    }
    int score(Element element) const
    {
        const Index p = at(element);
        // The ring may lie outside the picture, where there are no edge values to read.
        return contains(area_, p[0], p[1]) ? e_.state.edges(p)[ValleyLevel] : 0;
    }
    bool isLabelled(Element element) const { return labels_(at(element)) != watershed::unlabelled; }
    // Ground that no known label reaches gets Neutral. Its contacts matter when holes are looked
    // for, but it never receives a band.
    void seed(Element element) { labels_(at(element)) = Neutral; }
    void extend(Element from, Element to) { labels_(at(to)) = labels_(at(from)); }
    // Contacts are filed under the labels at the moment of meeting and in the order (from, to).
    // Relabelling in fillHoles therefore doesn't change which contacts get a band later.
    void meet(Element from, Element to)
    {
        if (labels_(at(from)) != labels_(at(to)))
            contacts_[{labels_(at(from)), labels_(at(to))}].emplace_back(from, to);
    }
    void forEachStep(Element from, int, const std::function<void(Element, int)>& visit) const
    {
        // A step costs the level of the pixel it enters plus the bias, whatever the level it comes
        // from.
        for (const Index& to : neighboursOf(at(from), ring_))
            visit(elementOf(to), score(elementOf(to)) + e_.state.floodBias(2));
    }

private:
    // Elements number the ring row by row from its first corner. For a ring that starts at (-1,
    // -1) and is 14 wide, element 15 is in row -1 + 15 / 14 = 0 and column -1 + 15 % 14 = 0.
    // elementOf is the inverse and relies on the labels lying in memory without gaps.
    Index at(Element element) const
    {
        return {ring_.lbound(0) + int(element) / widthOf(ring_),
                ring_.lbound(1) + int(element) % widthOf(ring_)};
    }
    Element elementOf(const Index& p) const { return Element(&labels_(p) - labels_.data()); }

    void flood(bool alternative)
    {
        watershed::Watershed<PlainAutoComplex, watershed::ToDosByPriority> watershed(*this);
        forEachPixel(area_, [&](const Index& p) {
            const PxPixelStatus status = e_.status(p);
            // Earlier Keep pixels flood as a source of their own only in the alternative variant;
            // otherwise they block. Statuses missing from the map block as well, and a selected
            // pixel is Stroke whatever its status.
            const std::map<int, int> labelOf{
                {Keep, alternative ? Earlier : Barrier}, {Delete, Opposite}, {Free, watershed::unlabelled}};
            labels_(p) = proposals_(p) ? Stroke : labelOf.contains(status) ? labelOf.at(status) : Barrier;
            if (labels_(p) > Barrier)
                watershed.pushNeighbours(elementOf(p));
        });
        watershed.flood();
    }

    // Starts where the stroke's flood touches another label and takes back, as Neutral, all
    // flooded ground reachable without crossing a selected pixel. What is still Stroke afterwards
    // is the selection and the holes it encloses, and these become Keep.
    void fillHoles()
    {
        std::vector<Index> pending;
        for (const int other : {Barrier, Opposite, Earlier, Neutral}) {
            for (const auto& [from, to] : contacts_[{Stroke, other}])
                pending.push_back(at(from));
        }
        while (!pending.empty()) {
            const Index p = pending.back();
            pending.pop_back();
            // Relabelled pixels fail this test when popped again, so the loop ends although
            // neighbours are pushed repeatedly.
            if (labels_(p) == Stroke && !proposals_(p)) {
                labels_(p) = Neutral;
                std::ranges::copy(neighboursOf(p, area_), std::back_inserter(pending));
            }
        }
        forEachPixel(area_, [&](const Index& p) { proposals_(p) = labels_(p) == Stroke ? Keep : 0; });
    }

    void layBands(bool alternative)
    {
        // Writes proposals only over statuses that the variant may change. The status map itself
        // isn't touched, so the loops below depend on their order only through the proposals.
        const auto disc = [&](Element centre, PxPixelStatus newStatus, bool onlyOverKeep) {
            forEachInDisc(at(centre), radiusAt(e_, at(centre), amount_), area_, [&](const Index& p) {
                if (selectFrom(e_.status(p), alternative ? 15 : 7, 0x3F) &&
                    (!onlyOverKeep || proposals_(p) == Keep))
                    proposals_(p) = newStatus;
            });
        };
        // Keep discs come first, closing the seam between new and earlier Keep. Blend comes later
        // and wins where they overlap; the last loop blends only pixels that are already proposed
        // as Keep, so it depends on these discs.
        for (const auto& [from, to] : contacts_[{Stroke, Earlier}]) {
            disc(from, Keep, false);
            disc(to, Keep, false);
        }
        for (const auto& [from, to] : contacts_[{Stroke, Opposite}]) {
            // The disc goes to the side with the lower level, and to both when they are equal,
            // which makes the band one pixel wider.
            if (score(from) <= score(to))
                disc(from, Blend, false);
            if (score(from) >= score(to))
                disc(to, Blend, false);
        }
        for (const auto& [from, to] : contacts_[{Earlier, Opposite}]) {
            disc(from, Blend, true);
            disc(to, Blend, true);
        }
    }

    const Editor& e_;
    const float amount_;
    // The order of declaration is also that of construction: the ring is derived from the area,
    // and the labels from the ring.
    const Rect area_, ring_;
    IntArray labels_;
    ByteArray proposals_;
    std::map<std::pair<int, int>, std::vector<std::pair<Element, Element>>> contacts_;
};

TEST(AutoComplex, EqualsThePlainFloodInBothVariants)
{
    // The large picture is worked on in bands of rows, sixteen with eight processors, and its undo must
    // restore every band.
    const threads::ScopedCPUCount processors(8);
    const ScopedPixelsPerBand smallBands(256);
    const auto_blue::ScopedPixelsForTiles tiles(0);
    // Each flood is also shared out by its regions, as a large one is.
    struct Size {
        Rect image, stroke;
        int rounds, scale;
        bool shared;
    };
    // The first picture is 24 by 60, the second 160 by 240, about 27 times as large; scale 5
    // multiplies the boxes by 25 and so keeps them about as dense. In both, the picture goes on
    // beyond the 32 pixels around the stroke, and that part must stay as it is.
    for (const Size& size : {Size{makeRect(2, 3, 25, 62), makeRect(8, 6, 17, 16), 48, 1, false},
                             Size{makeRect(0, 0, 159, 239), makeRect(50, 60, 99, 159), 12, 5, false},
                             Size{makeRect(2, 3, 25, 62), makeRect(8, 6, 17, 16), 48, 1, true},
                             Size{makeRect(0, 0, 159, 239), makeRect(50, 60, 99, 159), 12, 5, true}}) {
        // A limit of 0 counts every flood as large enough to share, the greatest integer none.
        const auto_blue::ScopedPixelsForRegions regions(
            size.shared ? 0 : std::numeric_limits<std::int64_t>::max());
        std::mt19937 random(5);
        int roundsThatChanged = 0;
        for (int round = 0; round < size.rounds; ++round) {
            Editor e(size.image);
            const int boxes = size.scale * size.scale;
            scatterBoxes(e.status, {Free, Keep, Delete, Delete, Delete, Blend, 0, 0x11}, 30 * boxes, 6,
                         random);
            scatterBoxes(e.state.labels, {0, 0, 1}, 60 * boxes, 5 * size.scale, random);
            scatterBoxes(e.state.distances, {3, 0, 6, 11}, 20 * boxes, 9, random);
            ByteArray valleys = createArray<std::uint8_t, 2>(e.area());
            scatterBoxes(valleys, {200, 255, 190, 185, 120, 20, 0}, 150 * boxes, 7, random);
            forEachPixel(e.area(), [&](const Index& p) { e.state.edges(p)[ValleyLevel] = valleys(p); });
            e.state.edgeScale = float(round % 5 * 12);

            // The two low bits of the round pick variant and selection mode, and the remainder by
            // 3 the amount, so twelve rounds go through all the combinations.
            const bool alternative = round & 1;
            const float amount = round % 3 == 0 ? 0 : 0.75f;
            const Drawing before = e.drawing();
            // The group joins the stroke and the auto complex, so the single undo below has to
            // return to the picture from before the stroke.
            e.state.undoHistory.startGroup();
            e.stroke(size.stroke, Keep, Free, round & 2 ? PxSelectLocal : PxSelectExact);
            const Drawing stroked = e.drawing();
            const Drawing expected = PlainAutoComplex(e, amount, alternative).result();

            if (alternative)
                e.state.autoComplexAlternative(e.status, amount, {});
            else
                e.state.autoComplex(e.status, amount, {});

            ASSERT_EQ(e.drawing(), expected) << "round " << round << (size.shared ? ", shared out" : "");
            // An amount of 0 after an exact stroke runs neither fillHoles nor layBands, so some
            // rounds can't change anything. The count below makes sure that most others do, as two
            // idle algorithms would also agree.
            roundsThatChanged += expected != stroked;
            e.state.undo();
            ASSERT_EQ(e.drawing(), before) << "round " << round;
        }
        EXPECT_GT(roundsThatChanged, size.rounds * 2 / 3);
    }
}

TEST(AutoComplex, EqualsThePlainFloodAtTheBiasesThatShareAByteWithTheSides)
{
    // A level plus a bias of ten or more leaves the small values of a byte free for the sides, and the flood
    // of a large area keeps each pixel in one, in tiles of eight by eight. These small pictures are flooded
    // both so and on the flood's two arrays, with levels at both ends and sides that are no multiple of
    // eight.
    struct Case {
        int bias;
        Rect image, stroke;
    };
    for (const int way : {0, 1, 2, 3}) {
        const bool tiled = (way & 1) != 0, shared = (way & 2) != 0;
        const auto_blue::ScopedPixelsForRegions regions(shared ? 0
                                                               : std::numeric_limits<std::int64_t>::max());
        // Biases 9 and 10 on the same picture lie on either side of the limit, and 256 no longer
        // fits a byte. The 32 by 40 picture fills its tiles exactly, while 21 by 30 leaves partial
        // ones at the end of rows and columns.
        for (const Case& c : {Case{9, makeRect(0, 0, 20, 29), makeRect(5, 4, 14, 13)},
                              Case{10, makeRect(0, 0, 20, 29), makeRect(5, 4, 14, 13)},
                              Case{10, makeRect(1, 2, 33, 46), makeRect(9, 8, 24, 31)},
                              Case{11, makeRect(0, 0, 31, 39), makeRect(6, 7, 25, 30)},
                              Case{245, makeRect(0, 0, 20, 29), makeRect(5, 4, 14, 13)},
                              Case{256, makeRect(0, 0, 20, 29), makeRect(5, 4, 14, 13)}}) {
            const auto_blue::ScopedPixelsForTiles tiles(tiled ? 0 : std::numeric_limits<std::int64_t>::max());
            std::mt19937 random(7);
            for (int round = 0; round < 8; ++round) {
                Editor e(c.image);
                scatterBoxes(e.status, {Free, Keep, Delete, Delete, Blend, 0}, 40, 6, random);
                scatterBoxes(e.state.labels, {0, 0, 1}, 60, 5, random);
                scatterBoxes(e.state.distances, {3, 0, 6, 11}, 20, 9, random);
                ByteArray valleys = createArray<std::uint8_t, 2>(e.area());
                scatterBoxes(valleys, {0, 1, 9, 10, 11, 120, 245, 246, 254, 255}, 200, 6, random);
                forEachPixel(e.area(), [&](const Index& p) { e.state.edges(p)[ValleyLevel] = valleys(p); });
                // Inverts the bias formula, which multiplies the scale by log 2. The extra half
                // keeps rounding from dropping to the next lower bias: 10.5 / 0.693 = 15.15, and
                // back again 10.5, cut to 10.
                e.state.edgeScale = (float(c.bias) + 0.5f) / std::log(2.0f);
                ASSERT_EQ(e.state.floodBias(2), c.bias);

                const bool alternative = round & 1;
                const float amount = round % 3 == 0 ? 0 : 0.75f;
                e.stroke(c.stroke, Keep, Free, round & 2 ? PxSelectLocal : PxSelectExact);
                const Drawing expected = PlainAutoComplex(e, amount, alternative).result();

                if (alternative)
                    e.state.autoComplexAlternative(e.status, amount, {});
                else
                    e.state.autoComplex(e.status, amount, {});

                ASSERT_EQ(e.drawing(), expected) << "bias " << c.bias << ", round " << round << ", tiled "
                                                 << tiled << ", shared " << shared;
            }
        }
    }
}

TEST(AutoComplex, LaysItsBandAtTheEdgeAndUndoesWithTheStroke)
{
    Editor e(Drawing{"..........DD"});
    // The floods meet at the low level in column 7, and only that side gets a disc. With distance
    // 2 and amount 1 its radius is 1.49, hence Blend from 6 to 8; discs on both sides would make
    // four columns.
    e.state.edges(0, 7)[ValleyLevel] = 10;
    e.state.distances = 2;
    e.paint(columns(0, 1), Keep);

    e.state.autoComplex(e.status, 1, {});
    EXPECT_EQ(e.drawing(), Drawing{"KK....BBB.DD"});

    e.state.undo();
    EXPECT_EQ(e.drawing(), Drawing{"..........DD"});
}

TEST(AutoComplex, LaysNoBandAcrossAForcedEdgeOrAfterABlendStroke)
{
    // The forced pixel in column 3 blocks the floods, so Keep and Delete never come into contact,
    // although a radius of 4.49 would reach across. The second call follows a Blend stroke, which
    // has no opposite class to meet.
    Editor e(Drawing{"...f.D.."});
    e.state.distances = 8;
    e.paint(columns(0, 1), Keep);
    e.state.autoComplex(e.status, 1, {});
    e.paint(columns(7, 7), Blend);
    e.state.autoComplex(e.status, 1, {});
    EXPECT_EQ(e.drawing(), Drawing{"KK.f.D.B"});
}

} // namespace
} // namespace classification::test
