/*
 * Builds the tools in a fixed order and keeps them in one owning vector, into which the public
 * pointers merely refer. The constructor makes the No Tool current before it creates the others,
 * then works through the menus group by group. A tool's action enters its menu while the tool is
 * being constructed, so the order of creation is also the order of the menu entries. A null menu
 * costs a tool its entry, but the tool is still made.
 */
#include "tools/ToolCatalogue.h"

#include "document/WkModel.h"
#include "tools/CleanTool.h"
#include "tools/ForcedEdgeTool.h"
#include "tools/MaskBrushes.h"
#include "tools/NoTool.h"
#include "tools/RegionBrushTool.h"
#include "tools/RegionPolyTool.h"
#include "tools/RegionRectTool.h"
#include "tools/SelectTool.h"
#include "tools/TestRenderTool.h"

#include <QAction>
#include <QWidget>

namespace {

void addSeparator(QWidget* menu)
{
    auto* separator = new QAction(menu);
    separator->setSeparator(true);
    menu->addAction(separator);
}

void addKey(QWidget* window, const QString& text, const QKeySequence& key, void (*slot)())
{
    auto* action = new WkAction(text, window);
    action->setShortcutAndTip(key);
    QObject::connect(action, &QAction::triggered, slot);
    window->addAction(action);
}

} // namespace

ToolCatalogue::ToolCatalogue(const ToolSites& sites)
{
    noTool = adopt(std::make_unique<NoTool>());
    noTool->installSlot();

    createImageTools(sites.imageMenu);
    createMaskBrushes(sites.brushMenu);
    createPatchTools(sites.patchMenu);
    hand = create<PanTool>(sites.viewMenu);
    zoom = create<ZoomTool>(sites.viewMenu);
    if (sites.makeColourSampler)
        colourSampler = adopt(sites.makeColourSampler({.menu = sites.imageMenu}));
    if (sites.window)
        createWindowActions(sites.window);

    // Until now the actions reflect only whether an image is open. This pass asks each finished
    // tool for its own `isAllowed`.
    WkTool::updateAllEnabled();
}

ToolCatalogue::~ToolCatalogue()
{
    // The No Tool goes last, so that the current tool can hand over to it.
    while (!tools_.empty())
        tools_.pop_back();
}

template <typename Tool>
Tool* ToolCatalogue::adopt(std::unique_ptr<Tool> tool)
{
    // The raw pointer is taken before the move, which leaves `tool` empty.
    Tool* adopted = tool.get();
    tools_.push_back(std::move(tool));
    return adopted;
}

template <typename Tool>
Tool* ToolCatalogue::create(QWidget* menu)
{
    return adopt(std::make_unique<Tool>(ToolPlacement{.menu = menu}));
}

void ToolCatalogue::createImageTools(QWidget* menu)
{
    preview = create<TestRenderTool>(menu);
    if (menu)
        addSeparator(menu);
    select = create<ArrowTool>(menu);
    clean = create<CleanTool>(menu);
    forcedEdge = create<ForcedEdgeTool>(menu);
}

void ToolCatalogue::createMaskBrushes(QWidget* menu)
{
    for (const MaskBrush& brush : maskBrushes()) {
        // `selectMode` is the index within the mask's array, so the order of `maskBrushes` affects
        // the menu but not the slots. `at` throws for an index above 2.
        brushesFor(brush.targetStatus).at(brush.selectMode) =
            adopt(std::make_unique<SelectTool>(brush, ToolPlacement{.menu = menu}));
    }
}

ToolCatalogue::Brushes& ToolCatalogue::brushesFor(PxPixelStatus status)
{
    switch (status) {
    case PxStForeground:
        return keepBrushes;
    case PxStBackground:
        return deleteBrushes;
    case PxStComplex:
        return blendBrushes;
    // Any status other than the three above lands in the erase brushes, so a new kind of mask
    // needs a case of its own.
    default:
        return eraseBrushes;
    }
}

void ToolCatalogue::createPatchTools(QWidget* menu)
{
    // A braced list is evaluated from left to right, which fixes the menu order as well as the
    // array order.
    patchTools = {create<RegionRectTool>(menu), create<RegionPolyTool>(menu), create<RegionBrushTool>(menu)};
    if (!menu)
        return;
    addSeparator(menu);
    const WkModel* model = WkModel::theModel();
    menu->addActions({model->deleteRegionAction(), model->clearMaskAction(), model->protectAction(),
                      model->autoFillKeepAction(), model->autoFillDeleteAction(),
                      model->previewCutoutAction()});
}

void ToolCatalogue::createWindowActions(QWidget* window)
{
    window->addAction(WkModel::theModel()->deleteForcedEdgeAction());
    addKey(window, tr("Increase Brush Size"), Qt::Key_BracketRight, &BrushingTool::increaseBrushSizeSlot);
    addKey(window, tr("Decrease Brush Size"), Qt::Key_BracketLeft, &BrushingTool::decreaseBrushSizeSlot);
}
