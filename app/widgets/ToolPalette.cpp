/*
 * Builds a dock panel whose grid is filled from a cursor, column_ and row_, which addWidget moves;
 * the other add methods prepare a widget and end there. Visibility keeps two things apart: shown_
 * is the user's wish, changed by show and close events and by restoreState, while setSuppressed
 * hides the panel without touching it. The floating position is held in storedPosition_ and goes
 * into the saved state with the two flags.
 */
#include "widgets/ToolPalette.h"

#include "support/HelpLinks.h"
#include "widgets/ToolPaletteButton.h"

#include <QAction>
#include <QBoxLayout>
#include <QDataStream>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QIODevice>
#include <QMainWindow>
#include <QUrl>

namespace {

// Fixes the encoding, so that a state written under one Qt release can be read under another.
constexpr int StateStreamVersion = QDataStream::Qt_4_0;
constexpr int SmallestState = 4;

void makeFlat(QToolButton& button, QSize iconSize)
{
    button.setAutoRaise(true);
    // A click on a tool leaves the keyboard focus where it was.
    button.setFocusPolicy(Qt::NoFocus);
    button.setIconSize(iconSize);
}

} // namespace

ToolPalette::ToolPalette(int columns, QMainWindow* window, QWidget* shortcutOwner, const QString& shortcut)
    : QDockWidget(window), columns_(columns), cellSize_(window ? window->iconSize() : QSize()),
      outerLayout_(new QVBoxLayout), grid_(new QGridLayout)
{
    // QMainWindow finds a dock widget in its own saved state by this name, so a new name would
    // lose the saved place.
    setObjectName("DockWidget: Tools");
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    setAllowedAreas(Qt::LeftDockWidgetArea);
    if (window)
        window->addDockWidget(Qt::LeftDockWidgetArea, this);
    else
        setFloating(true);

    toggleViewAction()->setText(tr("Tools"));
    if (shortcutOwner) {
        toggleViewAction()->setShortcut(shortcut);
        // A shortcut works through the widgets that hold its action, so the key still answers
        // while the palette is hidden.
        shortcutOwner->addAction(toggleViewAction());
    }

    grid_->setContentsMargins({});
    outerLayout_->setContentsMargins({});
    outerLayout_->setSpacing(0);
    outerLayout_->addLayout(grid_);
    // Takes the spare height, which keeps the grid at the top.
    outerLayout_->addStretch(1);
    auto* frame = new QFrame;
    frame->setLayout(outerLayout_);
    setWidget(frame);
    layout()->setContentsMargins({});
    layout()->setSpacing(0);

    connect(this, &QDockWidget::topLevelChanged, this, &ToolPalette::slotTopLevelChanged);
}

void ToolPalette::addWidget(QWidget* widget, int rowSpan, int columnSpan, Qt::Alignment alignment)
{
    if (!widget || columnSpan < 1)
        return;
    // With 2 columns and the cursor at column 1, a span of 2 would reach 3, so it starts the next
    // row. A span wider than the grid is still placed, from column 0.
    if (column_ + columnSpan > columns_) {
        qWarning("Tool Palette: Misaligned widget add");
        column_ = 0;
        ++row_;
    }
    grid_->addWidget(widget, row_, column_, rowSpan, columnSpan, alignment);
    column_ += columnSpan;
    // The widget that completes a row decides how far the cursor moves down: in row 1, a rowSpan
    // of 2 leads to row 3.
    if (column_ >= columns_) {
        column_ = 0;
        row_ += rowSpan;
    }
}

void ToolPalette::addButton(QToolButton* button, int rowSpan, int columnSpan, Qt::Alignment alignment)
{
    // The icon fills the spanned cells: two columns of 24 pixels make it 48 wide.
    makeFlat(*button, {columnSpan * cellSize_.width(), rowSpan * cellSize_.height()});
    addWidget(button, rowSpan, columnSpan, alignment);
}

void ToolPalette::addSeparator()
{
    auto* line = new QFrame;
    line->setFrameStyle(int(QFrame::HLine) | QFrame::Sunken);
    // Without a window the cell width is -1, so 3 columns would ask for -3; the maximum turns that
    // into 0.
    line->setMinimumWidth(
        std::max(0, columns_ * cellSize_.width())); // a centred line has no width of its own
    addWidget(line, 1, columns_);
}

QToolButton* ToolPalette::addToolButton(QAction* action, int rowSpan, int columnSpan, Qt::Alignment alignment)
{
    if (!action)
        return nullptr;
    auto* button = new ToolPaletteButton(widget());
    button->setDefaultAction(action);
    addButton(button, rowSpan, columnSpan, alignment);
    return button;
}

QToolButton* ToolPalette::addToolButtonWithDoubleClick(QAction* action, QAction* doubleClickAction,
                                                       int rowSpan, int columnSpan)
{
    if (!action || !doubleClickAction)
        return nullptr;
    // The cast holds because addToolButton creates a ToolPaletteButton, and its null return is
    // ruled out by the check above.
    auto* button = static_cast<ToolPaletteButton*>(addToolButton(action, rowSpan, columnSpan));
    button->setDoubleClickAction(doubleClickAction);
    return button;
}

QToolButton* ToolPalette::addActionGroupButton(const QList<QAction*>& actions, int rowSpan, int columnSpan)
{
    if (actions.size() < 2 || actions.contains(nullptr))
        return nullptr;
    QToolButton* button = addToolButton(actions.first(), rowSpan, columnSpan);
    // The first action is already on the button, as setDefaultAction adds it. More than one action
    // also makes the button paint its group mark.
    button->addActions(actions.mid(1));
    connect(button, &QToolButton::triggered, button, &QToolButton::setDefaultAction);
    return button;
}

void ToolPalette::setHeader(const QString& pixmap, const QString& activePixmap, const QString& toolTip,
                            const QString& link)
{
    headerLink_ = link;
    const QSize size = QPixmap(pixmap).size();
    QIcon icon(pixmap);
    // The hover picture is stored as the icon's Active mode, which ToolPaletteButton picks while
    // the mouse is over it.
    icon.addFile(activePixmap, {}, QIcon::Active);

    auto* header = new ToolPaletteButton(widget());
    makeFlat(*header, size);
    header->setIcon(icon);
    header->setMinimumSize(size);
    header->setToolTip(toolTip);
    connect(header, &QToolButton::clicked, this, &ToolPalette::invokeHeaderLink);
    outerLayout_->insertWidget(0, header, 0, Qt::AlignCenter);
}

void ToolPalette::setSuppressed(bool suppressed)
{
    // hide() sends no close event, so shown_ keeps its value and tells the later call whether to
    // show the palette again.
    if (suppressed)
        hide();
    else if (shown_)
        show();
}

void ToolPalette::restorePosition()
{
    if (hasStoredPosition())
        move(storedPosition_);
}

QByteArray ToolPalette::saveState()
{
    // A docked palette's pos() is relative to the main window, so in that case the position stored
    // earlier is written.
    if (isFloating())
        storePosition();
    QByteArray state;
    QDataStream stream(&state, QIODevice::WriteOnly);
    stream.setVersion(StateStreamVersion);
    // restoreState reads in this same order. The record has 10 bytes: 8 for the point and one for
    // each flag.
    stream << storedPosition_ << shown_ << wasFloating_;
    return state;
}

void ToolPalette::restoreState(const QByteArray& state)
{
    if (state.size() < SmallestState)
        return;
    QDataStream stream(state);
    stream.setVersion(StateStreamVersion);
    stream >> storedPosition_ >> shown_ >> wasFloating_;
    // Moved before it is shown, so it appears in place. A stored shown_ of false does not hide a
    // visible palette.
    restorePosition();
    if (shown_)
        show();
}

bool ToolPalette::event(QEvent* event)
{
    // Hide events are left out on purpose: they also come from setSuppressed, which must not
    // change the user's wish.
    if (event->type() == QEvent::Show)
        shown_ = true;
    else if (event->type() == QEvent::Close)
        shown_ = false;
    return QDockWidget::event(event);
}

void ToolPalette::invokeHeaderLink()
{
    if (!headerLink_.isEmpty())
        openAddress(QUrl(headerLink_));
}

void ToolPalette::slotTopLevelChanged(bool floating)
{
    // Floating, the window is held to the size its contents ask for; docked, the main window may
    // stretch it.
    layout()->setSizeConstraint(floating ? QLayout::SetFixedSize : QLayout::SetNoConstraint);
    if (!floating)
        storePosition();
}
