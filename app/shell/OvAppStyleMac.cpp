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
