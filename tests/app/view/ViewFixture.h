#pragma once

#include "app/harness/DocumentFixture.h"
#include "tools/BrushingTool.h"
#include "tools/NoTool.h"
#include "tools/ToolHost.h"
#include "view/ImageView.h"
#include "view/OvWorkspace.h"
#include "view/ViewHost.h"
#include "view/WkZoomWidget.h"

#include <QApplication>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>

/// A tool for the Workspace tab that writes down what it is given.
struct RecordingTool : WkTool {
    RecordingTool() : WkTool({"Recorder", "Recorder"}, {}) {}

    void toolMousePressEvent(QMouseEvent*, const ImagePointF& point) override { presses << point; }
    void toolMouseDoubleClickEvent(QMouseEvent*, const ImagePointF&) override { ++doubleClicks; }
    bool showsBrushOutline() const override { return isBrush; }
    QCursor cursor() const override { return isBrush ? Qt::BlankCursor : Qt::CrossCursor; }
    QColor brushOutlineColour() const override { return Qt::magenta; }
    Shape::Face faceFor(const ArrowTarget*) const override { return face; }

    QList<ImagePointF> presses;
    int doubleClicks = 0;
    // Switches the outline and the cursor together: with a brush the outline is shown and the
    // cursor is blank.
    bool isBrush = false;
    Shape::Face face = Shape::Face::Plain;
};

/// A document with a shown image view whose viewport is 400 x 300.
class ViewFixture : public harness::DocumentFixture {
protected:
    struct Window : ViewHost, ToolHost {
        QBrush backgroundBrush() const override { return background; }
        void tabPressed(bool backwards) override { tabPresses << backwards; }
        QList<QAction*> imageActions() const override { return actions; }
        // Follows the pointer without a check, so view must be set before the window is installed
        // as a host.
        ViewTab currentViewTab() const override { return view->currentViewTab(); }

        const ImageView* view = nullptr;
        QBrush background = Qt::yellow;
        QList<bool> tabPresses;
        QList<QAction*> actions;
    };

    ViewFixture()
    {
        window.view = &view;
        ViewHost::install(&window);
        ToolHost::install(&window);
        view.show();
        // Only the difference between the wanted and the present viewport is added, so whatever
        // surrounds the viewport keeps its size. The view is shown first.
        view.resize(view.size() + QSize(400, 300) - workspace.viewport()->size());
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
        settle();
    }

    ~ViewFixture() override
    {
        ViewHost::install(nullptr);
        ToolHost::install(nullptr);
    }

    static QImage plainPicture(int width, int height)
    {
        QImage picture(width, height, QImage::Format_ARGB32);
        picture.fill(Qt::darkCyan);
        return picture;
    }

    /// Lets layout passes and repaints happen.
    static void settle()
    {
        QApplication::processEvents();
        // Work done in the first round can post events, which this one handles.
        QApplication::processEvents();
    }

    void sendMouse(QEvent::Type type, QPoint position)
    {
        // A move carries no button in either argument, so it arrives as hovering and not as a
        // drag.
        const auto button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, position, canvas.mapToGlobal(position), button, button, Qt::NoModifier);
        QApplication::sendEvent(&canvas, &event);
    }

    /// The canvas position of an image point.
    QPoint at(double x, double y) const
    {
        // The point is scaled first and then shifted, because the image's corner is already in
        // canvas pixels.
        return canvas.imageRect().topLeft() + pixelAt(QPointF(x, y) * canvas.zoomFactor());
    }

    // The order of the members matters: the references below are looked up in view, so view must
    // be built before them, and window, being first, is destroyed after view.
    Window window;
    ImageView view;
    OvWorkspace& workspace = *view.findChild<OvWorkspace*>();
    WkZoomWidget& canvas = *view.findChild<WkZoomWidget*>();
    NoTool noTool;
    RecordingTool tool;
};
