#pragma once

#include "support/HostSlot.h"

#include <QBrush>
#include <QList>

class QAction;

/// What the image view needs of the window and its panels. The answers given here hold while no host is
/// installed.
class ViewHost {
public:
    virtual ~ViewHost() = default;

    static ViewHost& current() { return HostSlot<ViewHost>::get(); }
    /// Null uninstalls. The caller keeps `host` alive until then.
    static void install(ViewHost* host) { HostSlot<ViewHost>::install(host); }

    /// What shows through the cut-out: a colour, or a texture such as the checker.
    virtual QBrush backgroundBrush() const { return Qt::white; }

    /// Whether the colour workspace is visible and holds a selection.
    virtual bool showsColourHighlight() const { return false; }

    /// Tab, or with `backwards` Shift+Tab, was pressed in the view.
    virtual void tabPressed(bool /*backwards*/) {}

    /// The context menu while no object is active: the three Auto-Fill actions, then Create Cut-Out.
    virtual QList<QAction*> imageActions() const { return {}; }

    /// The show/hide actions of two panels, for the context menu; null while there is no such panel.
    virtual QAction* patchPropertiesAction() const { return nullptr; }
    virtual QAction* colourWorkspaceAction() const { return nullptr; }
};
