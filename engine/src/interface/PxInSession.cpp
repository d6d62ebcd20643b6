/*
 * Builds and tears down sessions, and gives their operations the status pixels they work on. A
 * session spans either a whole picture or a region of a parent session, and parent and child point
 * to each other until one of them is destroyed. A region without a mask reaches through its parent
 * to the image's own statuses, while a masked one works on a private copy per image. Changed areas
 * and edge lines reach the caller through the public record that the session derives from.
 */
#include "interface/PxInSession.h"

#include "interface/PxInImage.h"
#include "utility/PxInProgress.h"

#include <iostream>
#include <sstream>
#include <vector>

using namespace tarvik::utility;

namespace {

/// A public record that holds nothing but the session's rectangle.
PxSession recordOver(int x, int y, int width, int height)
{
    PxSession record{};
    record.x = x;
    record.y = y;
    record.width = width;
    record.height = height;
    return record;
}

/// A copy of the statuses under `mask`, with everything else outside.
ByteArray maskedCopy(const ByteArray& status, const ByteArray& mask)
{
    // Status, mask and copy are indexed by the same picture coordinates, so the status array has
    // to cover the mask's whole domain.
    const Rect area = domainOf(mask);
    ByteArray copy = createArray<std::uint8_t, 2>(area);
    for (int row = area.lbound(0); row <= area.ubound(0); ++row) {
        const std::uint8_t* from = rowPointer(status, row);
        const std::uint8_t* inside = rowPointer(mask, row);
        std::uint8_t* to = rowPointer(copy, row);
        for (int column = area.lbound(1); column <= area.ubound(1); ++column)
            to[column] = inside[column] ? from[column] : PxStOutside;
    }
    return copy;
}

void traceStatusView(const Rect& area)
{
    std::ostringstream text;
    // Prints last indices, not sizes: an area 100 wide and 50 high gives [[0,0], [49,99]].
    text << "status array's dimensions: [[0,0], [" << heightOf(area) - 1 << ',' << widthOf(area) - 1 << "]]\n"
         << "Reindexing from [0,0] to [" << area.lbound(0) << ',' << area.lbound(1) << "]\n";
    std::cerr << text.view();
}

} // namespace

PxInSession::PxInSession(PxContext& context, const PxImage& picture, const PxAnalysisParameters* parameters,
                         Listener listener)
    : PxSession(recordOver(0, 0, picture.width, picture.height)), PxSigned(this), context_(context),
      classification_(pellux::arrayOver<Colour8>(picture), nullptr, true)
{
    PxInProgress sink(listener.callback, listener.userData, "Begin Session", true);
    const Progress progress(&sink);
    startVariables(parameters);
    applyVariables();
    sink.makeDormant();
}

// The initialisers depend on member order: editsParent() reads parent_ and region_, so both have
// to be declared before classification_. Only a region that edits its parent's statuses is handed
// the parent's history.
PxInSession::PxInSession(PxInSession& parent, const PxSelection& region, bool forAnalysis,
                         const PxAnalysisParameters* parameters, Listener listener)
    : PxSession(recordOver(region.x, region.y, region.width, region.height)), PxSigned(this),
      context_(parent.context_), parent_(&parent), region_(region),
      classification_(subArray(parent.classification_.image, region_->bounds()), &parent.classification_,
                      forAnalysis, editsParent() ? &parent.history() : nullptr)
{
    PxInProgress sink(listener.callback, listener.userData, "Begin sub-session", true);
    Progress progress(&sink);

    // A region that borrows its parent's analysis ignores the caller's parameters.
    startVariables(forAnalysis ? parameters : nullptr);
    if (forAnalysis) {
        applyVariables();
    } else {
        // The whole rectangle is reported as changed. If the parent is not analysed yet, its
        // concludeAnalysis() makes the child adopt the result later.
        classification_.growChangedRegion(bounds());
        publishChangedRect();
        if (parent.analysed)
            classification_.adoptParentAnalysis();
    }
    if (const ByteArray* mask = regionMask()) {
        std::vector<morphology::Path> outlines;
        classification_.vectoriseMaskOutline(*mask, outlines, progress);
        publishEdgeLines(outlines);
    }

    progress.report(1);
    sink.makeDormant();
    // Last, so that a construction that fails leaves no trace.
    parent.children_.push_back(this);
}

PxInSession::~PxInSession()
{
    // An orphan's history may be gone with its parent.
    if (editsParent() && !isOrphan())
        history().letGo(this);
    if (parent_)
        std::erase(parent_->children_, this);
    // Children may outlive this session. With parent_ null and region_ still set they answer
    // isOrphan() with true, and so do their own sub-sessions through the chain.
    for (PxInSession* child : children_) {
        child->parent_ = nullptr;
        child->classification_.parent = nullptr;
    }
}

bool PxInSession::canEdit(const PxInImage& image) const
{
    return &image.context() == &context_ && contains(pellux::boundsOf(image), bounds());
}

bool PxInSession::hasAnalysis() const
{
    return classification_.ownAnalysis ? analysed : parent_->analysed;
}

// Without a mask this climbs through unmasked parents until it meets the image's statuses or a
// masked ancestor's copy, and narrows the result to bounds() at each level.
ByteArray PxInSession::statusImageFor(const PxInImage& image)
{
    const ByteArray* mask = regionMask();
    if (!mask)
        return subArray(editsParent() ? parent_->statusImageFor(image) : image.statusArray(), bounds());
    // The image's address is the key, so forgetStatusImage() has to run before an image goes. A
    // copy found here is not refreshed; pullStatus() brings in what the parent has changed since.
    auto copy = statusImages_.find(&image);
    if (copy == statusImages_.end())
        copy = statusImages_.emplace(&image, maskedCopy(image.statusArray(), *mask)).first;
    return copy->second;
}

ByteArray PxInSession::statusArrayFor(const PxInImage& image)
{
    ByteArray status = statusImageFor(image);
    if (isSubSession())
        traceStatusView(bounds());
    return status;
}

void PxInSession::publishChangedRect()
{
    // Publishing consumes the region, so each change is reported once. Rows 5 to 9 and columns 2
    // to 4 become x 2, y 5, width 3, height 5. With no change the width must come out as 0, which
    // despeckle() tests.
    const Rect changed = classification_.changedRegion.value_or(emptyRect());
    classification_.changedRegion.reset();
    changedX = changed.lbound(1);
    changedY = changed.lbound(0);
    changedWidth = widthOf(changed);
    changedHeight = heightOf(changed);
}

void PxInSession::clearEdgeLines()
{
    edgeLines = nullptr;
    numEdgeLines = 0;
    // Their storage too, which the lines of a large picture make large.
    edgeLineRecords_ = std::vector<PxEdgeLine>();
    edgeLinePoints_ = std::vector<float>();
}
