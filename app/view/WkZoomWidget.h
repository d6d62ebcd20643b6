#pragma once

#include "document/DirtyHint.h"
#include "support/Geometry.h"
#include "support/ViewTab.h"
#include "view/RepaintWash.h"
#include "view/Zoom.h"

#include <QColor>
#include <QPointer>
#include <QRegion>
#include <QWidget>

#include <optional>

class WkRegion;
class WkTool;

/// The canvas: shows the current view tab's picture at a zoom, and brings the pointer to the current tool.
///
/// It is as large as the scaled image but never smaller than its parent, the viewport; a smaller image is
/// centred. A "screen offset" is a widget position minus the image's corner, and divided by the zoom it is an
/// image point. `CanvasPainter` does the painting; WkZoomWidgetInput.cpp holds the pointer and the context
/// menu.
class WkZoomWidget : public QWidget {
    Q_OBJECT

public:
    WkZoomWidget();
    ~WkZoomWidget() override;

    /// Screen pixels to an image pixel.
    double zoomFactor() const { return zoomFactor_; }

    /// Stops at `LargestZoom`. A factor that is not positive leaves the zoom as it is, but is still
    /// announced.
    void zoom(double factor, ZoomMode mode);

    /// The largest zoom at which the whole image fits the box; 1 without an image.
    void zoomWholeImageInto(const QSizeF& box);

    /// Fits the image into most of the viewport, as happens to every image that arrives.
    void fitIntoView();

    QSize sizeHint() const override;
    QSize scaledImageSize() const;

    /// Where the scaled image lies in the widget; invalid without an image.
    QRect imageRect() const { return imageRect_; }

    /// Screen pixels to a pixel of the picture shown, which in the Workspace tab is a working pixel.
    double workingScale() const;

    /// Nothing until the first announcement of a tab.
    std::optional<ViewTab> viewTab() const { return viewTab_; }

    /// Shows the brush outline at a widget position until the pointer next moves or leaves.
    void showBrushAt(QPoint position);
    bool showsBrushOutline() const;

    /// The centre of the brush outline as a screen offset.
    QPoint brushOutlinePos() const;

    /// The painter says where it has drawn the outline, so that the next move can erase it.
    void setLastOutlineRect(const QRect& rect) { lastOutlineRect_ = rect; }

    /// The patch whose cut-out is previewed, and its area in image pixels.
    const WkRegion* previewedPatch() const;
    const QRegion& previewRegion() const { return previewRegion_; }

    /// The colour of the margin around the image. It is remembered between runs.
    void setBackgroundColour(const QColor& colour);

    float hintOpacity() const { return hintOpacity_; }
    bool showsOriginal() const { return showOriginal_; }

public slots:
    void viewTabChangedSlot(ViewTab tab);

signals:
    /// A context menu is about to be built for whatever is active after this signal.
    void activateArrowTargetAt(const ImagePointF& point);
    void zoomChanged(double zoom);

protected:
    bool event(QEvent* event) override;
    /// Watches its window for a release that the toolkit no longer sends to the canvas.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void tabletEvent(QTabletEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    /// Where the brush outline is centred.
    struct OutlinePosition {
        bool global = false; ///< `point` is on the screen, where it stays under the pointer through a zoom.
        bool pointerOver = false; ///< The pointer is over the canvas, or `showBrushAt` stands in for it.
        QPoint point;             ///< A screen offset unless `global`.
    };

    using ToolHandler = void (WkTool::*)(QMouseEvent*, const ImagePointF&);

    void followModel();
    void imageChangedSlot();
    void rectDirtySlot(const ImageRectF& rect, DirtyHint hint, PatchPreviewWanted preview);
    void patchPreviewAvailableSlot(const WkRegion* patch);
    void hintOpacityChangedSlot();
    void showOriginalSlot();
    void changeBackgroundColourSlot();
    void placeImage();
    /// Drops the preview of a patch or of a rectangle.
    void clearPatchPreview();
    QRect widgetArea(const ImageRectF& rect, double growth = 0) const;

    void toolChangedSlot(const WkTool* tool);
    void cursorChangedSlot(const QCursor* cursor);
    void passToTool(QMouseEvent* event, ToolHandler handler);
    void passLostRelease(const QPointF& globalPosition);
    ImagePointF imagePointAt(QPoint position) const;
    void keepOutlineUnderPointer();
    void updateBrushOutline();

    double zoomFactor_ = 1.0;
    QRect imageRect_;
    bool fitPending_ = true;
    std::optional<ViewTab> viewTab_;

    OutlinePosition outline_;
    QRect lastOutlineRect_;
    QPoint leftPressPosition_;
    bool awaitsRelease_ = false; ///< The window has had a release of the left button, and the canvas not yet.
    double lastTabletPressure_ = 0;

    QPointer<const WkRegion> previewedPatch_;
    QRegion previewRegion_;

    QColor backgroundColour_;
    float hintOpacity_ = 0;
    bool showOriginal_ = false;
    RepaintWash wash_{this};
};
