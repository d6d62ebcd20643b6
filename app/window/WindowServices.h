/*
 * Lets code in the document, file, tool and view folders act on the main window through four host
 * interfaces, without knowing the window's class. A call arrives as a virtual call on one of the
 * interfaces; the overrides with a body here hand it straight to the window, and the others are
 * defined out of line. The bases and the overrides are both private, so holding a Services gives
 * no way to call them, and only the class's own members can turn it into one of the hosts.
 */
#pragma once

#include "document/DocumentHost.h"
#include "files/FileHost.h"
#include "tools/ToolHost.h"
#include "view/ViewHost.h"
#include "window/OvMainWindow.h"

/// The window's answers to the calls that lower folders make upward. Installed while it lives.
class OvMainWindow::Services final : DocumentHost, FileHost, ToolHost, ViewHost {
public:
    explicit Services(OvMainWindow& window);
    ~Services() override;

private:
    // DocumentHost
    void setWindowEnabled(bool enabled) override;
    void showWorkspaceTab() override { window_.showWorkspaceTab(); }
    void showCutoutTab() override { window_.showCutoutTab(); }
    int brushSize() const override;
    void setBrushSize(int size) override;
    int brushStrength() const override;
    int cleanStrength() const override;
    void setCleanStrength(int strength) override;
    void previewRegion(WkRegion* patch) override;
    void finishDrag() override;
    void setTipHtml(const QString& html) override;
    void setTipPlainText(const QString& text) override;
    void reportFailure(const QString& message) override { window_.reportFailure(message); }
    bool isShowVectorEdgesChecked() const override;
    double maskOpacity() const override;
    QAbstractSlider* opacitySlider() const override;

    // FileHost
    bool okToLoseWork(const QString& title) override { return window_.okToLoseWork(title); }
    void bringToFront() override { window_.bringToFront(); }
    bool waitForEngine(const QString& purpose) override;
    void beginWrite(const QString& what) override;
    void showWriteProgress(int percent) override;
    void endWrite() override;
    void reportMemoryShortage(const QString& operation, const QString& error) override;
    void receiveImage(const NamedImage& image) override { window_.receivedImageSlot(image); }

    // ToolHost
    ViewTab currentViewTab() const override;
    void ensureViewTab(ViewTabs allowed, ViewTab wanted) override { window_.ensureViewTab(allowed, wanted); }
    bool isToolHeldForSpaceBar() const override;
    void showActionTip(QAction* action) override;
    void clearColourHighlight() override;

    // ViewHost
    QBrush backgroundBrush() const override { return window_.backgroundBrush(); }
    bool showsColourHighlight() const override;
    void tabPressed(bool backwards) override { window_.tabPressed(backwards); }
    QList<QAction*> imageActions() const override;
    QAction* patchPropertiesAction() const override;
    QAction* colourWorkspaceAction() const override;

    // Not owned, and fixed for life as a reference, so the window must outlive this object.
    OvMainWindow& window_;
    // A QPointer turns null by itself if the widget is deleted in the meantime, so it has to be
    // tested before use.
    QPointer<QWidget> focusBeforeDisabling_;
};
