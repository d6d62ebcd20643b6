/*
 * Catches Tab presses on a widget and hands them to the host that is current at that moment.
 */
#include "view/TabFilter.h"

#include "view/ViewHost.h"

#include <QKeyEvent>
#include <QWidget>

void TabFilter::installOn(QWidget* widget)
{
    auto* filter = new TabFilter(widget);
    connect(filter, &TabFilter::tabPressed,
            [](bool backwards) { ViewHost::current().tabPressed(backwards); });
    widget->installEventFilter(filter);
}

bool TabFilter::eventFilter(QObject*, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key != Qt::Key_Tab && key != Qt::Key_Backtab)
        return false;
    emit tabPressed(key == Qt::Key_Backtab);
    // Reported as handled, the press does not reach the widget, which would move the focus.
    return true;
}
