/*
 * Collects the main window's actions as plain pointers, so that menus, palettes and host services
 * share one set. The struct doesn't delete them. A list with null entries can go through
 * addSection, which drops them; code that dereferences an action needs it to be set.
 */
#pragma once

class QAction;

/// The main window's own actions. One that the launch mode or the distributor rules out stays null.
struct WindowActions {
    QAction* open = nullptr;
    QAction* close = nullptr;
    QAction* save = nullptr;
    QAction* saveAs = nullptr;
    QAction* saveAndApply = nullptr;
    QAction* revertMask = nullptr;
    QAction* revertAll = nullptr;
    QAction* loadProject = nullptr;
    QAction* saveProject = nullptr;
    QAction* saveProjectAs = nullptr;
    QAction* revertProject = nullptr;
    QAction* exit = nullptr;

    QAction* undo = nullptr;
    QAction* redo = nullptr;
    // createStatusBar dereferences this one, so it must be set by then.
    QAction* cancel = nullptr;
    QAction* settings = nullptr;

    QAction* cleanAll = nullptr;
    QAction* cleanKeep = nullptr;
    QAction* cleanDelete = nullptr;
    QAction* cleanBlend = nullptr;
    QAction* cleanLast = nullptr;
    QAction* autoFill = nullptr;
    QAction* autoFillKeep = nullptr;
    QAction* autoFillDelete = nullptr;
    QAction* createCutout = nullptr;

    // Must be set before createStatusBar too, which connects it to the view options.
    QAction* showEdges = nullptr;
    QAction* zoomIn = nullptr;
    QAction* zoomOut = nullptr;
    QAction* actualPixels = nullptr;
    QAction* fitOnScreen = nullptr;

    QAction* help = nullptr;
    QAction* tutorials = nullptr;
    QAction* homePage = nullptr;
    QAction* news = nullptr;
    QAction* updates = nullptr;
    QAction* enablePlugins = nullptr;
    QAction* about = nullptr;
};
