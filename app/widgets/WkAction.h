#pragma once

#include <QAction>

/// An action that can tell its key in its tool tip.
class WkAction : public QAction {
    Q_OBJECT

public:
    using QAction::QAction;

    /// Sets the shortcut and appends it, in parentheses, to the present tool tip. An empty one does nothing.
    void setShortcutAndTip(const QKeySequence& shortcut);
};
