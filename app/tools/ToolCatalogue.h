#pragma once

#include "tools/ArrowTool.h"
#include "tools/PanTool.h"
#include "tools/WkTool.h"
#include "tools/ZoomTool.h"

#include <QCoreApplication>

#include <array>
#include <functional>
#include <memory>
#include <vector>

/// Where the catalogue puts the tools' actions. Anything may be left null.
struct ToolSites {
    QWidget* window = nullptr; ///< Holds the actions that have no menu entry: "[", "]", Delete Forced Edge.
    QWidget* imageMenu = nullptr;
    QWidget* brushMenu = nullptr;
    QWidget* patchMenu = nullptr;
    QWidget* viewMenu = nullptr;
    /// Makes the Color Sampler, which belongs to the colour workspace.
    std::function<std::unique_ptr<WkTool>(const ToolPlacement&)> makeColourSampler{};
};

/// Creates and owns the application's tools, adds their actions to the menus and makes the No Tool current.
/// The engine thread must exist already. Destroying the catalogue writes the tools' options to the settings.
///
/// The palette, and where the tools' signals go, are left to the window.
class ToolCatalogue {
    Q_DECLARE_TR_FUNCTIONS(ToolCatalogue)

public:
    /// The Exact, Local and Global brush of one mask, in this order.
    using Brushes = std::array<WkTool*, 3>;

    explicit ToolCatalogue(const ToolSites& sites);
    ~ToolCatalogue();
    ToolCatalogue(const ToolCatalogue&) = delete;
    ToolCatalogue& operator=(const ToolCatalogue&) = delete;

    WkTool* noTool = nullptr;
    WkTool* preview = nullptr;
    ArrowTool* select = nullptr;
    WkTool* clean = nullptr;
    WkTool* forcedEdge = nullptr;
    Brushes keepBrushes{};
    Brushes deleteBrushes{};
    Brushes blendBrushes{};
    Brushes eraseBrushes{};
    std::array<WkTool*, 3> patchTools{}; ///< Rectangle, polygon, brush.
    PanTool* hand = nullptr;
    ZoomTool* zoom = nullptr;
    WkTool* colourSampler = nullptr; ///< Null without `ToolSites::makeColourSampler`.

private:
    template <typename Tool>
    Tool* adopt(std::unique_ptr<Tool> tool);
    template <typename Tool>
    Tool* create(QWidget* menu);
    Brushes& brushesFor(PxPixelStatus status);
    void createImageTools(QWidget* menu);
    void createMaskBrushes(QWidget* menu);
    void createPatchTools(QWidget* menu);
    static void createWindowActions(QWidget* window);

    std::vector<std::unique_ptr<WkTool>> tools_;
};
