#pragma once

#include "support/ViewTab.h"
#include "window/WindowActions.h"

#include <QMainWindow>
#include <QPointer>

#include <memory>
#include <optional>

class BackgroundPicker;
class ColourWorkspace;
class EngineStatus;
class FakeDock;
class FileHandler;
class ImageEdgeFinder;
class ImageView;
class NamedImage;
class NavigatorWindow;
class PelluxThread;
class QActionGroup;
class QDialog;
class RegionalProperties;
class SavedCutoutState;
class ToolBarPalette;
class ToolCatalogue;
class ToolPalette;
class ViewOptions;
class WkSubWindow;
class WkTool;
Q_MOC_INCLUDE("files/SavedCutoutState.h")

/// The application's one window. It assembles the image view, panels, tools and menus, wires them to the
/// document, and answers their calls upward. It deletes itself when it is closed.
class OvMainWindow : public QMainWindow {
    Q_OBJECT

public:
    /// Stored in the settings.
    enum class ScreenMode { Normal = 0, FullWithMenu = 1, Full = 2 };

    /// Builds and shows the window, and opens the first image.
    OvMainWindow();
    ~OvMainWindow() override;

    /// Null while there is none.
    static OvMainWindow* instance();

    ImageView* imageView() const { return imageView_; }
    ColourWorkspace* colourWorkspace() const { return colourWorkspace_; }
    FileHandler* fileHandler() const { return fileHandler_.get(); }
    const WindowActions& windowActions() const { return actions_; }

    /// What shows through the cut-out.
    QBrush backgroundBrush() const;

    /// True when nothing would be lost, or the user, asked under this title, gives it up. Also decides
    /// what a host would be told if the program ended now.
    bool okToLoseWork(const QString& title = tr("Unsaved changes"));

    void bringToFront();
    void ensureViewTab(ViewTabs allowed, ViewTab wanted);
    void showWorkspaceTab() { ensureViewTab(ViewTab::Workspace, ViewTab::Workspace); }
    void showCutoutTab() { ensureViewTab(ViewTab::Cutout, ViewTab::Cutout); }

    /// Adds a tool bar on the left whose tools follow the view tab. The standard window has the tool
    /// palette instead.
    ToolBarPalette* createToolBarPalette();
    /// What `editCutoutItem` was last given.
    SavedCutoutState* editedCutoutItem() const { return editedCutoutItem_; }

public slots:
    /// Reopens a document that was put aside. The state stays the caller's.
    void editCutoutItem(SavedCutoutState* state);
    /// Renders the cut-out and hands it to the host. Closes only when both have worked, and otherwise
    /// stays with the document as it was.
    void saveAndApplySlot();
    void receivedImageSlot(const NamedImage& image);
    /// The engine has stopped for the rest of the run, for lack of memory or for a fault. Both texts are rich
    /// text.
    void engineStoppedSlot(const QString& operation, const QString& error);
    /// Both texts are rich text.
    void reportMemoryShortage(const QString& operation, const QString& error);
    void linkPluginSlot();

    /// Tab hides or shows panels and bars; Shift+Tab (`backwards`) only the panels.
    void tabPressed(bool backwards);
    void setScreenModeNormalSlot() { setScreenMode(ScreenMode::Normal); }
    void setScreenModeFullWithMenuSlot() { setScreenMode(ScreenMode::FullWithMenu); }
    void setScreenModeFullSlot() { setScreenMode(ScreenMode::Full); }
    void toggleScreenModeSlot();

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    class Services;
    enum class Hiding { Nothing, PanelsAndBars, Panels };

    // Assembly and documents (OvMainWindow.cpp)
    void createCentralWidget();
    void createEngineThread();
    void connectDocument();
    void openFirstImage();
    /// Whether the document holds nothing that its closing would lose, nor anything to hand back.
    bool isUnedited() const;
    bool renderForHost();
    bool handOverToHost();
    void imageChangedSlot();
    void setWindowTitleSlot();
    void submissionRejectedOnDeadLibSlot();
    /// Plain text.
    void reportFailure(const QString& message);
    QString saveYourWorkAdvice() const;
    void escapeKeyPressedSlot();
    void focusChangedSlot(QWidget* old, QWidget* now);
    void takeHandToolForSpaceBar();
    void giveBackToolAfterSpaceBar();
    /// Waits for the engine on behalf of a door that goes on once it is idle: a save, an opening, Save and
    /// Apply. A close that comes meanwhile waits for the wait, and for whatever the door does after it.
    bool waitForEngineToWrite(const QString& purpose);
    /// A Quit or a Close that came during a write goes on once the write and whatever it reports are over.
    void writeEnded();
    void closeWhenFree();

    // OvMainWindowActions.cpp
    void createActions();
    void createFileActions();
    void createEditActions();
    void createImageActions();
    void createViewActions();
    void createHelpActions();
    void updateActionEnablednessSlot();
    void revertMaskSlot();
    void revertAllSlot();

    // OvMainWindowMenus.cpp
    void createMenus();
    void createFileMenu();
    void createImageMenu();
    void createViewMenu();
    void createHelpMenu();
    QMenu* createResolutionMenu();
    void syncResolutionMenuSlot();
    void syncResolutionComboSlot(QAction* choice);
    QMenu* createScreenModeMenu();
    void addTabAction(QAction* action);
    void adoptMenuShortcuts();

    // OvMainWindowPanels.cpp
    void createStatusBar();
    void createDockWindows();
    void createOptionsToolBar();
    void connectNavigator();
    void createTools();
    void connectTools();
    void createToolPalette();
    BackgroundPicker* createBackgroundPicker();
    QWidget* createScreenModeButtons();
    void followViewTab();
    void showWelcomeTip();
    void updateShowEdgesSlot();
    void regionCreatedSlot();

    // OvMainWindowLayout.cpp
    void restoreWindowState();
    void restoreSavedLayout();
    void setDefaultLayout();
    void setDefaultSubWindowStateSlot();
    void saveWindowState();
    void setScreenMode(ScreenMode mode, bool restoring = false);
    void applyScreenModeToDocks(bool fullScreen, bool restoring);
    void applyScreenModeToFrame();
    void rememberNormalGeometry();
    void setHiding(Hiding hiding);

    std::unique_ptr<Services> services_;
    std::unique_ptr<PelluxThread> engineThread_;
    std::unique_ptr<FileHandler> fileHandler_;
    std::unique_ptr<ToolCatalogue> tools_;
    WindowActions actions_;

    QMenu* imageMenu_ = nullptr;
    QMenu* brushMenu_ = nullptr;
    QMenu* patchMenu_ = nullptr;
    QMenu* viewMenu_ = nullptr;
    QMenu* windowMenu_ = nullptr;
    QAction* tabSeparator_ = nullptr;
    QActionGroup* resolutions_ = nullptr;
    QActionGroup* screenModes_ = nullptr;

    ImageView* imageView_ = nullptr;
    FakeDock* dockArea_ = nullptr;
    QList<WkSubWindow*> panels_;
    NavigatorWindow* navigatorWindow_ = nullptr;
    ImageEdgeFinder* edgeFinder_ = nullptr;
    ColourWorkspace* colourWorkspace_ = nullptr;
    RegionalProperties* patchProperties_ = nullptr;
    ViewOptions* viewOptions_ = nullptr;
    EngineStatus* engineStatus_ = nullptr;
    QToolBar* optionsToolBar_ = nullptr;
    ToolPalette* toolPalette_ = nullptr;
    QPointer<BackgroundPicker> backgroundPicker_; ///< The one that was used last.
    QPointer<QDialog> linkPluginDialog_;

    SavedCutoutState* editedCutoutItem_ = nullptr;
    bool confirmUnsaved_ = true;
    bool closing_ = false;
    bool closeAfterWrite_ = false;
    /// The depth of event loops at which the last write began: the door that wrote runs there.
    int writeLoopLevel_ = 0;
    /// That of the door whose wait for the engine runs, where one does.
    std::optional<int> waitLoopLevel_;
    /// That of the write that a close waits for, which goes on only once the window's thread is back there.
    int closeLoopLevel_ = 0;
    QPointer<WkTool> toolBeforeSpaceBar_;

    ScreenMode screenMode_ = ScreenMode::Normal;
    bool maximized_ = true;
    QRect normalGeometry_;
    Hiding hiding_ = Hiding::Nothing;
    bool optionsToolBarHiddenByTab_ = false;
};
