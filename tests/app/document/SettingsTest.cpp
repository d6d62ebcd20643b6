/*
 * Checks that the edge finding and blending options keep their values on the way to the engine's
 * parameters, and into a project's QVariant and back. Both kinds of options are read from maps
 * keyed by member name, where values out of range are pulled into it and absent ones take
 * defaults. The last test follows the blending options into PxRegionBlendParams, where the flags
 * decide the method and which options become its parameters.
 */
#include "document/BlendingStuff.h"
#include "document/EDOs.h"
#include "document/commands/PxCmdGenerateMask.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

TEST(EdgeFindingValues, SensitivitySurvivesTheEnginesScale)
{
    for (int sensitivity = EDOs::MinSensitivity; sensitivity <= EDOs::MaxSensitivity; ++sensitivity)
        EXPECT_EQ(EDOs::sensitivityFromEngine(EDOs::sensitivityToEngine(sensitivity)), sensitivity);
    EXPECT_EQ(EDOs::sensitivityToEngine(1), 0.0f);
    EXPECT_EQ(EDOs::sensitivityToEngine(100), 1.0f);
    // Fits 1 + 0.5 * 99 = 50.5, rounded up to 51.
    EXPECT_EQ(EDOs::sensitivityFromEngine(0.5f), 51);

    EDOs options;
    options.sensitivity_.setCurrent(99);
    EXPECT_TRUE(options.canShowVectorEdges());
    options.sensitivity_.setCurrent(100);
    EXPECT_FALSE(options.canShowVectorEdges());
}

TEST(EdgeFindingValues, AreStoredAsCurrentAppliedDefaultAndSaved)
{
    EDOs options;
    options.setDefaultsFromEngine({0.0f, 7, EDOs::HighContrast, EDOs::FineTexture});
    options.width_.setCurrent(9);
    options.forEach(&WkValueB::apply);
    // Set after apply(), so the current width (12) and the applied one (9) differ in the stored
    // list.
    options.width_.setCurrent(12);
    options.widthInImageCoords_ = 48;

    const QVariantMap stored = options.toVariant().toMap();
    // The saved width is still the 3 from construction: neither the engine's defaults nor apply()
    // touches it.
    EXPECT_EQ(stored["width_"].toList(), QVariantList({12, 9, 7, 3}));
    EXPECT_EQ(stored["contrast_"].toList(), QVariantList({1, 1, 2, 1}));
    EXPECT_EQ(stored["texture_"].toList(), QVariantList({1, 1, 0, 1}));
    EXPECT_EQ(EDOs(stored).toVariant(), stored);
    EXPECT_EQ(options.appliedParams().width, 9);
    EXPECT_TRUE(options.any(&WkValueB::isModified));
}

TEST(EdgeFindingValues, FromAProjectAreClampedAndFilledWithDefaults)
{
    // One list holds bad entries, one is too short, one too long, and the texture is absent.
    const QVariantMap read = EDOs(QVariantMap{{"sensitivity_", QVariantList{1000, -4, "x", 20}},
                                              {"width_", QVariantList{99}},
                                              {"contrast_", QVariantList{3, 3, 3, 3, 3}}})
                                 .toVariant()
                                 .toMap();
    EXPECT_EQ(read["sensitivity_"].toList(), QVariantList({100, 1, 1, 20}));
    EXPECT_EQ(read["width_"].toList(), QVariantList({32, 3, 3, 3}));
    EXPECT_EQ(read["contrast_"].toList(), QVariantList({2, 2, 2, 2}));
    EXPECT_EQ(read["texture_"].toList(), QVariantList({1, 1, 1, 1}));
}

TEST(BlendingSettings, SurviveAProject)
{
    BlendingStuff settings;
    settings.options().blendRatioF_ = 0.375f;
    settings.options().isChoices_ = true;
    settings.options().choices2F_ = 0.1f;
    settings.options().bgOverride_.setColour(QColor(1, 2, 3));

    const BlendingStuff read(settings.toVariant());
    EXPECT_EQ(read.toVariant(), settings.toVariant());
    EXPECT_EQ(read.options().choices2F_, 0.1f);
    EXPECT_EQ(read.options().bgOverride_.colour(), QColor(1, 2, 3));
    EXPECT_EQ(read.toVariant().toMap()["bos_"].toMap().size(), 14);
    // Without this, a read that dropped everything in both objects would still compare equal
    // above.
    EXPECT_NE(read.optionsToVariant(), BlendingStuff().optionsToVariant());
}

TEST(BlendingSettings, FromAProjectAreClamped)
{
    // NaN compares false with both bounds, so a plain std::clamp would let it through; 0 is
    // expected instead.
    const BlendOpts wild(QVariant(QVariantMap{{"autoBlueWidthF_", 1e300},
                                              {"blendRatioF_", std::numeric_limits<double>::quiet_NaN()},
                                              {"choices1F_", -2}}));
    EXPECT_EQ(wild.autoBlueWidthF_, 1.5f);
    EXPECT_EQ(wild.blendRatioF_, 0.0f);
    EXPECT_EQ(wild.choices1F_, 0.0f);
    EXPECT_EQ(wild.choices2F_, 0.5f);
    EXPECT_EQ(wild.membrane1F_, 0.5f);
}

TEST(BlendingSettings, ReachTheEngineWithTheMembraneBeforeThePalettes)
{
    BlendOpts options;
    options.choices1F_ = 0.25f;
    options.choices2F_ = 0.75f;
    options.membrane1F_ = 0.125f;
    options.fgChecked_ = true;
    options.fgOverride_.setColour(QColor(10, 20, 30));
    // Captures the options by reference, so each call converts them as they stand by then.
    const auto summary = [&] {
        const PxRegionBlendParams params = regionBlendParams(options);
        return std::tuple(int{params.method}, params.blendRatio, params.methodParam1, params.methodParam2);
    };

    // With neither flag set, the choices' and the membrane's parameters stay out although they
    // have been changed.
    EXPECT_EQ(summary(), std::tuple(0, 0.2f, 0.0f, 0.0f));
    options.isChoices_ = true;
    EXPECT_EQ(summary(), std::tuple(1, 0.0f, 0.25f, 0.75f));
    options.isMembrane_ = true;
    // isChoices_ is still true here, so the membrane takes precedence.
    EXPECT_EQ(summary(), std::tuple(3, 0.0f, 0.125f, 0.0f));

    const PxRegionBlendParams params = regionBlendParams(options);
    // The engine takes the bytes as blue, green, red.
    EXPECT_EQ(std::to_array(params.foregroundColour), (std::array<std::uint8_t, 3>{30, 20, 10}));
    EXPECT_TRUE(params.useForegroundColour);
    EXPECT_FALSE(params.useBackgroundColour);
}

} // namespace
