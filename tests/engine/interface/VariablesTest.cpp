/*
 * Checks the named tuning variables that a session publishes, each with a value that is a fraction
 * and a text that shows the setting it yields. Most tests go through the C interface, setting a
 * fraction or the analysis parameters and reading back the variable, those derived from it and the
 * session's sensitivity and edge width. The last two use the underlying classes directly, to check
 * the bounds handed to processing code and the handling of negative fractions. A trailing `*` in a
 * text marks a setting that has left its default.
 */
#include "interface/Variables.h"
#include "engine/harness/Session.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <sstream>
#include <string>

using namespace harness;

namespace {

std::string textOf(PxSession* session, const char* name)
{
    // Returning a std::string keeps the text beyond the life of this local, and a refusal becomes
    // a readable word in a failed comparison.
    PxVariable variable{};
    return PxGetVariable(session, &variable, name) == PxOk ? variable.text : "(refused)";
}

TEST(Variables, ANewSessionPublishesAllOfThem)
{
    // Order matters as well as content: entries are compared by position, and other tests rely on
    // imageTol being variables[0].
    const PxVariable expected[] = {
        {0.51f, "imageTol", "2.02792"},
        {0.3f, "inFocusEdgeWidth", "2"},
        {0.5f, "edgeContrast", "1=medium"},
        {0.5f, "textureFilter", "1=medium"},
        {0, "interpolation", "0=range"},
        {0, "#resolution", "3"},
        {0.0482f, "#texture", "3"},
        {0.5f, "#colourBits", "4"},
        {7 / 11.0f, "#maxBits", "7"},
        {0.0704f, "featureTol", "1.05"},
        {0, "focus", "0"},
        {1 / 3.0f, "overlap", "1"},
        {1 / 3.0f, "t%", "0.166667"},
        {0.05f, "b-smooth", "5"},
        {0.32f, "b-careful", "16"},
        {0.16f, "b-greedy", "8"},
        {0.5f, "v-mdPt", "5"},
        {0.3f, "v-smplf", "0.6"},
        {0.2f, "v-smth", "0.4"},
        {1, "BlendMode", "2=bp"},
        {1, "fg sampling", "1=both"},
        {1, "bg sampling", "1=both"},
    };
    const Session s(flatGrey(1024, 768));
    ASSERT_EQ(s.root->numVariables, std::ssize(expected));
    for (int i = 0; i < s.root->numVariables; ++i) {
        EXPECT_STREQ(s.root->variables[i].name, expected[i].name);
        EXPECT_STREQ(s.root->variables[i].text, expected[i].text);
        EXPECT_NEAR(s.root->variables[i].value, expected[i].value, 1e-4) << expected[i].name;
    }
    // Sensitivity is the complement of imageTol, 1 - 0.51.
    EXPECT_FLOAT_EQ(s.root->sensitivity, 0.49f);
    EXPECT_EQ(s.root->edgeWidth, 2u);
}

TEST(Variables, DefaultsFollowTheLargerSide)
{
    const Session s(flatGrey(3000, 2000));
    EXPECT_EQ(s.root->edgeWidth, 8u);
    EXPECT_EQ(textOf(s.root, "#resolution"), "12");
    EXPECT_EQ(textOf(s.root, "#texture"), "12");
    // Only the height is large here, so the default cannot come from the width alone.
    EXPECT_EQ(Session(flatGrey(1, 12000)).root->edgeWidth, 32u);
}

TEST(Variables, AFractionSetsOneAndMovesThoseDerivedFromIt)
{
    // Sets `name` to `fraction` and expects `text` from `shown`, which in some rows is another
    // variable derived from the first. The star follows the resulting setting and not the
    // fraction: edgeContrast at 0.25 still lands on step 1, its default, and so has none, while
    // 0.24 falls to step 0. Large fractions saturate, as b-smooth does at INT_MAX.
    const struct {
        const char* name;
        float fraction;
        const char* shown;
        const char* text;
    } cases[] = {
        {"t%", 0.5f, "t%", "0.25*"},
        {"t%", 1 / 3.0f, "t%", "0.166667"},
        {"b-smooth", 1.5f, "b-smooth", "150*"},
        {"b-smooth", 1e30f, "b-smooth", "2147483647*"},
        {"edgeContrast", 0.24f, "edgeContrast", "0=low*"},
        {"edgeContrast", 0.25f, "edgeContrast", "1=medium"},
        {"edgeContrast", 1.5f, "edgeContrast", "3*"},
        {"edgeContrast", 1, "#colourBits", "3*"},
        {"edgeContrast", 1, "#maxBits", "6*"},
        {"#maxBits", 1, "#maxBits", "8*"},
        {"textureFilter", 1, "#resolution", "4*"},
        {"textureFilter", 1, "#texture", "6*"},
        {"textureFilter", 0, "#resolution", "2*"},
        {"textureFilter", 0, "#texture", "2*"},
        {"#texture", 0, "#texture", "Off*"},
        {"inFocusEdgeWidth", 0.31f, "inFocusEdgeWidth", "2"},
    };
    const Session s(flatGrey(1024, 1));
    for (const auto& c : cases) {
        EXPECT_EQ(PxSetVariable(s.root, c.name, c.fraction), PxOk);
        EXPECT_EQ(textOf(s.root, c.shown), c.text) << c.name << " at " << c.fraction;
        // Puts derived variables back too, so that each case starts from the defaults.
        EXPECT_EQ(PxResetAnalysisParameters(s.root), PxOk);
        EXPECT_FALSE(textOf(s.root, c.shown).ends_with('*'));
    }

    PxSetVariable(s.root, "imageTol", 1.5f);
    // The published fraction is held to 1, so that its complement, the sensitivity, does not go
    // below 0.
    EXPECT_EQ(s.root->variables[0].value, 1);
    EXPECT_EQ(s.root->sensitivity, 0);
}

TEST(Variables, RefuseUnknownNamesWildFractionsAndSubSessions)
{
    Session s(flatGrey());
    // Names are matched with regard to case.
    EXPECT_EQ(PxSetVariable(s.root, "ImageTol", 0.5f), PxRefused);
    EXPECT_EQ(PxSetVariable(s.root, "focus", NAN), PxRefused);
    EXPECT_EQ(PxSetVariable(s.root, "focus", INFINITY), PxRefused);
    EXPECT_EQ(PxSetAnalysisParameters(s.root, {NAN, 2, 1, 1}), PxRefused);
    EXPECT_EQ(textOf(s.root, "nothing"), "(refused)");

    PxSession* patch = s.beginPatch(selectionOf({0, 0, 8, 8}));
    EXPECT_EQ(PxSetVariable(patch, "focus", 0.5f), PxRefused);
    // A patch's variables can be read though not set.
    EXPECT_EQ(textOf(patch, "focus"), "0");
}

TEST(Variables, ParametersAreTakenAsGiven)
{
    const PxAnalysisParameters initial{0.3f, 5, 2, 0};
    const Session s(flatGrey(), &initial);
    EXPECT_EQ(s.root->sensitivity, 0.3f);
    EXPECT_NEAR(s.root->variables[0].value, 0.7f, 1e-6);
    EXPECT_EQ(textOf(s.root, "edgeContrast"), "2=high");

    EXPECT_EQ(PxSetAnalysisParameters(s.root, {0.3f, 100, 2, 0}), PxOk);
    // The width is published as given, even beyond the 32 that boundedValue() lets through to
    // processing code.
    EXPECT_EQ(s.root->edgeWidth, 100u);
    EXPECT_EQ(textOf(s.root, "inFocusEdgeWidth"), "100*");
}

TEST(Variables, ProcessingCodeGetsOnlyWhatTheRangesYield)
{
    pellux::Variables v;
    // FLT_MAX is the largest finite fraction, so any scaling of it must saturate before a
    // conversion to an integer, which would otherwise be undefined.
    for (const PxVariable& variable : v.published)
        v[variable.name].setFraction(FLT_MAX);
    EXPECT_EQ(v.inFocusEdgeWidth.boundedValue(), 32);
    EXPECT_EQ(v.resolution.boundedValue(), 363);
    EXPECT_EQ(v.texture.boundedValue(), 724);
    EXPECT_EQ(v.imageTol.boundedValue(), 4);

    for (const PxVariable& variable : v.published)
        v[variable.name].setFraction(-FLT_MAX);
    // The lower bounds differ: a width stays at least 1 and a resolution at least 2, while an
    // overlap may be 0.
    EXPECT_EQ(v.inFocusEdgeWidth.boundedValue(), 1);
    EXPECT_EQ(v.resolution.boundedValue(), 2);
    EXPECT_EQ(v.overlap.boundedValue(), 0);
}

TEST(Variables, AnUnsignedOneSaturatesAtZero)
{
    pellux::VarChannel channel;
    channel.setFraction(1);
    channel.setDefault();
    // A negative fraction must end at 0 and not wrap round to a huge unsigned number.
    channel.setFraction(-0.5f);
    EXPECT_EQ(channel.text(), "0=off");
    std::ostringstream printed;
    channel.print(printed);
    EXPECT_EQ(printed.str(), "3, 0");
}

} // namespace
