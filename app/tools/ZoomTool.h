/*
 * Declares a view tool, built on rectangle drawing, whose results leave as signals, so that the
 * zooming itself is left to the receiver. Its event handlers share the current mode, the wish to
 * zoom out and one enabled flag for each direction.
 */
#pragma once

#include "tools/RectangleTool.h"
#include "tools/ViewTool.h"

/// Asks to zoom in on a click, out on an Alt-click, and to a rectangle on a drag.
class ZoomTool : public ViewTool<RectangleTool> {
    Q_OBJECT

public:
    explicit ZoomTool(const ToolPlacement& placement = {});

    void zoomInEnabledSlot(bool enabled);
    void zoomOutEnabledSlot(bool enabled);

    QCursor cursor() const override;
    void toolMousePressEvent(QMouseEvent* event, const ImagePointF& point) override;
    void toolMouseMoveEvent(QMouseEvent* event, const ImagePointF& point) override;
    void toolMouseReleaseEvent(QMouseEvent* event, const ImagePointF& point) override;
    void toolMouseDoubleClickEvent(QMouseEvent* event, const ImagePointF& point) override;
    void toolEscapeEvent() override;
    void toolKeyPressEvent(QKeyEvent* event) override;

signals:
    void zoomToRectSignal(const ImageRectF& rect);
    // Carries no factor, so the size of the step is the receiver's choice;
    // `ImageView::zoomInSlot`, for one, uses its own constant.
    void zoomInSignal();
    void zoomOutSignal();
    void actualPixelsSignal();
    void fitScreenSignal();

protected:
    void abandonGesture() override;
    void startRect(const ImagePointF& corner) override;
    void finishRect(const ImagePointF& corner) override;
    ov::Rectangle* currentRectangle() const override;

private:
    enum class Mode { ZoomIn, ZoomOut, Unavailable };

    QWidget* buildOptionsPanel();
    void followAltKey(bool isAltDown);
    void followModifiers(const QMouseEvent* event);
    void updateMode();

    QCursor zoomInCursor_;
    QCursor zoomOutCursor_;
    QCursor unavailableCursor_;
    // The starting values agree with one another: zooming in, no zoom-out wanted, and both
    // directions enabled.
    Mode mode_ = Mode::ZoomIn;
    bool wantsZoomOut_ = false;
    bool isZoomInEnabled_ = true;
    bool isZoomOutEnabled_ = true;
};
