/*
 * Builds the three option panels on top of a document and can replace them, as a restart of the
 * program would.
 */
#pragma once

#include "Controls.h"
#include "app/harness/DocumentFixture.h"
#include "panels/ImageBlendingWindow.h"
#include "panels/ImageEdgeFinder.h"
#include "panels/RegionalProperties.h"

#include <optional>

/// A document with the three panels that edit its options, made in the main window's order.
class PanelsFixture : public harness::DocumentFixture {
protected:
    PanelsFixture() { restartPanels(); }

    // emplace() destroys the old panel before it builds the new one, so what the old one stores on
    // its way out is there to be read.
    void restartPanels()
    {
        edges_.emplace(nullptr, nullptr, "F7");
        blending_.emplace(nullptr, nullptr, "F8");
        patchPanel_.emplace(nullptr, nullptr, "F9");
    }

    void saveAndReloadProject()
    {
        const QVariant project = model().toVariant();
        model().closeImage();
        // A failed assertion leaves this helper, not the calling test.
        ASSERT_TRUE(model().fromVariant(project));
        waitUntilIdle();
    }

    std::optional<ImageEdgeFinder> edges_;
    std::optional<ImageBlendingWindow> blending_;
    std::optional<RegionalProperties> patchPanel_;
};
