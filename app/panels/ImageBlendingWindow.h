#pragma once

#include "widgets/WkSubWindow.h"

/// The "Edge Blending" panel: the blending options of the whole image.
class ImageBlendingWindow : public WkSubWindow {
    Q_OBJECT

public:
    ImageBlendingWindow(QWidget* parent, QWidget* menuOwner, const QString& shortcut);

    bool appliesDefaultGeometry() const override { return false; }
};
