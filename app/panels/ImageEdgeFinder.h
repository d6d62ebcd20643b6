#pragma once

#include "widgets/WkSubWindow.h"

class EdgeDetectionOptions;

/// The "Edge Finding" panel for the whole image. It has every image analysed as soon as its session has
/// begun.
class ImageEdgeFinder : public WkSubWindow {
    Q_OBJECT

public:
    ImageEdgeFinder(QWidget* parent, QWidget* menuOwner, const QString& shortcut);

    bool appliesDefaultGeometry() const override { return false; }

    /// Whether the image's found edges are few enough to be drawn.
    bool canShowVectorEdges() const;

private:
    EdgeDetectionOptions* options_;
};
