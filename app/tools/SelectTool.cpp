#include "tools/SelectTool.h"

#include "document/PelluxThread.h"
#include "document/SegmentationStuff.h"
#include "document/WkModel.h"
#include "document/WorkingResolution.h"
#include "document/commands/PxCmdSelect.h"
#include "document/overlay/WkStatusArray.h"
#include "document/shapes/WkBrushing.h"
#include "support/HelpLinks.h"
#include "support/MainFrame.h"
#include "support/OvAppPrefsStore.h"
#include "tools/ToolOptions.h"
#include "widgets/PersistentWidget.h"

#include <QBoxLayout>
#include <QLabel>

#include <utility>

namespace {

constexpr int GapBetweenBoxes = 10;

/// The edges that would bound a stroke: the active patch's own, or the image's.
SegmentationStuff* edgesOfStrokes(const WkModel& model)
{
    SegmentationStuff* edges = model.currentSegmentationStuff();
    return edges->isChecked() ? edges : model.imageSegmentationStuff();
}

/// Whether the edges that would bound a stroke have been found, or are being found, or are to be looked for
/// again when the stroke asks for them.
bool hasOrAwaitsEdges(const WkModel& model)
{
    const SegmentationStuff* edges = edgesOfStrokes(model);
    return edges->isAnalysed() || edges->pendingAnalysis() || edges->awaitsAnotherTry();
}

/// How long the status bar says that a stroke changed nothing.
constexpr int NothingPaintedMilliseconds = 5000;

/// Whether the stroke reaches a pixel of the picture. Transparent pixels lie outside it, no brush changes
/// them, and they never become part of it. True while the statuses are not known.
bool reachesPicture(const Brushing& stroke, const QImage& statuses)
{
    const QImage& painted = stroke.mask();
    if (statuses.size() != painted.size())
        return true;
    const QRect area = rectToWorkingResolution(stroke.boundingRect()).toAlignedRect() & painted.rect();
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const uchar* bits = painted.constScanLine(y); // Format_Mono: the first pixel in the high bit
        const uchar* status = statuses.constScanLine(y);
        for (int x = area.left(); x <= area.right(); ++x) {
            if (((bits[x >> 3] >> (7 - (x & 7))) & 1) && status[x] != PxStOutside)
                return true;
        }
    }
    return false;
}

} // namespace

SelectTool::SelectTool(const MaskBrush& brush, const ToolPlacement& placement)
    : BrushingTool(brush.identity(), placement), targetStatus_(brush.targetStatus),
      selectMode_(brush.selectMode)
{
    setOptionsPage(buildOptionsPanel());
}

PxPixelStatus SelectTool::overwritableStatuses() const
{
    PxPixelStatus statuses = PxStClasses;
    for (const auto& [status, box] : protectBoxes_) {
        if (box && box->isChecked())
            statuses ^= status;
    }
    return statuses;
}

bool SelectTool::isAllowed() const
{
    return isImageOpen() && (!needsSegmentation() || hasOrAwaitsEdges(*WkModel::theModel()));
}

QColor SelectTool::maskColour() const
{
    switch (targetStatus_) {
    case PxStForeground:
        return userColour(UserColour::KeepMask);
    case PxStBackground:
        return userColour(UserColour::DeleteMask);
    case PxStComplex:
        return userColour(UserColour::BlendMask);
    default:
        return Qt::gray;
    }
}

Shape::Face SelectTool::faceFor(const ArrowTarget* target) const
{
    return target->isActive() ? Shape::Face::Outline : Shape::Face::Plain;
}

void SelectTool::beginStroke(const ImagePointF& point)
{
    WkModel* model = WkModel::theModel();
    if (WkRegion* patch = model->activeRegion(); patch && !patch->shape()->contains(point))
        deactivatedPatch_ = model->setActiveRegion(nullptr, WkModel::Deactivation::Silent);
}

void SelectTool::submitStroke(std::unique_ptr<WkBrushing> stroke)
{
    // Such a stroke would still open an action, and take away what could be redone.
    if (!reachesPicture(stroke->brushing(), WkModel::theModel()->statusArray()->statusImage())) {
        showStatusMessage(tr("Nothing was painted: the stroke lies only on transparent pixels, outside the "
                             "picture."),
                          NothingPaintedMilliseconds);
        return;
    }
    if (needsSegmentation())
        edgesOfStrokes(*WkModel::theModel())->tryAgainIfAwaited();
    PelluxThread::instance()->submit(new PxCmdSelect(WkModel::theModel(), stroke.release(),
                                                     overwritableStatuses(), targetStatus_, selectMode_,
                                                     /*noAutoComplex=*/false));
}

void SelectTool::strokeEnded()
{
    WkModel* model = WkModel::theModel();
    const QPointer<WkRegion> patch = std::exchange(deactivatedPatch_, nullptr);
    if (patch && model->hasArrowTarget(patch))
        model->setActiveRegion(patch);
}

QWidget* SelectTool::buildOptionsPanel()
{
    auto* panel = new QWidget;
    QHBoxLayout* row = newOptionsRow(panel);
    row->setSpacing(GapBetweenBoxes);
    row->addWidget(new QLabel(tr("Protect Mask: ")));
    row->addWidget(newProtectBox(PxStForeground, "Keep", tr("Keep")));
    row->addWidget(newProtectBox(PxStBackground, "Delete", tr("Delete")));
    row->addWidget(newProtectBox(PxStComplex, "Blend", tr("Blend")));
    return panel;
}

QCheckBox* SelectTool::newProtectBox(PxPixelStatus status, const QString& key, const QString& maskName)
{
    auto* box = new PersistentWidget<QCheckBox, bool>(nullptr, toolSettingsGroup(name()), key, false, true);
    box->setText(maskName);
    box->setToolTip(tr("Protect any existing %1 Mask").arg(maskName));
    box->setStatusTip(box->toolTip());
    box->setWhatsThis(tr("<p><b>Protect %1 Mask</b></p><p>Checking this prevents any existing <b>%1 Mask</b> "
                         "from being changed when using this brush.</p>")
                          .arg(maskName) +
                      learnMoreParagraph(HelpPage::BrushTools));
    protectBoxes_.push_back({status, box});
    return box;
}
