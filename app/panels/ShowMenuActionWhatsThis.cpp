/*
 * Delays the help for a menu entry until the pointer has stayed on it. Opening a watched menu
 * connects its hover signal, a hover stores the entry and starts the shared timer, and the timeout
 * hands the entry to the Tip panel.
 */
#include "panels/ShowMenuActionWhatsThis.h"

#include "panels/TipWindow.h"

#include <QAction>
#include <QMenu>

namespace {

constexpr int RestMilliseconds = 700;

} // namespace

ShowMenuActionWhatsThis::ShowMenuActionWhatsThis(QObject* parent) : QTimer(parent)
{
    connect(this, &QTimer::timeout, this, &ShowMenuActionWhatsThis::timeoutSlot);
}

void ShowMenuActionWhatsThis::watchMenu(QMenu* menu)
{
    if (!menu)
        return;
    connect(menu, &QMenu::aboutToShow, this, &ShowMenuActionWhatsThis::menuShown, Qt::UniqueConnection);
    connect(menu, &QMenu::aboutToHide, this, &ShowMenuActionWhatsThis::menuHidden, Qt::UniqueConnection);
}

void ShowMenuActionWhatsThis::menuShown()
{
    if (const auto* menu = qobject_cast<QMenu*>(sender()))
        connect(menu, &QMenu::hovered, this, &ShowMenuActionWhatsThis::menuHovered, Qt::UniqueConnection);
}

void ShowMenuActionWhatsThis::menuHidden()
{
    if (const auto* menu = qobject_cast<QMenu*>(sender())) {
        disconnect(menu, &QMenu::hovered, this, &ShowMenuActionWhatsThis::menuHovered);
        // Otherwise a tip could still appear for an entry of a menu that has closed.
        stop();
    }
}

void ShowMenuActionWhatsThis::menuHovered(QAction* action)
{
    action_ = action;
    // Starting a running timer begins the 700 ms afresh, so sweeping over several entries shows
    // only the last.
    start(RestMilliseconds);
}

void ShowMenuActionWhatsThis::timeoutSlot()
{
    if (action_)
        TipWindow::showActionTip(action_);
    // The timer is not single-shot and would go on firing.
    stop();
    action_ = nullptr;
}
