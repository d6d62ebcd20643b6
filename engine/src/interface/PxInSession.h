#pragma once

#include "classification/Blending.h"
#include "classification/KaClassification.h"
#include "interface/PxSigned.h"
#include "interface/Records.h"
#include "interface/Variables.h"
#include "pellux.h"
#include "utility/Utility.h"

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <vector>

class PxInImage;

/// The engine's state for one image, or for one region of it: what a PxSession handle stands for.
/// Its operations are the bodies of the entry points, which have checked the arguments.
class PxInSession : public PxSession, public PxSigned<PxSession> {
public:
    using ByteArray = tarvik::utility::ByteArray;
    using Progress = tarvik::utility::Progress;
    using Rect = tarvik::utility::Rect;

    /// The caller's progress callback with its data.
    struct Listener {
        PxProgressCallback callback = nullptr;
        void* userData = nullptr;
    };

    /// What to render, apart from the images.
    struct MaskRequest {
        std::optional<Rect> bounds{}; ///< In the status image; none for all of it.
        int scale = 1;                ///< Output pixels per status pixel.
        std::span<const PxVectorPath> paths;
        float bandWidth;
        float blendRatio;
        std::span<const PxRegionBlendParams> regions;
    };

    // ---- Life (PxInSession.cpp). Both constructors may throw PxExCancel.

    PxInSession(PxContext& context, const PxImage& picture, const PxAnalysisParameters* parameters,
                Listener listener);
    PxInSession(PxInSession& parent, const PxSelection& region, bool forAnalysis,
                const PxAnalysisParameters* parameters, Listener listener);
    ~PxInSession();

    PxContext& context() const { return context_; }
    const classification::KaClassification& analysis() const { return classification_; }
    Rect bounds() const { return classification_.imageDomain(); }

    /// A session above this one has ended, and the caller may have freed the pixels.
    bool isOrphan() const { return parent_ ? parent_->isOrphan() : isSubSession(); }

    /// The image belongs to this session's context and covers its rectangle.
    bool canEdit(const PxInImage& image) const;
    /// Drops the copy of the image's statuses that a masked sub-session works on, for an image that goes.
    void forgetStatusImage(const PxInImage& image) noexcept { statusImages_.erase(&image); }

    // ---- Tuning variables (SessionVariables.cpp)

    void setAnalysisParameters(const PxAnalysisParameters& parameters);
    void resetVariables();
    PxStatus setVariable(const char* name, float fraction);
    /// Null for an unknown name.
    const PxVariable* findVariable(const char* name) const;

    // ---- Analysis (SessionAnalysis.cpp)

    PxStatus analyseImage(Listener listener);
    PxStatus giveBackAnalysis();

    // ---- Editing and undo (SessionEditing.cpp)

    PxStatus select(const PxInImage& image, const PxSelection& selection, PxPixelStatus newStatus,
                    PxPixelStatus changeable, int bySegments, float tolerance, Listener listener);
    PxStatus setStatus(const PxInImage& image, const ByteArray& statuses, Listener listener);
    PxStatus despeckle(const PxInImage& image, PxPixelStatus statusBits, int size, Listener listener);
    PxStatus smoothSelection(const PxInImage& image, const PxSelection* area, int strength,
                             Listener listener);
    PxStatus autoComplex(const PxInImage& image, float amount, Listener listener);
    PxStatus autoComplexAlternative(const PxInImage& image, float amount, Listener listener);
    PxStatus autoFill(const PxInImage& image, const PxRect* area, std::uint8_t mode, float spread,
                      Listener listener);
    PxStatus pullStatus(const PxInImage& image);
    PxStatus pushStatus(const PxInImage& image);
    PxStatus undo(Listener listener);
    PxStatus redo(Listener listener);
    classification::KaUndoHistory& history() { return classification_.undoHistory; }

    // ---- The cut-out (SessionCutOut.cpp)

    bool hasAnalysis() const;

    /// `output` covers the scaled bounds and `input` the whole picture, and the session has been analysed.
    /// Cancellation and exhausted memory leave as exceptions.
    template <int N>
    PxStatus generateMask(classification::PixelArray<N>& output, const classification::PixelArray<N>& input,
                          const PxInImage& image, const MaskRequest& request, Progress progress);

private:
    /// What a cancelled or failed edit takes back.
    enum class Rollback {
        Action,  ///< The whole group that the caller opened for it.
        OwnSteps ///< No group was opened for it: what the history held before stays.
    };

    bool isSubSession() const { return region_.has_value(); }
    const ByteArray* regionMask() const { return region_ ? region_->mask() : nullptr; }
    /// A sub-session without a mask edits its parent's statuses, and records that in the parent's history.
    bool editsParent() const { return parent_ && !regionMask(); }
    PxInSession& historyOwner() { return editsParent() ? parent_->historyOwner() : *this; }
    /// After the history has been walked: the last selection of each session that shares it may be gone.
    void forgetSharedSelections();

    /// What setStatus() does, on this session's part of the caller's statuses.
    PxStatus setStatusOf(ByteArray status, const ByteArray& statuses, Listener listener);
    /// A sub-session's pull of its parent's statuses into its copy.
    PxStatus takeParentStatuses(const PxInImage& image);

    /// This session's part of the caller's statuses: a view, or, under a mask, a copy made on first use.
    ByteArray statusImageFor(const PxInImage& image);
    /// The same for an operation to work on; a sub-session traces it.
    ByteArray statusArrayFor(const PxInImage& image);

    void publishChangedRect();
    template <typename Point>
    void publishEdgeLines(const std::vector<std::vector<Point>>& polylines);
    void clearEdgeLines();

    void startVariables(const PxAnalysisParameters* parameters);
    void publishVariables();
    void applyVariables();

    /// Redoes the work that changed variables require, or with `force` all of it.
    void analyse(Progress progress, bool force);
    PxStatus abandonAnalysis(PxStatus reason);
    void releaseAnalysis() noexcept;
    void findEdgeLines(Progress progress);
    void concludeAnalysis();

    /// Runs `edit(status, progress)` under a progress sink called `name`, and publishes what it changed.
    template <typename Edit>
    PxStatus runEdit(const char* name, const PxInImage& image, Listener listener, Rollback rollback,
                     const Edit& edit);
    template <typename Edit>
    PxStatus runAnalysedEdit(const char* name, const PxInImage& image, Listener listener, const Edit& edit);
    /// Answers `work()`, or rolls back when that is cancelled or runs out of memory.
    template <typename Work>
    PxStatus attempt(Rollback rollback, const Work& work);

    PxContext& context_;
    PxInSession* parent_ = nullptr;
    std::vector<PxInSession*> children_;
    std::optional<pellux::SelectionRegion> region_;
    classification::KaClassification classification_;
    pellux::Variables registry_;

    /// The copies of a sub-session with a mask.
    std::map<const PxInImage*, ByteArray> statusImages_;

    // What `edgeLines` points into.
    std::vector<PxEdgeLine> edgeLineRecords_;
    std::vector<float> edgeLinePoints_;
};

/// Takes polylines of (row, column) points.
template <typename Point>
void PxInSession::publishEdgeLines(const std::vector<std::vector<Point>>& polylines)
{
    clearEdgeLines();
    for (const auto& polyline : polylines) {
        for (const Point& point : polyline)
            edgeLinePoints_.insert(edgeLinePoints_.end(), {float(point[1]), float(point[0])});
    }
    float* points = edgeLinePoints_.data();
    for (const auto& polyline : polylines) {
        edgeLineRecords_.push_back({points, static_cast<int>(polyline.size()), 0});
        points += 2 * polyline.size();
    }
    edgeLines = polylines.empty() ? nullptr : edgeLineRecords_.data();
    numEdgeLines = static_cast<int>(polylines.size());
}
