/*
 * Sends mouse, leave and context menu events to the real canvas and checks what reaches the tool,
 * the cursor, the brush outline and the menu. The picture of 100 x 100 pixels starts at zoom 2, so
 * it covers 200 x 200 canvas pixels with its corner at (100, 50). The fixture's own tool is
 * installed and records what it is given.
 */
#include "app/view/ViewFixture.h"

#include <QAction>
#include <QMenu>
#include <QSignalSpy>
#include <QTimer>

namespace {

class CanvasInput : public ViewFixture {
protected:
    CanvasInput()
    {
        open(plainPicture(100, 100));
        view.zoomToSlot(2);
        tool.installSlot();
    }

    /// The texts of the context menu, or nothing when none opens.
    QStringList contextMenuAt(QPoint position)
    {
        QStringList texts;
        QTimer reader;
        QObject::connect(&reader, &QTimer::timeout, [&] {
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                for (const QAction* action : menu->actions())
                    texts << action->text();
                menu->close();
            }
        });
        // An open menu holds up sendEvent until it closes, so the timer must be running
        // beforehand: it fires inside the menu's event loop, reads the texts and closes the menu.
        // Without a menu the list stays empty.
        reader.start(0);
        QContextMenuEvent event(QContextMenuEvent::Mouse, position, canvas.mapToGlobal(position));
        QApplication::sendEvent(&canvas, &event);
        return texts;
    }
};

TEST_F(CanvasInput, TheToolGetsUnroundedImagePointsButOnlyInItsOwnTabs)
{
    ASSERT_EQ(canvas.imageRect(), QRect(100, 50, 200, 200));
    // Less the corner at (100, 50) and halved for the zoom, these are (0, 0), (0.5, 0.5) and (-5,
    // 0): the tool also gets points beside the picture, neither clamped nor rounded.
    for (const QPoint position : {QPoint(100, 50), QPoint(101, 51), QPoint(90, 50)})
        sendMouse(QEvent::MouseButtonPress, position);
    EXPECT_EQ(canvas.cursor().shape(), Qt::CrossCursor);

    view.sourceAction()->trigger();
    sendMouse(QEvent::MouseButtonPress, {150, 150});
    EXPECT_EQ(tool.presses, (QList<ImagePointF>{{0, 0}, {0.5, 0.5}, {-5, 0}}));
    EXPECT_EQ(canvas.cursor().shape(), Qt::ArrowCursor);
}

TEST_F(CanvasInput, ADoubleClickAwayFromTheFirstPressIsAPress)
{
    sendMouse(QEvent::MouseButtonPress, {150, 150});
    sendMouse(QEvent::MouseButtonDblClick, {151, 150});
    // Exactly the drag distance from the first press already counts as away, so this is the second
    // press.
    sendMouse(QEvent::MouseButtonDblClick, {150 + QApplication::startDragDistance(), 150});
    EXPECT_EQ(tool.doubleClicks, 1);
    EXPECT_EQ(tool.presses.size(), 2);
}

TEST_F(CanvasInput, TheBrushOutlineStaysUnderThePointerUntilItLeaves)
{
    tool.isBrush = true;
    view.zoomToSlot(8);
    const QPoint inView(120, 90);
    const auto expectOutlineUnderPointer = [&] {
        // The outline's position is relative to the picture's corner; adding that corner and the
        // canvas position gives view coordinates. Panning and zooming move the canvas without a
        // mouse event, and the sum must still be the pointer's place.
        EXPECT_EQ(canvas.brushOutlinePos() + canvas.imageRect().topLeft() + canvas.pos(), inView);
    };
    sendMouse(QEvent::MouseMove, inView - canvas.pos());
    EXPECT_EQ(canvas.cursor().shape(), Qt::BlankCursor);
    view.panImageViewportSlot({30, -20});
    expectOutlineUnderPointer();
    view.zoomInSlot();
    expectOutlineUnderPointer();

    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&canvas, &leave);
    EXPECT_FALSE(canvas.showsBrushOutline());
    EXPECT_EQ(canvas.cursor().shape(), Qt::BitmapCursor);

    emit model().brushSizeSliderMoved();
    EXPECT_TRUE(canvas.showsBrushOutline());
    // With the pointer gone, a change of size shows the outline in the middle of the view.
    EXPECT_EQ(canvas.brushOutlinePos() + canvas.pos(), QPoint(200, 150));
}

TEST_F(CanvasInput, TheContextMenuIsForWhatIsActive)
{
    QAction autoFill("Auto-Fill");
    window.actions = {&autoFill};
    QSignalSpy activations(&view, &ImageView::activateArrowTargetAt);
    EXPECT_EQ(contextMenuAt(at(20, 30)), QStringList{"Auto-Fill"});
    EXPECT_EQ(activations.value(0).value(0), ImagePointF(20, 30));

    addForcedEdge({5, 5}, {50, 5});
    EXPECT_EQ(contextMenuAt(at(20, 5)), QStringList{"Delete Forced Edge"});
    addRectPatch({10, 10, 40, 40});
    QSignalSpy ready(&model(), &WkModel::activeRegionReady);
    EXPECT_EQ(
        contextMenuAt(at(20, 30)),
        (QStringList{"Auto-Fill Patch with &Keep", "Auto-Fill Patch with &Delete", "Preview Cut-out in Patch",
                     "", "Delete Patch", "Erase Mask in Patch", "Protect Patch"}));
    EXPECT_EQ(ready.count(), 1);

    view.cutoutAction()->trigger();
    EXPECT_TRUE(contextMenuAt(at(20, 30)).isEmpty());
    // One for each menu that opened; the Cutout tab neither opens one nor activates anything.
    EXPECT_EQ(activations.count(), 3);
}

} // namespace
