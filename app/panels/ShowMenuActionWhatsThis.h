#pragma once

#include <QPointer>
#include <QTimer>

class QAction;
class QMenu;

/// Shows a menu entry's help in the Tip panel when the pointer has rested on it. One serves all menus.
class ShowMenuActionWhatsThis : public QTimer {
    Q_OBJECT

public:
    explicit ShowMenuActionWhatsThis(QObject* parent = nullptr);

    /// Null is ignored, and so is a menu that is watched already.
    void watchMenu(QMenu* menu);

private:
    void menuShown();
    void menuHidden();
    void menuHovered(QAction* action);
    void timeoutSlot();

    QPointer<QAction> action_;
};
