#pragma once

#include "tools/ViewTool.h"

/// The "Hand Tool": drags the visible part of the image.
class PanTool : public ViewTool<WkTool> {
    Q_OBJECT

public:
    explicit PanTool(const ToolPlacement& placement = {});

    QCursor cursor() const override { return isGrabbing_ ? grabCursor_ : openHandCursor_; }
    void toolMousePressEvent(QMouseEvent* event, const ImagePointF& point) override;
    void toolMouseMoveEvent(QMouseEvent* event, const ImagePointF& point) override;
    void toolMouseReleaseEvent(QMouseEvent* event, const ImagePointF& point) override;
    void toolMouseDoubleClickEvent(QMouseEvent* event, const ImagePointF& point) override;

signals:
    /// How far to scroll, in screen pixels: the opposite of the pointer's move.
    void tellPan(QPoint delta);

protected:
    void install(WkTool* previous) override;
    void abandonGesture() override { isGrabbing_ = false; }

private:
    void panTo(const QMouseEvent* event);

    QCursor openHandCursor_;
    QCursor grabCursor_;
    bool isGrabbing_ = false;
    QPoint lastPosition_; ///< On the screen, since the canvas moves under the pointer.
};
