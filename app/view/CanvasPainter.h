#pragma once

#include "support/Geometry.h"

#include <QPainter>
#include <QRegion>
#include <QTransform>

class QPaintEvent;
class WkModel;
class WkZoomWidget;
struct Picture;

/// Paints one event of the canvas: the layers of its view tab, from the picture up. Of the canvas it changes
/// only the record of where the brush outline is.
class CanvasPainter : public QPainter {
public:
    explicit CanvasPainter(WkZoomWidget* canvas);

    /// Covers every exposed pixel, and leaves the painter in widget coordinates.
    void paint(const QPaintEvent* event);

private:
    void setUp(const QPaintEvent& event);
    void paintWorkspace();
    void paintCutout();

    void paintWorkingPicture();
    void paintFoundEdges();
    void paintPatchPreview();
    void paintObjects();
    void paintStrokes();
    void paintBrushOutline();
    void paintZoomRect();
    void paintRectanglePreview();

    void paintPictureLayer(const Picture& picture, double pixelSize, const QBrush& backdrop,
                           const QRegion& area);
    void paintCutoutPicture(const QRegion& area);
    void paintWhiteFrame(const ImageRectF& rect);

    QRegion deviceRegion(const QRegion& imagePixels) const;
    QBrush windowBrush() const;
    QBrush screenFixedBackground() const;
    QPen screenPen(const QColor& colour) const;

    WkZoomWidget& canvas_;
    const WkModel& model_;
    QTransform imageToWidget_;
    QTransform widgetToDevice_;
    QTransform imageToDevice_;

    QRect eventRect_;     ///< In widget pixels.
    QRegion pictureArea_; ///< The exposed part of the image, in device pixels.
    ImageRectF exposed_;  ///< Widened to whole working pixels. May reach into the margin.
    ImageRectF drawable_; ///< The same within the image.
};
