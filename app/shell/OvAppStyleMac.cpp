#include "shell/OvAppStyleMac.h"

#include "panels/ShowMenuActionWhatsThis.h"

#include <QMenu>

OvAppStyleMac::OvAppStyleMac() : QProxyStyle("Fusion"), menuTips_(new ShowMenuActionWhatsThis(this)) {}

void OvAppStyleMac::polish(QWidget* widget)
{
    QProxyStyle::polish(widget);
    if (auto* menu = qobject_cast<QMenu*>(widget))
        menuTips_->watchMenu(menu);
}

int OvAppStyleMac::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                             QStyleHintReturn* returnData) const
{
    // Or the space bar, held to pan, would press again whatever was clicked last.
    if (hint == SH_Button_FocusPolicy)
        return Qt::TabFocus;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}
