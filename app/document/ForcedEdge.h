#pragma once

#include "document/ArrowTarget.h"
#include "document/shapes/Polygon.h"

#include <pellux.h>

#include <vector>

/// A polyline along which an edge must run. It is stamped into the status map, where it stops strokes from
/// spreading, and the cut-out is feathered across it.
class ForcedEdge : public ArrowTarget {
    Q_OBJECT

public:
    static constexpr int MinWidth = 2;
    static constexpr int MaxWidth = 16;

    /// Starts an edge and adds it to the model, which owns it from then on.
    ForcedEdge(const ImagePointF& first, int width);
    /// From the map that `toVariant` wrote. It is not added to the model.
    explicit ForcedEdge(const QVariant& variant);
    QVariant toVariant() const override;

    ov::Polygon& polygon() { return poly_; }

    /// The feather width.
    int width() const { return width_; }
    /// A change is unsaved work: the cut-out reads the width, and nothing else records it.
    void setWidth(int width);

    /// The line, one working pixel wide, as a mask placed by its offset; null when it misses the image.
    /// Cached until `dropSelection`.
    const QImage* selectionImage();
    /// The last of those found no room for the mask.
    bool selectionFoundNoRoom() const;
    void dropSelection();
    /// What makes the mask of `selectionImage`, for the line and the working resolution as they are now, on
    /// any thread.
    Shape::MaskMaker selectionMaker() const;
    /// The stamp found no room, for its mask or in the engine, or no thread to run on: the edge is stamped
    /// again by the next that needs the stamps.
    void stampFoundNoRoom() { hasStaleStamp_ = stampLacksRoom_ = true; }
    /// Since the edge was last submitted to be stamped. A cut-out that comes after that stamp, and finds the
    /// edge unstamped, would render without it.
    bool stampLacksRoom() const { return stampLacksRoom_; }
    /// The stamp was withdrawn before it ran: whatever the status map holds of the edge is stamped again by
    /// the next that needs the stamps.
    void stampWithdrawn() { hasStaleStamp_ = true; }

    /// The line in working pixels. Its points last until the next call.
    const PxVectorPath* vectorPath();

    using ArrowTarget::shape;
    Shape* shape() override { return &poly_; }
    WkRegion* asRegion() override { return nullptr; }
    ForcedEdge* asForcedEdge() override { return this; }
    bool isForcedEdge() const override { return true; }
    bool isActive() const override;
    void activate() override;
    void deactivate() override;
    /// The old stamp stays until `resubmitForcedEdges`.
    void reshaped() override;
    bool hasStaleStamp() const { return hasStaleStamp_; }
    /// Stamps the edge.
    void beginEngineWork() override;

private:
    ov::Polygon poly_;
    int width_;
    bool hasStaleStamp_ = false;
    bool stampLacksRoom_ = false;
    std::vector<float> pathPoints_;
    PxVectorPath vectorPath_{};
};

/// Whether one of the model's forced edges has been reshaped, and its old stamp is still in the status map.
bool forcedEdgesChanged();

/// Clears every forced-edge mark, and stamps each of the model's forced edges again.
void reapplyForcedEdges();

/// The same, but only when `forcedEdgesChanged`.
void resubmitForcedEdges();
