/*
 * Docks four panels in one column, unfolds the advanced options and checks that the column, and
 * separately the fixture's patch panel, ask for no more than 260 x 620 pixels.
 */
#include "PanelsFixture.h"
#include "panels/NavigatorWindow.h"
#include "panels/TipWindow.h"
#include "widgets/FakeDock.h"

#include <QSplitter>

namespace {

using PanelSizes = PanelsFixture;

TEST_F(PanelSizes, EverythingFitsASmallScreen)
{
    constexpr QSize roomBesideTheImage(260, 620);
    open();
    QSplitter splitter;
    auto* column = new FakeDock(&splitter);
    const QList<WkSubWindow*> panels{
        new TipWindow(&splitter, nullptr, {}), new NavigatorWindow(&splitter, nullptr, {}),
        new ImageEdgeFinder(&splitter, nullptr, {}), new ImageBlendingWindow(&splitter, nullptr, {})};
    for (WkSubWindow* panel : panels) {
        panel->setFakeDock(column);
        panel->setFloating(false, true);
        panel->setUserVisible(true);
    }
    // Element 2 is the ImageEdgeFinder. click() does nothing on a disabled button, so its widget
    // is enabled before the options are unfolded below.
    panels[2]->widget()->setEnabled(true);
    splitter.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return column->isVisible(); }, 30'000));
    const int foldedHeight = column->minimumSizeHint().height();
    controls::find<QAbstractButton>(*column, "toolTip", "Show the advanced options").click();
    // Layouts settle through posted events, so the sizes are read once the hint has outgrown the
    // folded height.
    ASSERT_TRUE(QTest::qWaitFor([&] { return column->minimumSizeHint().height() > foldedHeight; }, 30'000));

    EXPECT_LE(column->minimumSizeHint().width(), roomBesideTheImage.width());
    EXPECT_LE(column->minimumSizeHint().height(), roomBesideTheImage.height());
    EXPECT_LE(patchPanel_->sizeHint().height(), roomBesideTheImage.height());
}

} // namespace
