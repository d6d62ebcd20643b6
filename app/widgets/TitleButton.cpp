/*
 * Paints an icon button from the current style's tool button panel and small icon size. Hover is
 * not stored: the enter and leave handlers ask for a repaint, and paintEvent reads underMouse to
 * choose the panel state and the icon mode.
 */
#include "widgets/TitleButton.h"

#include <QPainter>
#include <QStyleOption>

#include <algorithm>

namespace {

constexpr int iconMargin = 2;

} // namespace

TitleButton::TitleButton(QWidget* parent) : QAbstractButton(parent)
{
    setFocusPolicy(Qt::NoFocus);
}

QSize TitleButton::sizeHint() const
{
    ensurePolished();
    const QSize picture = smallIcon(QIcon::Normal, QIcon::Off).deviceIndependentSize().toSize();
    // Square on the longer side: a picture of 16 by 14 gives 16 + 2 * 2 = 20. Without an icon the
    // margins alone remain, 4.
    const int side = std::max({picture.width(), picture.height(), 0}) + 2 * iconMargin;
    return {side, side};
}

void TitleButton::enterEvent(QEnterEvent* event)
{
    if (isEnabled())
        update();
    QAbstractButton::enterEvent(event);
}

void TitleButton::leaveEvent(QEvent* event)
{
    if (isEnabled())
        update();
    QAbstractButton::leaveEvent(event);
}

void TitleButton::paintEvent(QPaintEvent*)
{
    QStyleOption option;
    option.initFrom(this);
    option.state |= QStyle::State_AutoRaise;
    // Raised gives way to the other two states, so an unchecked button held down under the mouse
    // is Sunken and not Raised.
    option.state.setFlag(QStyle::State_Raised, isEnabled() && underMouse() && !isChecked() && !isDown());
    option.state.setFlag(QStyle::State_On, isChecked());
    option.state.setFlag(QStyle::State_Sunken, isDown());

    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_PanelButtonTool, &option, &painter, this);

    QRect iconArea = rect().adjusted(iconMargin, iconMargin, -iconMargin, -iconMargin);
    if (isDown()) {
        iconArea.translate(style()->pixelMetric(QStyle::PM_ButtonShiftHorizontal, &option, this),
                           style()->pixelMetric(QStyle::PM_ButtonShiftVertical, &option, this));
    }
    const QIcon::Mode mode = !isEnabled() ? QIcon::Disabled : underMouse() ? QIcon::Active : QIcon::Normal;
    style()->drawItemPixmap(&painter, iconArea, Qt::AlignCenter,
                            smallIcon(mode, isDown() ? QIcon::On : QIcon::Off));
}

QPixmap TitleButton::smallIcon(QIcon::Mode mode, QIcon::State state) const
{
    // The side is in logical pixels. At a device pixel ratio of 2, a side of 16 may yield 32 real
    // pixels, which sizeHint converts back.
    const int side = style()->pixelMetric(QStyle::PM_SmallIconSize);
    return icon().pixmap(QSize(side, side), devicePixelRatio(), mode, state);
}
