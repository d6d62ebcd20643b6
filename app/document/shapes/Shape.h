#pragma once

#include "document/Polylines.h"
#include "document/shapes/PixelState.h"
#include "document/shapes/ShapeHit.h"
#include "support/Geometry.h"

#include <QBrush>
#include <QImage>
#include <QPen>

#include <functional>
#include <memory>

class QPainter;

/// The geometry behind a patch, a forced edge or a brush stroke, in image coordinates. GUI thread only.
class Shape {
public:
    /// How a shape is drawn. The current tool chooses it for each object.
    enum class Face {
        Hidden,
        Building, ///< The patch that a patch tool is drawing.
        Mask,     ///< The area that the shape covers.
        Plain,
        Outline, ///< The active object under a mask brush: the outline that the engine traced.
        Handles, ///< The active object under the Select Tool.
    };

    enum class UseColour {
        Painter, ///< The painter's pen and brush, as they are.
        Own,     ///< A shape that has a colour draws in it, with the alpha of the painter's pen.
    };

    virtual ~Shape();
    Shape& operator=(const Shape&) = delete;

    virtual ImageRectF boundingRect() const = 0;
    /// Includes the traced outline, which follows whole working pixels and so may reach further.
    ImageRectF drawnRect() const;
    virtual bool contains(const ImagePointF& point) const = 0;

    /// Draws with a painter that works in image coordinates. `lineScale` is the side of a handle; when
    /// positive, half of it also becomes the pick distance of `hitTest`, which so follows the zoom.
    virtual void draw(QPainter& painter, const ImageRectF& visible, Face face, UseColour useColour,
                      double lineScale) const = 0;

    /// Makes a mask on any thread, from copies of all that it reads; throws `std::bad_alloc` where the mask
    /// finds no room.
    using MaskMaker = std::function<QImage()>;

    /// The shape as an 8-bit indexed mask at working resolution (1 inside, 0 outside), clipped to the
    /// image, whose offset is its place in working pixels. A null image when no pixel is covered; throws
    /// `std::bad_alloc` where the mask finds no room.
    QImage makePxSelectionQImage(const QPen& pen, const QBrush& brush) const;

    /// What `makePxSelectionQImage` makes, for the shape and the working resolution as they are now, to be
    /// made later on another thread. Taken on the window's thread, as the shape and the model are read here.
    virtual MaskMaker pxSelectionMaker(const QPen& pen, const QBrush& brush) const;

    /// Takes over the outline that the engine traced for a sub-session made from this shape's mask.
    virtual void syncPerimeterOutline(const PxSession* session);

    virtual ShapeHit hitTest(const ImagePointF& point) const = 0;

    /// A drag is one `startDrag`, any number of `dragTo` and one `endDrag`, all with the same hit.
    virtual void startDrag(ShapeHit& hit, const ImagePointF& point) = 0;
    virtual void dragTo(ShapeHit& hit, const ImagePointF& point) = 0;
    /// True when the geometry changed during the drag.
    virtual bool endDrag(ShapeHit& hit, const ImagePointF& point) = 0;

    PixelState& pixelState() { return *pixelState_; }
    const PixelState& pixelState() const { return *pixelState_; }

    /// The pixel state, rasterised first if it holds no mask. The default fills the shape's area.
    PixelState& rasterised(const QPen& pen = QPen(Qt::NoPen), const QBrush& brush = QBrush(Qt::color1));

    /// Hands the pixel state to whoever must keep its mask alive for the engine, and starts an empty one.
    std::unique_ptr<PixelState> takePixelState();

    /// Drops the mask. No engine session may still be reading it.
    void clearPixelState();

    /// The sum of the mask's pixel values, 0 without a mask.
    int pixelSum() const;

protected:
    Shape();
    /// The copy starts without outline and mask, so that it is rasterised afresh.
    Shape(const Shape& other);

    /// A copy of the geometry that another thread may draw as a mask; null where the shape has none to give,
    /// and its mask is then drawn as the maker is taken.
    virtual std::shared_ptr<const Shape> copyForMask() const { return nullptr; }

    void adoptLineScale(double lineScale) const;
    double hitTolerance() const { return hitTolerance_; }
    const PolylineSet& outline() const { return outline_; }
    bool hasOutlineArea() const { return !outline_.bounds.isEmpty(); }

    bool changed_ = false; ///< The geometry changed during the current drag.

private:
    PolylineSet outline_;
    std::unique_ptr<PixelState> pixelState_;
    mutable double hitTolerance_ = 0.0;
};
