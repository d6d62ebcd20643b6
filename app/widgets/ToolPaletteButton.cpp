/*
 * Paints a tool button by hand, as an optional frame, the icon and a mark for several actions, and
 * tells double clicks from single ones. QToolButton calls nextCheckState for each click, and the
 * time since the last ordinary click decides which action runs.
 */
#include "widgets/ToolPaletteButton.h"

#include <QAction>
#include <QApplication>
#include <QStyleOptionToolButton>
#include <QStylePainter>

namespace {

constexpr int GroupMarkInset = 8;

void drawTriangle(QPainter& painter, QPoint origin, const QColor& colour)
{
    constexpr int rows = 4;
    // Each row is two pixels shorter and starts one pixel further right: widths 7, 5, 3 and 1, a
    // triangle pointing down.
    for (int row = 0; row < rows; ++row)
        painter.fillRect(origin.x() - 4 + row, origin.y() - 2 + row, 2 * (rows - row) - 1, 1, colour);
}

} // namespace

ToolPaletteButton::ToolPaletteButton(QWidget* parent) : QToolButton(parent) {}

void ToolPaletteButton::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    if ((isEnabled() && underMouse()) || isChecked()) {
        // Only the frame: a second icon or menu arrow beneath ours would thicken its soft edges.
        QStyleOptionToolButton frame;
        initStyleOption(&frame);
        frame.icon = {};
        frame.text.clear();
        frame.features &= ~QStyleOptionToolButton::HasMenu;
        painter.drawComplexControl(QStyle::CC_ToolButton, frame);
    }
    paintIcon(painter);
    if (actions().size() > 1)
        paintGroupMark(painter);
}

void ToolPaletteButton::paintIcon(QPainter& painter) const
{
    const QIcon::Mode mode = !isEnabled() ? QIcon::Disabled : underMouse() ? QIcon::Active : QIcon::Normal;
    const QSize actual = icon().actualSize(iconSize(), mode);
    // Centres the picture and rounds up: a width of 25 and a picture of 16 give (25 - 16 + 1) / 2
    // = 5, not 4.
    painter.drawPixmap((width() - actual.width() + 1) / 2, (height() - actual.height() + 1) / 2,
                       icon().pixmap(iconSize(), devicePixelRatio(), mode));
}

void ToolPaletteButton::paintGroupMark(QPainter& painter) const
{
    QPoint origin(width() - GroupMarkInset, height() - GroupMarkInset);
    if (isDown()) {
        origin += QPoint(style()->pixelMetric(QStyle::PM_ButtonShiftHorizontal, nullptr, this),
                         style()->pixelMetric(QStyle::PM_ButtonShiftVertical, nullptr, this));
    }
    if (isEnabled()) {
        drawTriangle(painter, origin, palette().color(QPalette::ButtonText));
    } else {
        // The light copy goes first, one pixel down and right, so that the darker one covers it
        // and leaves an etched edge.
        drawTriangle(painter, origin + QPoint(1, 1), palette().color(QPalette::Light));
        drawTriangle(painter, origin, palette().color(QPalette::Mid));
    }
}

void ToolPaletteButton::nextCheckState()
{
    // The first click has already run the default action; a second one in time runs the other
    // action instead. If that action is deleted, the QPointer becomes null and each click is an
    // ordinary one.
    if (doubleClickAction_ && sinceLastClick_.isValid() &&
        sinceLastClick_.elapsed() < QApplication::doubleClickInterval()) {
        // Makes a quick third click count as a first one again.
        sinceLastClick_.invalidate();
        doubleClickAction_->trigger();
        return;
    }
    QToolButton::nextCheckState();
    // Started after the action has run, so a slow action does not use up the interval.
    sinceLastClick_.start();
}
