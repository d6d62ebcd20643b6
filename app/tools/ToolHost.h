#pragma once

#include "support/HostSlot.h"
#include "support/ViewTab.h"

class QAction;

/// What the tools need of the window around them. The defaults stand for a window that always shows the
/// Workspace tab and has no panels.
///
/// In return the window calls `WkTool::updateAllEnabled` whenever the view tab has changed.
class ToolHost {
public:
    virtual ~ToolHost() = default;

    /// The installed host, or one with the defaults below.
    static ToolHost& current() { return HostSlot<ToolHost>::get(); }
    /// Null uninstalls. The host is not owned.
    static void install(ToolHost* host) { HostSlot<ToolHost>::install(host); }

    virtual ViewTab currentViewTab() const { return ViewTab::Workspace; }

    /// Shows the `wanted` tab unless the current one is among the `allowed`.
    virtual void ensureViewTab(ViewTabs /*allowed*/, ViewTab /*wanted*/) {}

    /// True while the window remembers a tool that the space bar replaced by the Hand Tool.
    /// Switching tools then leaves the view tab alone.
    virtual bool isToolHeldForSpaceBar() const { return false; }

    /// Shows the help of the tool that has just been chosen.
    virtual void showActionTip(QAction* /*action*/) {}

    /// Drops the colour workspace's selection.
    virtual void clearColourHighlight() {}
};
