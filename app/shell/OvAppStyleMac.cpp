/*
 * Adjusts Fusion in a few places and leaves everything else to it. The constructor fetches the
 * message box icons from the base class and draws them once; standardIcon then answers from that
 * store, whatever option or widget it is given. Menus are handed to the watcher as they are
 * polished, and styleHint changes only how buttons take the focus.
 */
#include "shell/OvAppStyleMac.h"

#include "panels/ShowMenuActionWhatsThis.h"

#include <QApplication>
#include <QMenu>

#include <iterator>

namespace {

// An entry's place here is its place in messageBoxIcons_: SP_MessageBoxCritical, at 2, is answered
// with messageBoxIcons_[2].
constexpr QStyle::StandardPixmap MessageBoxIcons[] = {
    QStyle::SP_MessageBoxInformation, QStyle::SP_MessageBoxWarning, QStyle::SP_MessageBoxCritical,
    QStyle::SP_MessageBoxQuestion};

} // namespace

OvAppStyleMac::OvAppStyleMac() : QProxyStyle("Fusion"), menuTips_(new ShowMenuActionWhatsThis(this))
{
    static_assert(std::size(MessageBoxIcons) == std::tuple_size_v<decltype(messageBoxIcons_)>);
    const int size = QProxyStyle::pixelMetric(PM_MessageBoxIconSize);
    for (std::size_t i = 0; i < messageBoxIcons_.size(); ++i) {
        // The base class is asked by name, as this class's own standardIcon would answer with the
        // entry still empty.
        messageBoxIcons_[i] = QProxyStyle::standardIcon(MessageBoxIcons[i]);
        // Drawn as a box draws it, so that the box finds it drawn.
        messageBoxIcons_[i].pixmap(QSize(size, size), qApp->devicePixelRatio());
    }
}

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

QIcon OvAppStyleMac::standardIcon(StandardPixmap icon, const QStyleOption* option,
                                  const QWidget* widget) const
{
    for (std::size_t i = 0; i < messageBoxIcons_.size(); ++i)
        if (icon == MessageBoxIcons[i])
            return messageBoxIcons_[i];
    return QProxyStyle::standardIcon(icon, option, widget);
}
