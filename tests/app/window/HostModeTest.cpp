#include "app/window/WindowFixture.h"
#include "document/BlendingStuff.h"
#include "window/WindowHost.h"

#include <optional>

namespace {

class HostMode : public WindowFixture, public WindowHost {
protected:
    HostMode()
    {
        setLaunchMode(LaunchMode::SharedBuffers);
        install(this);
        start();
        settle();
    }
    ~HostMode() override
    {
        quit();
        install(nullptr);
        setLaunchMode(LaunchMode::StandAlone);
    }

    OvSourceImage* hostInputImage() const override { return input.get(); }
    OvSourceImage* hostOutputImage() const override { return output.get(); }
    void setHostResult(HostResult chosen) override { result = chosen; }

    /// The host result, or nothing when the window stays open.
    std::optional<HostResult> saveAndApply() const
    {
        action("Save and Apply").trigger();
        return window().isVisible() ? std::nullopt : result;
    }

    int groundAlpha() const { return qAlpha(output->image().pixel(8, 30)); }

    std::unique_ptr<OvSourceImage> input =
        std::make_unique<OvSourceImage>(NamedImage(harness::discPicture()));
    std::unique_ptr<OvSourceImage> output = std::make_unique<OvSourceImage>(*input);
    std::optional<HostResult> result;
};

} // namespace

TEST_F(HostMode, AChangeOfOptionsAfterTheLastCutoutIsRendered)
{
    maskDisc();
    choose("Create Cut-Out");
    const QImage before = output->image().copy();
    model().imageBlendingStuff()->options().blendRatioF_ = 1;

    EXPECT_EQ(saveAndApply(), HostResult::Apply);
    EXPECT_NE(output->image(), before);
}

TEST_F(HostMode, AFreshlyLoadedProjectIsRendered)
{
    maskDisc();
    ASSERT_TRUE(window().fileHandler()->writeProjectFile(path("disc.ovpj")));
    window().fileHandler()->loadProject(path("disc.ovpj"));
    ASSERT_EQ(groundAlpha(), 255);

    EXPECT_EQ(saveAndApply(), HostResult::Apply);
    EXPECT_EQ(groundAlpha(), 0);
}

TEST_F(HostMode, AStrokeThatTheEngineHasNotFinishedCounts)
{
    choose("Delete Local Brush");
    QTest::mouseClick(&canvas(), Qt::LeftButton, {}, onCanvas({8, 30}));
    ASSERT_EQ(model().numUndo(), 0u);

    EXPECT_EQ(saveAndApply(), HostResult::Apply);
    EXPECT_EQ(groundAlpha(), 0);
}

TEST_F(HostMode, EditsThatGiveNoCutoutKeepTheWindowOpen)
{
    maskDisc();
    choose("Revert Mask");
    const harness::DialogAnswerer user;

    EXPECT_EQ(saveAndApply(), std::nullopt);
    EXPECT_EQ(user.boxes().size(), 1);
}

using PluginMenu = WindowFixture;

TEST_F(PluginMenu, WithoutTheBundlesItWarnsAndCarriesOn)
{
    start();
    const harness::DialogAnswerer user;
    choose("Enable Plug-ins ...");

    ASSERT_EQ(user.boxes().size(), 1);
    EXPECT_EQ(user.boxes()[0].title, "Plug-in not found");
    EXPECT_FALSE(window().findChild<QDialog*>("LinkPlugin"));
}
