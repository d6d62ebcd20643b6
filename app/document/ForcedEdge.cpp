/*
 * Keeps a forced edge's line, its mask and the state of its stamp in the engine. Reshaping only
 * marks the stamp as stale; `resubmitForcedEdges` later finds the mark, clears all stamps and
 * submits every edge that is not a draft again.
 */
#include "document/ForcedEdge.h"

#include "document/PelluxThread.h"
#include "document/WkModel.h"
#include "document/commands/PxCmdSelect.h"

#include <algorithm>
#include <utility>

namespace {

const QString PolyKey = QStringLiteral("poly_");
const QString WidthKey = QStringLiteral("width_");

// A stored 1 becomes 2 and a stored 40 becomes 16.
int storedWidth(const QVariant& variant)
{
    const int width = variant.toMap().value(WidthKey).toInt();
    // 0 is a project that stores no width.
    return width == 0 ? 0 : std::clamp(width, ForcedEdge::MinWidth, ForcedEdge::MaxWidth);
}

QPen selectionPen()
{
    // The line is in image coordinates, where a working pixel is as wide as the resolution's
    // divisor.
    const double oneWorkingPixel = WkModel::theModel()->resolution();
    return {QBrush(Qt::color1), oneWorkingPixel, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin};
}

} // namespace

ForcedEdge::ForcedEdge(const ImagePointF& first, int width)
    : poly_(first, ov::Polygon::Openness::Open), width_(width)
{
    WkModel::theModel()->addForcedEdge(this);
}

ForcedEdge::ForcedEdge(const QVariant& variant)
    : poly_(variant.toMap().value(PolyKey)), width_(storedWidth(variant))
{}

QVariant ForcedEdge::toVariant() const
{
    QVariantMap map = mapOfType(Type::ForcedEdge);
    map[PolyKey] = poly_.toVariant();
    map[WidthKey] = width_;
    return map;
}

void ForcedEdge::setWidth(int width)
{
    // The new width is stored in any case. It counts as a change only if it differs from the old
    // one and the model holds the edge.
    if (std::exchange(width_, width) != width && WkModel::theModel()->hasArrowTarget(this))
        WkModel::theModel()->countSettingChange();
}

const QImage* ForcedEdge::selectionImage()
{
    return poly_.rasterised(selectionPen(), Qt::NoBrush).mask();
}

Shape::MaskMaker ForcedEdge::selectionMaker() const
{
    return poly_.pxSelectionMaker(selectionPen(), Qt::NoBrush);
}

bool ForcedEdge::selectionFoundNoRoom() const
{
    return poly_.pixelState().foundNoRoom();
}

void ForcedEdge::dropSelection()
{
    poly_.clearPixelState();
}

const PxVectorPath* ForcedEdge::vectorPath()
{
    pathPoints_.clear();
    for (const ImagePointF& vertex : poly_.vertices()) {
        const QPointF point = toWorkingResolution(vertex);
        pathPoints_.push_back(static_cast<float>(point.x()));
        pathPoints_.push_back(static_cast<float>(point.y()));
    }
    // Set after the loop, because growing the vector may move its storage and leave an earlier
    // pointer dangling. The count is of vertices, not floats: three vertices make six floats.
    vectorPath_ = {pathPoints_.data(), static_cast<int>(poly_.vertices().size()), static_cast<float>(width_)};
    return &vectorPath_;
}

bool ForcedEdge::isActive() const
{
    return WkModel::theModel()->activeForcedEdge() == this;
}

void ForcedEdge::activate()
{
    WkModel::theModel()->setActiveForcedEdge(this);
}

void ForcedEdge::deactivate()
{
    // Without this test, deactivating one edge would deselect another that is active.
    if (isActive())
        WkModel::theModel()->setActiveForcedEdge(nullptr);
}

void ForcedEdge::reshaped()
{
    dropSelection();
    hasStaleStamp_ = true;
}

void ForcedEdge::beginEngineWork()
{
    // Its mask is made as it is stamped, and where that finds no room, the stamp says so.
    hasStaleStamp_ = stampLacksRoom_ = false;
    // The flags are cleared before this call because an idle queue starts the command at once, and
    // clearing them afterwards could wipe out a failure it has just reported.
    PelluxThread::instance()->submit(new PxCmdSelect(WkModel::theModel(), this));
}

bool forcedEdgesChanged()
{
    return std::ranges::any_of(WkModel::theModel()->forcedEdges(), &ForcedEdge::hasStaleStamp);
}

void reapplyForcedEdges()
{
    WkModel* model = WkModel::theModel();
    // Goes first, as the queue runs in order of submission. It removes the marks of unchanged
    // edges too, which is why the loop stamps them all and not just the stale ones.
    PelluxThread::instance()->submit(new PxCmdSelect(model, nullptr, PxStForcedEdge, PxStUnassigned, false));
    for (ForcedEdge* edge : withoutDrafts(model->forcedEdges()))
        edge->beginEngineWork();
}

void resubmitForcedEdges()
{
    if (forcedEdgesChanged())
        reapplyForcedEdges();
}
