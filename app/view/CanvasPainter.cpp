#include "view/CanvasPainter.h"

#include "document/ArrowTarget.h"
#include "document/DocumentHost.h"
#include "document/SegmentationStuff.h"
#include "document/WkModel.h"
#include "document/shapes/Rectangle.h"
#include "document/shapes/WkBrushing.h"
#include "image/OvSourceImage.h"
#include "support/OvAppPrefsStore.h"
#include "tools/WkTool.h"
#include "view/BrushOutline.h"
#include "view/Picture.h"
#include "view/ViewHost.h"
#include "view/WkZoomWidget.h"

#include <QPaintEvent>

#include <algorithm>
#include <vector>

namespace {

/// The side of a shape's handles, in screen pixels.
constexpr double handleSide = 5;

constexpr int faintestStrokeAlpha = 30;
constexpr int strokeAlphaWithoutOverlay = 128;

/// A texture is repeated up to about this width first, since it is filled in one run a repeat.
constexpr int backgroundTileWidth = 512;

QImage imageOrNull(const QImage* image)
{
    return image ? *image : QImage();
}

ImageRectF widenedToWorkingPixels(const ImageRectF& rect)
{
    return rect.isEmpty() ? ImageRectF()
                          : rectFromWorkingResolution(coveringPixels(rectToWorkingResolution(rect)));
}

/// The pixels whose centres lie in the rectangle, so that neighbouring rectangles neither overlap nor leave a
/// gap.
QRect pixelsWithin(const QRectF& rect)
{
    return {roundHalfUp(rect.topLeft()), roundHalfUp(rect.bottomRight()) - QPoint(1, 1)};
}

/// For a transform that only scales and moves. Much quicker than QTransform's own, which goes through a path.
QRegion mapped(const QRegion& region, const QTransform& transform)
{
    std::vector<QRect> rects;
    rects.reserve(region.rectCount());
    for (const QRect& rect : region) {
        const QRect pixels = pixelsWithin(transform.mapRect(QRectF(rect)));
        if (!pixels.isEmpty())
            rects.push_back(pixels);
    }
    QRegion result;
    result.setRects(rects.data(), static_cast<int>(rects.size()));
    return result;
}

} // namespace

CanvasPainter::CanvasPainter(WkZoomWidget* canvas)
    : QPainter(canvas), canvas_(*canvas), model_(*WkModel::theModel())
{}

void CanvasPainter::paint(const QPaintEvent* event)
{
    const bool showsImage = model_.sourceImage() && canvas_.viewTab() && canvas_.imageRect().isValid();
    for (const QRect& margin : event->region() - (showsImage ? canvas_.imageRect() : QRect()))
        fillRect(margin, windowBrush());
    if (!showsImage)
        return;

    save();
    setUp(*event);
    switch (*canvas_.viewTab()) {
    case ViewTab::Source:
        paintPictureLayer({model_.sourceImage()->image()}, 1, windowBrush(), pictureArea_);
        break;
    case ViewTab::Workspace:
        paintWorkspace();
        break;
    case ViewTab::Cutout:
        paintCutout();
        break;
    }
    restore();
}

void CanvasPainter::setUp(const QPaintEvent& event)
{
    const QRect image = canvas_.imageRect();
    imageToWidget_ =
        QTransform::fromTranslate(image.x(), image.y()).scale(canvas_.zoomFactor(), canvas_.zoomFactor());
    widgetToDevice_ = deviceTransform();
    imageToDevice_ = imageToWidget_ * widgetToDevice_;

    // Rounded outward: a screen pixel need not be a whole number of device pixels.
    for (const QRect& rect : event.region())
        pictureArea_ += coveringPixels(widgetToDevice_.mapRect(QRectF(rect & image)));

    const QTransform widgetToImage = imageToWidget_.inverted();
    eventRect_ = event.rect();
    exposed_ = widenedToWorkingPixels(widgetToImage.mapRect(QRectF(eventRect_)));
    drawable_ = widenedToWorkingPixels(widgetToImage.mapRect(QRectF(eventRect_ & image)));
    setWorldTransform(imageToWidget_);
}

void CanvasPainter::paintWorkspace()
{
    paintWorkingPicture();
    paintFoundEdges();
    paintPatchPreview();
    paintObjects();
    paintStrokes();
    paintBrushOutline();
    paintZoomRect();
    paintRectanglePreview();
}

void CanvasPainter::paintCutout()
{
    paintCutoutPicture(pictureArea_);
    paintObjects();
    paintZoomRect();
}

void CanvasPainter::paintWorkingPicture()
{
    Picture picture{model_.workingImage(), imageOrNull(model_.statusOverlayImage())};
    if (ViewHost::current().showsColourHighlight())
        picture.highlight = imageOrNull(model_.highlightImage());

    QBrush backdrop = ViewHost::current().backgroundBrush();
    backdrop.setTransform(imageToDevice_);

    // While a change of resolution waits for the engine, the working copy is still that of the old divisor.
    const QSize imageSize = model_.sourceImage()->size();
    const bool isCurrent = picture.colours.size() == workingSizeOf(imageSize, model_.resolution());
    const double pixelSize =
        isCurrent ? model_.resolution() : imageSize.width() / std::max(1.0, 1.0 * picture.colours.width());
    paintPictureLayer(picture, pixelSize, backdrop, pictureArea_);
}

void CanvasPainter::paintFoundEdges()
{
    if (drawable_.isEmpty() || !DocumentHost::current().isShowVectorEdgesChecked())
        return;
    const PolylineSet& edges = model_.edgesShownWith(model_.activeRegion())->foundEdges();

    // A line along the image's far sides would fall on the margin, where no repaint of the image erases it.
    save();
    setWorldTransform({});
    setClipRect(canvas_.imageRect());
    setWorldTransform(imageToWidget_);
    setPen(QPen(Qt::blue, 0));
    drawPolylines(edges, *this, drawable_);
    restore();
}

void CanvasPainter::paintPatchPreview()
{
    if (model_.testRenderRect() && canvas_.previewedPatch()) {
        const QRect rendered = pixelsWithin(model_.testRenderRect()->boundingRect() & drawable_);
        paintCutoutPicture(deviceRegion(canvas_.previewRegion() & rendered));
    }
}

void CanvasPainter::paintObjects()
{
    const WkTool* tool = WkTool::currentTool();
    const double lineScale = handleSide / canvas_.zoomFactor();
    for (const ArrowTarget* object : model_.arrowTargets()) {
        const Shape::Face face = tool ? tool->faceFor(object) : Shape::Face::Plain;
        if (canvas_.viewTab() == ViewTab::Workspace || face == Shape::Face::Building) {
            setRenderHint(Antialiasing);
            setPen(screenPen(object->colour()));
            object->shape()->draw(*this, exposed_, face, Shape::UseColour::Painter, lineScale);
        }
    }
}

void CanvasPainter::paintStrokes()
{
    if (drawable_.isEmpty())
        return;
    // The overlay's first colour carries the mask opacity.
    const QImage* overlay = model_.statusOverlayImage();
    QColor colour = userColour(UserColour::Outline);
    colour.setAlpha(overlay ? std::max(faintestStrokeAlpha, qAlpha(overlay->color(0)))
                            : strokeAlphaWithoutOverlay);
    // The masks end with the picture, although a working pixel of its last row or column may reach past it.
    // What a stroke left on the margin only a repaint of the whole canvas would draw again.
    save();
    setWorldTransform({});
    setClipRect(canvas_.imageRect());
    setWorldTransform(imageToWidget_);
    for (const WkBrushing* stroke : model_.brushings()) {
        setPen(screenPen(colour));
        stroke->brushing().draw(*this, drawable_, Shape::Face::Mask, Shape::UseColour::Own, 0.0);
    }
    restore();
}

void CanvasPainter::paintBrushOutline()
{
    if (!canvas_.showsBrushOutline())
        return;
    const BrushOutline outline(canvas_);
    if (!outline.widgetArea().intersects(eventRect_))
        return;
    setWorldTransform({});
    outline.paint(*this, WkTool::currentTool()->brushOutlineColour());
    setWorldTransform(imageToWidget_);
    canvas_.setLastOutlineRect(outline.widgetArea());
}

void CanvasPainter::paintZoomRect()
{
    if (model_.zoomRect())
        paintWhiteFrame(model_.zoomRect()->boundingRect());
}

void CanvasPainter::paintRectanglePreview()
{
    if (!model_.testRenderRect() || canvas_.previewedPatch())
        return;
    const ImageRectF rect = model_.testRenderRect()->boundingRect();
    if (rect.isEmpty())
        return;
    paintCutoutPicture(pictureArea_ & pixelsWithin(imageToDevice_.mapRect(rect)));
    paintWhiteFrame(rect);
}

void CanvasPainter::paintPictureLayer(const Picture& picture, double pixelSize, const QBrush& backdrop,
                                      const QRegion& area)
{
    // Past a few rectangles, one pass over all of them under a clip is quicker than a pass each.
    constexpr int mostSeparateRects = 16;
    const bool isIntricate = area.rectCount() > mostSeparateRects;

    save();
    setRenderHint(Antialiasing, false);
    setWorldTransform(widgetToDevice_.inverted());
    if (isIntricate)
        setClipRegion(area);
    for (const QRect& rect : isIntricate ? QRegion(area.boundingRect()) : area)
        paintPicture(*this, picture, QTransform(imageToDevice_).scale(pixelSize, pixelSize), rect, backdrop);
    restore();
}

void CanvasPainter::paintCutoutPicture(const QRegion& area)
{
    if (!area.isEmpty())
        paintPictureLayer({imageOrNull(model_.cutoutImage())}, 1, screenFixedBackground(), area);
}

void CanvasPainter::paintWhiteFrame(const ImageRectF& rect)
{
    if (rect.isEmpty())
        return;
    setRenderHint(Antialiasing);
    setPen(screenPen(Qt::white));
    setBrush(Qt::NoBrush);
    drawRect(rect);
}

QRegion CanvasPainter::deviceRegion(const QRegion& imagePixels) const
{
    return mapped(imagePixels, imageToDevice_) & pictureArea_;
}

QBrush CanvasPainter::windowBrush() const
{
    return canvas_.palette().window();
}

/// The chosen background for painting in device pixels: a texture keeps its size on the screen at every zoom.
QBrush CanvasPainter::screenFixedBackground() const
{
    const QBrush chosen = ViewHost::current().backgroundBrush();
    if (chosen.style() != Qt::TexturePattern || chosen.texture().isNull())
        return chosen;

    const double ratio = widgetToDevice_.m11();
    const QSize repeat = (chosen.texture().deviceIndependentSize() * ratio).toSize().expandedTo({1, 1});
    QPixmap texture = chosen.texture().scaled(repeat);
    texture.setDevicePixelRatio(1);
    QImage tile(repeat.width() * (backgroundTileWidth / repeat.width() + 1), repeat.height(),
                QImage::Format_RGB32);
    tile.fill(chosen.color());
    QPainter(&tile).drawTiledPixmap(tile.rect(), texture);

    // Anchored to the canvas, but by the nearest repeat: a far-off origin would cost the pattern its
    // precision.
    QBrush brush(tile);
    brush.setTransform(QTransform::fromTranslate(roundHalfUp(widgetToDevice_.dx()) % repeat.width(),
                                                 roundHalfUp(widgetToDevice_.dy()) % repeat.height()));
    return brush;
}

/// One screen pixel wide at every zoom.
QPen CanvasPainter::screenPen(const QColor& colour) const
{
    QPen pen(colour, widgetToDevice_.m11());
    pen.setCosmetic(true);
    return pen;
}
