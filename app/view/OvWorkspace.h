#pragma once

#include "support/Geometry.h"
#include "view/Zoom.h"

#include <QScrollArea>

#include <optional>

class ImageView;
class WkZoomWidget;

/// The scroll area through which the canvas is seen. It keeps the user's place while the zoom changes, and
/// reports which part of the image shows.
class OvWorkspace : public QScrollArea {
    Q_OBJECT

public:
    /// The canvas follows the view's tab and speaks through its signals. The view does not become the parent.
    explicit OvWorkspace(ImageView* view);

    double zoomFactor() const;
    void fitImageOnScreen();
    void zoomKeepingCentre(double factor, ZoomMode mode);

    /// Fills the view with the rectangle; for a point, zooms in a step and keeps the point where it is. The
    /// scrolling follows with the next layout pass, and until then a further call does nothing.
    void zoomToRect(const ImageRectF& rect);

    /// `zoomToRect`, except that a rectangle with a negative side only scrolls its corner to the top left.
    void moveImageViewportTo(const ImageRectF& rect);

    /// The same for the zoom tool's band, where a mere slip of the hand zooms in a step about the centre.
    void minCheckedMoveImageViewportTo(const ImageRectF& rect);

    void panImageViewport(QPoint screenDelta);
    void centreViewportOn(QPoint imagePoint);

    /// The visible part of the image; all zero when the whole of it shows.
    ImageRectF displayedRect() const;

public slots:
    /// Shows the brush outline in the middle of the view.
    void showBrushBeingChangedBySlider();

signals:
    void sayDisplayedRectChanged(const GRectF& visible, qreal zoom);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool viewportEvent(QEvent* event) override;

private:
    /// A place to keep in view along one axis.
    struct AxisAnchor {
        double fraction; ///< Of the canvas's extent.
        double offset;   ///< Where it is to appear, in screen pixels from the view's edge.
    };

    /// An axis along which the view has no extent has no anchor.
    struct Anchor {
        std::optional<AxisAnchor> x;
        std::optional<AxisAnchor> y;
    };

    static std::optional<AxisAnchor> centreAnchor(const QScrollBar& bar);
    void applyPendingAnchor();
    double zoomThatFits(const QSizeF& imageArea) const;
    QRect visibleCanvas() const;
    void scrollTo(QPoint canvasPoint);
    void reportDisplayedRect();

    WkZoomWidget* canvas_;
    std::optional<Anchor> pendingAnchor_;
};
