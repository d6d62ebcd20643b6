/*
 * Builds the main window's menu bar and keeps its recent lists, resolution entries and screen
 * modes in step with what lies behind them. createMenus fills the menus from actions_, and
 * addSection drops the null ones. The resolution menu reads viewOptions_ and the View menu reads
 * imageView_, so both must exist before createMenus runs. The Brush, Patch and Window menus start
 * empty; the tool catalogue and the panels are handed them later.
 */
#include "window/OvMainWindow.h"

#include "files/FileHandler.h"
#include "panels/ViewOptions.h"
#include "support/HelpLinks.h"
#include "view/ImageView.h"

#include <QActionGroup>
#include <QComboBox>
#include <QMenu>
#include <QMenuBar>

namespace {

/// Adds those of the actions that exist, after a separator unless they are the first or none exists.
void addSection(QMenu* menu, QList<QAction*> actions)
{
    // With {null, redo, null} only redo is added. With three nulls the list ends up empty, and the
    // menu gets neither an entry nor a separator.
    actions.removeAll(nullptr);
    if (!actions.isEmpty() && !menu->isEmpty())
        menu->addSeparator();
    menu->addActions(actions);
}

/// A submenu that follows one of the file handler's recent lists: at each change made here, and as it or the
/// menu that holds it opens, since another window changes the same list.
QAction* recentMenu(QMenu* parent, const QString& title, FileHandler* files, QStringList (*list)(),
                    void (FileHandler::*changed)(const QStringList&),
                    void (FileHandler::*open)(const QString&))
{
    auto* menu = new QMenu(title, parent);
    const auto fill = [menu, files, open](const QStringList& paths) {
        menu->clear();
        // Disabling the submenu also greys its entry in the parent, and a greyed submenu can't
        // open to refill itself. The parent's aboutToShow therefore refills it too, which enables
        // the entry again once another window has added to the list.
        menu->setEnabled(!paths.isEmpty());
        // Qt reads a single & in an action's text as a shortcut mark, so "R&D.png" needs the text
        // "R&&D.png". The lambda keeps the unchanged path.
        for (const QString& path : paths) {
            // Queued: opening the file refills this very menu.
            QObject::connect(
                menu->addAction(QString(path).replace("&", "&&")), &QAction::triggered, files,
                [files, open, path] { (files->*open)(path); }, Qt::QueuedConnection);
        }
    };
    const auto refill = [fill, list] { fill(list()); };
    QObject::connect(files, changed, menu, fill);
    QObject::connect(parent, &QMenu::aboutToShow, menu, refill);
    QObject::connect(menu, &QMenu::aboutToShow, menu, refill);
    refill();
    return menu->menuAction();
}

// The group owns the action and the menu only shows it. The help text is copied from the menu
// once, so setHelp has to come before the first addChoice.
QAction* addChoice(QMenu* menu, QActionGroup* group, const QString& text)
{
    QAction* choice = group->addAction(text);
    choice->setCheckable(true);
    choice->setWhatsThis(menu->whatsThis());
    menu->addAction(choice);
    return choice;
}

void setHelp(QMenu* menu, const QString& help)
{
    menu->setWhatsThis(help);
    menu->menuAction()->setWhatsThis(help);
}

} // namespace

void OvMainWindow::createMenus()
{
    createFileMenu();
    QMenu* edit = menuBar()->addMenu(tr("&Edit"));
    addSection(edit, {actions_.undo, actions_.redo, actions_.cancel});
    addSection(edit, {actions_.settings});
    createImageMenu();
    brushMenu_ = menuBar()->addMenu(tr("&Brush"));
    patchMenu_ = menuBar()->addMenu(tr("&Patch"));
    createViewMenu();
    windowMenu_ = menuBar()->addMenu(tr("&Window"));
    createHelpMenu();
}

void OvMainWindow::createFileMenu()
{
    QMenu* menu = menuBar()->addMenu(tr("&File"));
    const WindowActions& a = actions_;
    FileHandler* files = fileHandler_.get();
    // Without an open action there is no recent files menu either, and addSection drops the null.
    // Recent projects don't depend on it.
    QAction* recentFiles =
        a.open ? recentMenu(menu, tr("Recent &Files"), files, &FileHandler::recentFiles,
                            &FileHandler::recentFilesChanged, &FileHandler::openRecentFileSlot)
               : nullptr;
    QAction* recentProjects =
        recentMenu(menu, tr("Recent Pro&jects"), files, &FileHandler::recentProjects,
                   &FileHandler::recentProjectsChanged, &FileHandler::openRecentProjectSlot);

    addSection(menu, {a.open, a.close, a.save, a.saveAs, a.saveAndApply, a.revertMask, a.revertAll});
    addSection(menu, {a.loadProject, a.saveProject, a.saveProjectAs, a.revertProject});
    addSection(menu, {recentFiles, recentProjects});
    addSection(menu, {a.exit});
    // Nothing announces that a project has got a path.
    connect(menu, &QMenu::aboutToShow, this, &OvMainWindow::updateActionEnablednessSlot);
}

void OvMainWindow::createImageMenu()
{
    imageMenu_ = menuBar()->addMenu(tr("&Image"));
    const WindowActions& a = actions_;
    addSection(imageMenu_, {a.cleanAll, a.cleanKeep, a.cleanDelete, a.cleanBlend, a.cleanLast});
    addSection(imageMenu_, {a.autoFill, a.autoFillKeep, a.autoFillDelete});
    addSection(imageMenu_, {a.createCutout});
    addSection(imageMenu_, {createResolutionMenu()->menuAction()});
}

void OvMainWindow::createViewMenu()
{
    viewMenu_ = menuBar()->addMenu(tr("&View"));
    const WindowActions& a = actions_;
    addSection(viewMenu_,
               {imageView_->sourceAction(), imageView_->workspaceAction(), imageView_->cutoutAction()});
    tabSeparator_ = viewMenu_->addSeparator();
    viewMenu_->addAction(a.showEdges);
    addSection(viewMenu_, {createScreenModeMenu()->menuAction()});
    addSection(viewMenu_, {a.zoomIn, a.zoomOut, a.actualPixels, a.fitOnScreen});
    // Qt leaves out a separator at the end of a menu, so this one shows only once something is
    // added after it.
    viewMenu_->addSeparator();
}

void OvMainWindow::createHelpMenu()
{
    QMenu* menu = menuBar()->addMenu(tr("&Help"));
    const WindowActions& a = actions_;
    addSection(menu, {a.help, a.tutorials, a.homePage, a.news});
    addSection(menu, {a.updates});
    // Bypasses addSection to share a section with updates, or with the help entries above when
    // updates is null.
    menu->addAction(a.enablePlugins);
    addSection(menu, {a.about});
}

QMenu* OvMainWindow::createResolutionMenu()
{
    QComboBox* box = viewOptions_->resolutionBox();
    auto* menu = new QMenu(tr("Workspace Resolution"), this);
    menu->setToolTip(box->toolTip());
    setHelp(menu, box->whatsThis());

    resolutions_ = new QActionGroup(menu);
    // One entry per box item in the same order, so an index in the group is also an index in the
    // box. Both sync slots rely on that, and the box must keep its items once the menu is built.
    for (int index = 0; index < box->count(); ++index)
        addChoice(menu, resolutions_, box->itemText(index))->setToolTip(box->toolTip());
    // setChecked in syncResolutionMenuSlot doesn't emit triggered, so the two connections can't
    // chase each other.
    connect(resolutions_, &QActionGroup::triggered, this, &OvMainWindow::syncResolutionComboSlot);
    connect(box, &QComboBox::currentIndexChanged, this, &OvMainWindow::syncResolutionMenuSlot);
    syncResolutionMenuSlot();
    return menu;
}

/// Asks the box, not its signal: a refused change has set the box back by now.
void OvMainWindow::syncResolutionMenuSlot()
{
    // The group is exclusive, so checking one entry unchecks the one before. The box needs a
    // current item, as at() can't take the -1 of an empty selection.
    resolutions_->actions().at(viewOptions_->resolutionBox()->currentIndex())->setChecked(true);
}

void OvMainWindow::syncResolutionComboSlot(QAction* choice)
{
    viewOptions_->resolutionBox()->setCurrentIndex(int(resolutions_->actions().indexOf(choice)));
}

QMenu* OvMainWindow::createScreenModeMenu()
{
    auto* menu = new QMenu(tr("Screen Mode"), this);
    setHelp(menu,
            tr("<p><b>Screen Mode</b> (F)</p><p>There are three screen modes:</p><ul>"
               "<li><b>Standard</b>: title bar and menu in a resizable window. This is the default.</li>"
               "<li><b>Full Screen with Menu</b>: no title bar; menu and task bar are visible.</li>"
               "<li><b>Full Screen</b>: title bar, menu and task bar are hidden.</li></ul>"
               "<p>Switch with the <b>F</b> key, with the buttons at the bottom of the tool palette, or "
               "with <b>Screen Mode</b> in the <b>View</b> menu.</p>") +
                learnMoreParagraph(HelpPage::Workspace));

    screenModes_ = new QActionGroup(menu);
    const auto addMode = [&](const QString& text, const QString& icon, void (OvMainWindow::*slot)()) {
        QAction* choice = addChoice(menu, screenModes_, text);
        // The icon is for the tool palette's buttons, which show these same actions; the menu
        // stays text only.
        choice->setIcon(QIcon(icon));
        choice->setIconVisibleInMenu(false);
        connect(choice, &QAction::triggered, this, slot);
    };
    addMode(tr("Standard Screen Mode"), ":/images/screen_normal.png", &OvMainWindow::setScreenModeNormalSlot);
    addMode(tr("Full Screen with Menu Mode"), ":/images/screen_full_menu.png",
            &OvMainWindow::setScreenModeFullWithMenuSlot);
    addMode(tr("Full Screen Mode"), ":/images/screen_full.png", &OvMainWindow::setScreenModeFullSlot);
    return menu;
}

void OvMainWindow::addTabAction(QAction* action)
{
    // Goes directly before the separator, so tab entries appear in the order of the calls.
    viewMenu_->insertAction(tabSeparator_, action);
}

/// A menu's shortcuts die with a hidden menu bar unless the window holds the actions too.
void OvMainWindow::adoptMenuShortcuts()
{
    // Takes the actions present at the moment of the call, without those inside submenus, so it
    // has to run after the menus are filled. Each entry of the menu bar must hold a menu.
    for (const QAction* title : menuBar()->actions())
        addActions(title->menu()->actions());
}
