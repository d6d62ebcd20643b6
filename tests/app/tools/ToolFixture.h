#pragma once

#include "app/harness/DocumentFixture.h"
#include "tools/ArrowTool.h"
#include "tools/BrushingTool.h"
#include "tools/CleanTool.h"
#include "tools/TestRenderTool.h"
#include "tools/ToolCatalogue.h"
#include "tools/ToolHost.h"
#include "tools/ToolOptions.h"

#include <QAction>
#include <QMenu>
#include <QMouseEvent>

#include <optional>

/// Stands where the window would, between the document and the tools.
struct WindowStandIn : DocumentHost, ToolHost {
    int brushSize() const override { return BrushingTool::brushSize(); }
    void setBrushSize(int size) override { BrushingTool::setBrushSize(size); }
    int brushStrength() const override { return BrushingTool::brushStrength(); }
    int cleanStrength() const override { return CleanTool::strength(); }
    void setCleanStrength(int strength) override { CleanTool::setStrength(strength); }
    void previewRegion(WkRegion* patch) override { TestRenderTool::previewRegion(patch); }
    void finishDrag() override { ArrowTool::commitPendingEdits(); }

    ViewTab currentViewTab() const override { return tab; }
    void ensureViewTab(ViewTabs allowed, ViewTab wanted) override
    {
        // A tab that is among the allowed ones stays, even if another is wanted: with Workspace
        // and Source allowed, Source stays and Cutout gives way to the wanted tab.
        tab = allowed.testFlag(tab) ? tab : wanted;
    }
    bool isToolHeldForSpaceBar() const override { return isSpaceBarDown; }
    void showActionTip(QAction* action) override { tip = action->whatsThis(); }
    void clearColourHighlight() override { ++highlightsCleared; }
    void reportFailure(const QString& text) override { failures.append(text); }

    ViewTab tab = ViewTab::Workspace;
    bool isSpaceBarDown = false;
    QString tip;
    int highlightsCleared = 0;
    QStringList failures;
};

/// The whole catalogue over a real document, and a mouse that works the current tool as the canvas does.
class ToolFixture : public harness::DocumentFixture {
protected:
    ToolFixture()
    {
        DocumentHost::install(&window);
        ToolHost::install(&window);
        // Connected here and not in restart(), so that a command is noted once however often the
        // tools are made anew.
        QObject::connect(&queue(), &PelluxThread::commandStarted, &keyHolder,
                         [this](const PelluxCommand* command) { started_ << command->text(); });
        restart();
    }

    ~ToolFixture() override
    {
        // The order matters: the tools go first, then their shared options widget, and only then
        // the hosts, which point to a member that is about to be destroyed.
        tools.reset();
        delete WkTool::toolOptions();
        ToolHost::install(nullptr);
        DocumentHost::install(nullptr);
    }

    /// Makes the tools anew, as the next run of the program would.
    void restart()
    {
        tools.reset();
        tools.emplace(ToolSites{&keyHolder, &imageMenu, &brushMenu, &patchMenu, &viewMenu});
        for (WkTool* tool : tools->patchTools) {
            // With the select tool as context the connection ends with its catalogue, so each
            // restart has to connect again. The count of patches carries on across restarts.
            QObject::connect(tool, &WkTool::userCreatedRegion, tools->select, [this] {
                ++patchesCreated;
                tools->select->installSlot();
            });
        }
    }

    // A refused tool fails the test, but the assertion returns from this helper only; the caller
    // runs on with the former tool.
    static void choose(WkTool* tool) { ASSERT_TRUE(tool->installSlot()); }
    static void escape() { WkTool::currentTool()->toolEscapeEvent(); }

    void press(QPointF point) { send(QEvent::MouseButtonPress, point, &WkTool::toolMousePressEvent); }
    void moveTo(QPointF point) { send(QEvent::MouseMove, point, &WkTool::toolMouseMoveEvent); }
    void release(QPointF point) { send(QEvent::MouseButtonRelease, point, &WkTool::toolMouseReleaseEvent); }

    void click(QPointF point)
    {
        moveTo(point);
        press(point);
        release(point);
    }

    void doubleClick(QPointF point)
    {
        click(point);
        send(QEvent::MouseButtonDblClick, point, &WkTool::toolMouseDoubleClickEvent);
        release(point);
    }

    /// Leaves the button down.
    void startDrag(QPointF from, QPointF to)
    {
        press(from);
        moveTo((from + to) / 2);
        moveTo(to);
    }

    void drag(QPointF from, QPointF to)
    {
        startDrag(from, to);
        release(to);
    }

    /// Waits for the engine, and tells which commands it has run since the last call.
    QStringList commandsRun()
    {
        // Waiting first brings in the commands still queued; the exchange then empties the list
        // for the next call.
        waitUntilIdle();
        return std::exchange(started_, {});
    }

    template <typename Widget>
    static Widget* option(const WkTool* tool, const QString& objectName)
    {
        return tool->optionsWidget()->findChild<Widget*>(objectName);
    }

    WindowStandIn window;
    QWidget keyHolder;
    QMenu imageMenu, brushMenu, patchMenu, viewMenu;
    std::optional<ToolCatalogue> tools;
    int patchesCreated = 0;
    Qt::MouseButton button = Qt::LeftButton;
    Qt::KeyboardModifiers modifiers;

private:
    // One point serves as both widget position and image point, as if the picture were shown
    // unscaled at the origin. As in Qt, a press already counts among the held buttons and a
    // release no longer does, while a move names no button of its own. Changing the button between
    // press and release would leave the first one held.
    void send(QEvent::Type type, QPointF point, void (WkTool::*handler)(QMouseEvent*, const ImagePointF&))
    {
        const bool isMove = type == QEvent::MouseMove;
        if (!isMove)
            held_.setFlag(button, type != QEvent::MouseButtonRelease);
        QMouseEvent event(type, point, point, isMove ? Qt::NoButton : button, held_, modifiers);

        // Looked up once, since the handler may make another tool current. A tool that is not
        // allowed or not usable in this view gets nothing, though the held buttons are still
        // updated.
        WkTool* tool = WkTool::currentTool();
        if (tool->isAllowed() && tool->isUsableInCurrentView()) {
            tool->trackMouseButton(&event);
            (tool->*handler)(&event, point);
        }
    }

    Qt::MouseButtons held_;
    QStringList started_;
};
