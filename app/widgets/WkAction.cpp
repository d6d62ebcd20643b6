/*
 * Adds an action's key to its tool tip in the platform-independent spelling, such as Ctrl+Z.
 */
#include "widgets/WkAction.h"

void WkAction::setShortcutAndTip(const QKeySequence& shortcut)
{
    if (shortcut.isEmpty())
        return;
    setShortcut(shortcut);
    setToolTip(toolTip() + " (" + shortcut.toString(QKeySequence::PortableText) + ')');
}
