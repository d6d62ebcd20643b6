/*
 * Saves and restores the window's layout, switches between the three screen modes, and hides
 * panels and bars for the Tab key. Both ways of starting, from saved settings or from defaults,
 * end in setScreenMode with `restoring` set, and a queued slot then gives the floating panels
 * their default places. setScreenMode first deals with the tool palette, then the window's frame,
 * then the panels, keeping everything hidden meanwhile. The normal geometry and the palette's
 * floating state are recorded on leaving Normal mode or on saving in it, so that full-screen
 * values never replace them.
 */
#include "window/OvMainWindow.h"

#include "panels/RegionalProperties.h"
#include "panels/TipWindow.h"
#include "panels/colour/ColourWorkspace.h"
#include "support/Geometry.h"
#include "support/SettingsKeys.h"
#include "view/ImageView.h"
#include "widgets/FakeDock.h"
#include "widgets/ToolPalette.h"

#include <QActionGroup>
#include <QGuiApplication>
#include <QMenuBar>
#include <QScreen>
#include <QSettings>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>

namespace {

// Written under its own key and also into Qt's saved state. Any other stored number, or none,
// makes the next start use the default layout, so raise it when the stored form changes.
constexpr int PersistVersion = 2;
// With the keys under "UI/", the layout, which runs that share the settings write whole.
constexpr const char* PersistVersionKey = SettingsKeys::layoutVersion;
constexpr char GeometryKey[] = "UI/Geometry";
constexpr char ChildStateKey[] = "UI/ChildState";
constexpr char ScreenModeKey[] = "UI/ScreenMode";
constexpr char MaximizedKey[] = "UI/Maximized";
constexpr char NormalGeometryKey[] = "UI/NormalGeometry";

// Must equal the number of ScreenMode values: it bounds the stored mode and makes the toggle wrap
// round.
constexpr int ScreenModeCount = 3;
// The share left free on each side: an area of 1920 by 1080 gives margins of 192 and 108, and so a
// window of 1536 by 864.
constexpr double DefaultInset = 0.1;
constexpr QPoint PaletteOffset(8, 12);
constexpr int PanelGap = 8;
/// Room for the title bar that the window manager puts above a floating panel.
constexpr int PanelTitleHeight = 28;

// The object name is the key, so panels need distinct names that stay the same between runs.
QString stateKeyOf(const QWidget* panel)
{
    return "UI/SubWindows/" + panel->objectName();
}

QSize preferredSize(const QWidget* panel)
{
    return panel->sizeHint().expandedTo(panel->minimumSize());
}

/// Moves `rect` the least that puts it inside `area`; its top left corner, if it cannot be all of it.
QPoint positionInside(const QRect& rect, const QRect& area)
{
    // QRect::right() is left + width - 1, hence the + 1. In an area from 0 to 999, a rect 200 wide
    // at 900 moves to 800. One 1200 wide would get -200, and the outer max brings it back to 0.
    return {std::max(area.left(), std::min(rect.left(), area.right() + 1 - rect.width())),
            std::max(area.top(), std::min(rect.top(), area.bottom() + 1 - rect.height() - PanelTitleHeight))};
}

} // namespace

void OvMainWindow::restoreWindowState()
{
    if (QSettings().value(PersistVersionKey).toInt() == PersistVersion)
        restoreSavedLayout();
    else
        setDefaultLayout();
    // Waits for the event loop, because the slot measures where the options bar is on the screen,
    // which is settled only after the window has been laid out.
    QTimer::singleShot(0, this, &OvMainWindow::setDefaultSubWindowStateSlot);
}

void OvMainWindow::restoreSavedLayout()
{
    const QSettings settings;
    restoreGeometry(settings.value(GeometryKey).toByteArray());
    restoreState(settings.value(ChildStateKey).toByteArray(), PersistVersion);
    maximized_ = settings.value(MaximizedKey, true).toBool();
    normalGeometry_ = settings.value(NormalGeometryKey).toRect();
    for (WkSubWindow* panel : panels_)
        panel->restoreState(settings.value(stateKeyOf(panel)).toByteArray());
    toolPalette_->restoreState(settings.value(stateKeyOf(toolPalette_)).toByteArray());

    // Keeps a damaged setting within the list of mode actions: 7 becomes 2, -1 becomes 0, and a
    // missing value is 0.
    const int mode = std::clamp(settings.value(ScreenModeKey).toInt(), 0, ScreenModeCount - 1);
    // Comes after the panels and the palette have their states back, since it docks or floats
    // them. `restoring` makes it do the work even when the mode equals the initial Normal.
    setScreenMode(static_cast<ScreenMode>(mode), true);
    if (toolPalette_->wasFloating() && toolPalette_->isShown())
        toolPalette_->show();
}

void OvMainWindow::setDefaultLayout()
{
    const QRect area = screen()->availableGeometry();
    const int dx = roundHalfUp(DefaultInset * area.width());
    const int dy = roundHalfUp(DefaultInset * area.height());
    normalGeometry_ = area.adjusted(dx, dy, -dx, -dy);
    maximized_ = true;
    for (WkSubWindow* panel : panels_) {
        if (panel->fakeDock()) {
            panel->setFloating(false, true);
            panel->setUserVisible(true);
        }
    }
    setScreenMode(ScreenMode::Normal, true);
}

/// The docking panels would float in a column at the right edge; the other two keep to the right too.
void OvMainWindow::setDefaultSubWindowStateSlot()
{
    const QRect area = screen()->availableGeometry();
    const int top =
        optionsToolBar_->mapToGlobal(optionsToolBar_->rect().bottomLeft()).y() + PaletteOffset.y();

    // The docking panels share one width, that of the widest minimum, so that they form an even
    // column.
    int columnWidth = 0;
    for (const WkSubWindow* panel : panels_) {
        if (panel->fakeDock())
            columnWidth = std::max(columnWidth, panel->minimumSizeHint().width());
    }
    const int columnLeft = area.right() - PanelGap - columnWidth;
    int y = top;
    for (WkSubWindow* panel : panels_) {
        if (!panel->fakeDock())
            continue;
        const QSize size(columnWidth, panel->minimumSizeHint().expandedTo(panel->minimumSize()).height());
        panel->setDefaultGeometry(positionInside({{columnLeft, y}, size}, area), size);
        // A panel at 100 with a height of 200 puts the next one at 328, leaving 28 for its title
        // bar.
        y += size.height() + PanelTitleHeight;
    }

    // Stacked from the bottom, where they hide the least of the image and of the Tip panel.
    const QRect belowTitle = area.adjusted(0, 2 * PanelTitleHeight, 0, 0); // the window's and their own
    int bottom = area.bottom() - statusBar()->height();
    // The first in the list gets the lowest place. With the bottom at 1000, a panel 200 high
    // starts at 772, and the next one ends above that.
    for (WkSubWindow* panel : QList<WkSubWindow*>{colourWorkspace_, patchProperties_}) {
        const QSize size = preferredSize(panel);
        const QPoint corner(area.right() - PanelGap - size.width(),
                            bottom - PanelTitleHeight - size.height());
        if (!panel->hasSavedGeometry())
            panel->setDefaultGeometry(positionInside({corner, size}, belowTitle), size);
        // Moves up even when the panel kept its saved place, so the other's default does not
        // depend on it.
        bottom = corner.y();
    }

    if (!toolPalette_->hasStoredPosition()) {
        toolPalette_->setStoredPosition({area.left() + PaletteOffset.x(), top});
        if (toolPalette_->isFloating())
            toolPalette_->restorePosition();
    }
}

void OvMainWindow::saveWindowState()
{
    // Brings back what Tab has hidden, as it would otherwise be saved as hidden. This changes the
    // live window too.
    setHiding(Hiding::Nothing);
    if (screenMode_ == ScreenMode::Normal) {
        rememberNormalGeometry();
        toolPalette_->setWasFloating(toolPalette_->isFloating());
    }

    QSettings settings;
    settings.setValue(PersistVersionKey, PersistVersion);
    settings.setValue(GeometryKey, saveGeometry());
    settings.setValue(ChildStateKey, saveState(PersistVersion));
    settings.setValue(ScreenModeKey, static_cast<int>(screenMode_));
    settings.setValue(MaximizedKey, maximized_);
    settings.setValue(NormalGeometryKey, normalGeometry_);
    settings.setValue(stateKeyOf(toolPalette_), toolPalette_->saveState());
    for (WkSubWindow* panel : panels_)
        settings.setValue(stateKeyOf(panel), panel->saveState());
}

// While the window is maximized, geometry() is the maximized size, so the last normal rectangle is
// kept instead.
void OvMainWindow::rememberNormalGeometry()
{
    maximized_ = isMaximized();
    if (!maximized_)
        normalGeometry_ = geometry();
}

void OvMainWindow::toggleScreenModeSlot()
{
    setScreenMode(static_cast<ScreenMode>((static_cast<int>(screenMode_) + 1) % ScreenModeCount));
}

void OvMainWindow::setScreenMode(ScreenMode mode, bool restoring)
{
    // The group's actions must be in the order of the ScreenMode values.
    QAction* entry = screenModes_->actions().at(static_cast<int>(mode));
    // Done before the early return, so that the menu marks the right entry even if the mode stays
    // the same.
    entry->setChecked(true);
    if (!restoring && mode == screenMode_)
        return;
    if (!restoring && screenMode_ == ScreenMode::Normal)
        rememberNormalGeometry();

    const bool fullScreen = mode != ScreenMode::Normal;
    // Has to run before screenMode_ changes, because it checks which mode is being left.
    applyScreenModeToDocks(fullScreen, restoring);
    screenMode_ = mode;
    // A change of frame makes a new window, and what floated above the old one would be left behind it.
    const Hiding hiding = hiding_;
    setHiding(Hiding::PanelsAndBars);
    applyScreenModeToFrame();
    for (WkSubWindow* panel : panels_) {
        panel->setFloating(fullScreen, restoring);
        panel->setUserVisible(panel->isUserVisible()); // docking in place shows nothing by itself
    }
    setHiding(hiding);

    dockArea_->childVisibilityChanged();
    if (mode == ScreenMode::Full)
        TipWindow::showActionTip(entry); // with the menu gone, it tells the way back
    activateWindow();
}

void OvMainWindow::applyScreenModeToDocks(bool fullScreen, bool restoring)
{
    const bool floats = toolPalette_->isFloating();
    if (fullScreen) {
        // Recorded only on leaving Normal mode. Between the two full modes the palette always
        // floats, and recording that would lose the user's choice.
        if (screenMode_ == ScreenMode::Normal && !restoring)
            toolPalette_->setWasFloating(floats);
        toolPalette_->setAllowedAreas(Qt::NoDockWidgetArea);
        if (!floats || restoring) {
            toolPalette_->setFloating(true);
            toolPalette_->restorePosition();
        }
    } else {
        // The place must be stored while the palette still floats; docking it would lose it.
        if (floats && !restoring)
            toolPalette_->storePosition();
        toolPalette_->setAllowedAreas(Qt::LeftDockWidgetArea);
        toolPalette_->setFloating(toolPalette_->wasFloating());
    }
}

void OvMainWindow::applyScreenModeToFrame()
{
    menuBar()->setVisible(screenMode_ != ScreenMode::Full);
    const bool frameless = screenMode_ == ScreenMode::FullWithMenu;
    // Qt hides a window whose flags change. The flag is therefore touched only when it differs,
    // and each case below ends by showing the window.
    if (windowFlags().testFlag(Qt::FramelessWindowHint) != frameless)
        setWindowFlag(Qt::FramelessWindowHint, frameless);

    switch (screenMode_) {
    case ScreenMode::Normal:
        setWindowState(Qt::WindowNoState);
        // Skips a rectangle that was never stored, or whose centre lies on no present screen, as
        // after a monitor has been unplugged.
        if (QGuiApplication::screenAt(normalGeometry_.center()) && normalGeometry_.isValid())
            setGeometry(normalGeometry_);
        maximized_ ? showMaximized() : showNormal();
        break;
    case ScreenMode::FullWithMenu: // Not every window manager maximizes a window that has no frame.
        setWindowState(Qt::WindowNoState);
        setGeometry(screen()->availableGeometry());
        showNormal();
        break;
    case ScreenMode::Full:
        showFullScreen();
        break;
    }
}

void OvMainWindow::tabPressed(bool backwards)
{
    // Either key brings everything back, whichever of the two did the hiding.
    if (hiding_ != Hiding::Nothing)
        setHiding(Hiding::Nothing);
    else
        setHiding(backwards ? Hiding::Panels : Hiding::PanelsAndBars);
    activateWindow();
}

void OvMainWindow::setHiding(Hiding hiding)
{
    if (hiding == hiding_)
        return;
    hiding_ = hiding;
    for (WkSubWindow* panel : panels_)
        panel->setHiddenByTab(hiding != Hiding::Nothing);

    const bool hideBars = hiding == Hiding::PanelsAndBars;
    toolPalette_->setSuppressed(hideBars);
    if (hideBars) {
        // isVisibleTo() ignores whether the window itself is shown. A bar that was already hidden
        // is not recorded, and so does not appear when the hiding ends.
        optionsToolBarHiddenByTab_ = optionsToolBar_->isVisibleTo(this);
        optionsToolBar_->hide();
    } else if (std::exchange(optionsToolBarHiddenByTab_, false)) {
        optionsToolBar_->show();
    }
}
