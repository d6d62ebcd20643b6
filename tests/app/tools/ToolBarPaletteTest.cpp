#include "tools/ToolBarPalette.h"
#include "ToolFixture.h"

#include <QLabel>

namespace {

class ToolBar : public ToolFixture {
protected:
    ToolBar() { openAnalysed(); }

    void goTo(ViewTab tab)
    {
        // The tab is set first, because whatever asks the host for the current tab during
        // viewChanged must get the new one.
        window.tab = tab;
        bar.viewChanged(tab);
    }

    /// Separators as "|", captions in brackets.
    std::string contents() const
    {
        QStringList parts;
        for (QAction* action : bar.actions()) {
            const auto* label = qobject_cast<QLabel*>(bar.widgetForAction(action));
            parts << (action->isSeparator() ? "|" : label ? '[' + label->text() + ']' : action->text());
        }
        return parts.join(' ').toStdString();
    }

    ToolBarPalette bar;
};

TEST_F(ToolBar, CaptionsShowInTheWorkspaceOnlyAndNothingPilesUp)
{
    QAction a("a"), b("b");
    bar.addAction(&a, AllViewTabs, "One");
    EXPECT_EQ(contents(), "");
    goTo(ViewTab::Workspace);
    bar.addAction(&b, ViewTab::Workspace | ViewTab::Source, "Two", true);
    bar.addWidget(new QLabel("widget"), ViewTab::Cutout);
    const qsizetype actionCount = bar.findChildren<QAction*>().size();

    // The second round would show captions or separators left over from the first; the count of
    // child actions also catches those no longer shown.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(contents(), "[One] a | [Two] | b");
        goTo(ViewTab::Source);
        EXPECT_EQ(contents(), "a | b");
        goTo(ViewTab::Cutout);
        EXPECT_EQ(contents(), "a [widget]");
        goTo(ViewTab::Workspace);
    }
    EXPECT_EQ(bar.findChildren<QAction*>().size(), actionCount);
}

TEST_F(ToolBar, EachTabResumesItsLastToolOrElseTakesTheFirst)
{
    WkTool* first = tools->keepBrushes[0];
    WkTool* other = tools->deleteBrushes[1];
    for (WkTool* tool : std::initializer_list<WkTool*>{first, other, tools->hand})
        bar.addTool(tool);
    const auto afterRoundTrip = [&] {
        goTo(ViewTab::Source);
        EXPECT_EQ(WkTool::currentTool(), tools->hand);
        goTo(ViewTab::Workspace);
        return WkTool::currentTool();
    };
    goTo(ViewTab::Workspace);
    EXPECT_EQ(WkTool::currentTool(), first);
    choose(other);
    EXPECT_EQ(afterRoundTrip(), other);
    // The no tool is not on the bar, so leaving with it current also ends the memory of the other
    // brush, and the return takes the first tool added.
    choose(tools->noTool);
    EXPECT_EQ(afterRoundTrip(), first);

    choose(other);
    goTo(ViewTab::Source);
    // Removed while its tab is away, the remembered tool must not be resumed.
    bar.removeAction(other->action());
    goTo(ViewTab::Workspace);
    EXPECT_EQ(WkTool::currentTool(), first);

    bar.removeAction(tools->hand->action());
    goTo(ViewTab::Source);
    EXPECT_EQ(WkTool::currentTool(), tools->noTool);
}

TEST_F(ToolBar, EntriesGoWithTheirToolsAndActions)
{
    auto action = std::make_unique<QAction>("gone");
    bar.addTool(tools->keepBrushes[0], "Keep");
    bar.addAction(action.get(), AllViewTabs);
    goTo(ViewTab::Workspace);
    goTo(ViewTab::Source);
    action.reset();
    tools.reset();
    EXPECT_FALSE(bar.currentToolItem());
    goTo(ViewTab::Workspace);
    EXPECT_EQ(contents(), "");
}

} // namespace
