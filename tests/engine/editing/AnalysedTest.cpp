// The editing operations on top of a real analysis.

#include "engine/editing/Editor.h"
#include "engine/harness/Session.h"

#include <gtest/gtest.h>

namespace classification::test {
namespace {

TEST(AnalysedEditing, ALocalStrokeFillsItsSegment)
{
    harness::Session s(harness::twoHalves());
    ASSERT_EQ(s.analyse(), PxOk);

    ASSERT_EQ(s.paint({5, 5, 1, 1}, Keep, PxSelectLocal), PxOk);

    // The segment is the left half, 32 columns by 64 rows, though the stroke itself covers a
    // single pixel.
    EXPECT_EQ(s.count(Keep), 2048);
    EXPECT_EQ(s.changed(), (PxRect{0, 0, 32, 64}));
}

TEST(AnalysedEditing, AutoFillLaysItsBandOnBothSidesOfTheBorder)
{
    harness::Session s(harness::flatGrey());
    ASSERT_EQ(s.analyse(), PxOk);
    s.paint({0, 0, 32, 64}, Keep);
    const auto painted = s.statuses();

    PxClearRedo(s.root);
    ASSERT_EQ(PxAutoFill(s.root, s.status, nullptr, Keep, 0.75f, nullptr, nullptr), PxOk);

    // The free half first becomes Delete, the opposite of the painted status. Discs centred on
    // both sides of the border, in columns 31 and 32, then reach three pixels further, which gives
    // Blend from 28 to 35.
    const harness::Mask expected(s.whole(), [](int x, int) {
        return x <= 27 ? Keep : x <= 35 ? Blend : Delete;
    });
    EXPECT_EQ(s.statuses(), expected.bytes);
    // One undo takes back the fill alone and leaves the painted half in place.
    s.undo();
    EXPECT_EQ(s.statuses(), painted);
}

TEST(AnalysedEditing, AutoComplexFindsTheEdgeBetweenTwoDabs)
{
    harness::Session s(harness::twoHalves());
    ASSERT_EQ(s.analyse(), PxOk);
    s.paint({40, 30, 4, 4}, Delete);
    // Keep has to be painted last, because auto complex starts from the latest selection.
    s.paint({16, 30, 4, 4}, Keep);

    ASSERT_EQ(PxAutoComplex(s.root, s.status, 0.75f, nullptr, nullptr), PxOk);

    EXPECT_TRUE(s.statusAt(31, 32) == Blend || s.statusAt(32, 32) == Blend);
    // The columns halfway between a dab and the edge stay free: the floods find the border but
    // don't paint the ground they cover.
    EXPECT_EQ(s.statusAt(24, 32), Free);
    EXPECT_EQ(s.statusAt(39, 32), Free);
}

/// Three stripes, of which the outer two differ by little, and a patch over their lower half.
struct ClassLevels : testing::Test {
    // The order matters: the stripes must be painted before the analysis reads them, and the patch
    // can adopt the analysis only once its parent has one.
    ClassLevels()
    {
        forEachPixel(root.area(), [&](const Index& p) {
            const std::uint8_t grey = p[1] < 32 ? 40 : p[1] < 64 ? 200 : 50;
            root.pixels(p) = {grey, grey, grey, 255};
        });
        root.state.labels.free();
        root.state.classMap.free();
        root.state.analyseImage(nullptr, {});
        patch.adoptParentAnalysis();
    }

    /// Whether a global stroke on the first stripe reaches the third.
    bool joinsOuterStripes(KaClassification& state, int strength, Progress progress = {})
    {
        // Row 20 lies in the root as well as in the patch, whose rows start at 16, so the same
        // stroke serves both. Only the bounding rectangle of the selection is tested; it spans the
        // middle stripe too, whether or not that was selected.
        state.select(makeRect(20, 5, 20, 5), nullptr, root.status, PxSelectGlobal, Free, PxStClasses, Free,
                     classAndQualifiers, strength, progress);
        return contains(state.lastSelection.domain, 20, 90);
    }

    // The root has to be declared before the patch, which is built on a part of its pixels and a
    // pointer to its state.
    Editor root{makeRect(0, 0, 31, 95)};
    KaClassification patch{subArray(root.pixels, makeRect(16, 0, 31, 95)), &root.state, false};
};

TEST_F(ClassLevels, APatchSharesTheLevelOfItsParent)
{
    EXPECT_FALSE(joinsOuterStripes(patch, 1));
    // The calls alternate between parent and patch, so each one starts from the level the other
    // left and must still reach its own.
    EXPECT_TRUE(joinsOuterStripes(root.state, 1000));
    EXPECT_TRUE(joinsOuterStripes(patch, 7));
    EXPECT_EQ(patch.classLevel, 6);
    EXPECT_EQ(patch.lastSelection.domain.lbound(0), 16);
}

TEST_F(ClassLevels, AnInterruptedChangeOfLevelIsMadeAgain)
{
    CancelAt start(0);
    Progress cancelling;
    cancelling.ui = &start;
    // If the new level were recorded before the interrupted change was complete, the second call
    // would take it as reached, skip the work and leave the outer stripes apart.
    EXPECT_THROW(joinsOuterStripes(root.state, 7, cancelling), PxExCancel);
    EXPECT_TRUE(joinsOuterStripes(root.state, 7));
}

TEST(MaskOutline, IsClosedAndKeepsOnlyTheCorners)
{
    std::vector<morphology::Path> outlines;
    KaClassification::vectoriseMaskOutline(Editor(Drawing{"..  ", "....", "...."}).status, outlines);

    ASSERT_EQ(outlines.size(), 1u);
    // The L-shaped area has six corners, and the first point is repeated at the end to close the
    // path.
    EXPECT_EQ(outlines[0].size(), 7u);
    EXPECT_TRUE(blitz::all(outlines[0].front() == outlines[0].back()));
}

TEST(OutlineVectorField, IsNegativeInsideEachClass)
{
    Editor e(makeRect(0, 0, 39, 119));
    fill(e.status, makeRect(5, 5, 34, 24), Keep);
    fill(e.status, makeRect(5, 25, 34, 44), Delete);

    const auto field = e.state.outlineVectorField(e.status, e.area());

    // Column 22 is 2.5 from the border between columns 24 and 25: inside Keep, hence negative in
    // element 0, and outside Delete, hence positive in element 1. The tolerance leaves room for
    // about half a pixel.
    EXPECT_NEAR(field(20, 22)[0], -2.5, 0.6);
    EXPECT_NEAR(field(20, 22)[1], 2.5, 0.6);
    EXPECT_NEAR(field(20, 2)[0], 2.5, 0.6);
    EXPECT_NEAR(field(20, 42)[1], -2.5, 0.6);
    // Far from the outlines the field isn't measured but holds a huge value, so callers can't
    // treat it as a true distance.
    EXPECT_GT(field(20, 110)[0], 1e38);
}

} // namespace
} // namespace classification::test
