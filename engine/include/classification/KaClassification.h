#pragma once

#include "classification/GlobalClassification.h"
#include "classification/KaUndoHistory.h"
#include "classification/LastSelection.h"
#include "classification/Segmentation.h"
#include "classification/selectFrom.h"
#include "morphology/outlines.h"
#include "pellux.h"
#include "utility/Utility.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace classification {

/// Stands in for a vector of flags that nobody reads.
struct DummyVector {
    bool& operator[](int) { return flag; }
    bool flag = false;
};

/// A session's analysis, last selection and undo history. It does not own the statuses: each editing
/// operation is given a status array in root-image coordinates that covers the image, proposes new statuses
/// in `selectionMap`, and commits them with recordStatusChange(). A pixel without a class is never changed.
///
/// Whatever takes a Progress may throw PxExCancel, and anything may run out of memory. The status array is
/// then either untouched or changed by whole steps of the history, which rollBack() takes back.
class KaClassification : public Segmentation {
public:
    /// Shares `pixels`. The parent, null for a root session, must outlive this object. One that edits the
    /// statuses of another records its edits in that one's `sharedHistory`, which must outlive it too: an
    /// XOR step is exact only while every change to its pixels goes through the same history.
    KaClassification(const ColourArray<std::uint8_t>& pixels, KaClassification* parentClassification,
                     bool analysesItself, KaUndoHistory* sharedHistory = nullptr);

    Rect imageDomain() const { return domainOf(image); }

    // ---- Analysis

    /// Brings the features, the segments and the class map up to date with the settings. Pixels where `mask`,
    /// if given, is 0 belong to no segment.
    void analyseImage(const ByteArray* mask, Progress progress);

    /// Computes `features` from `image`, unless `featureState` says that they are current.
    void computeFeatures(Progress progress = {});

    /// Writes `classMap`, in place, and `classCount` for the level `classLevel`, where -1 counts as 0.
    void classifyGlobally(Progress progress);

    /// Appends the smoothed boundaries between segments.
    void vectoriseSegmentEdges(std::vector<morphology::Polyline>& outlines, Progress progress = {});

    /// Gives back all that the analysis holds, and of a sub-session that works on its parent's analysis the
    /// views that keep the parent's memory alive. The next analyseImage() starts from the features, as the
    /// first one does; the class numbers of the pyramid go on from where they were.
    void releaseAnalysis() noexcept;

    // ---- Sub-sessions

    /// Takes views of the parent's analysis, which must be complete. Needed again after each one.
    void adoptParentAnalysis();

    /// Appends the closed outlines of the regions of `mask`, with only their corners. Reports while it copies
    /// the mask and while it traces.
    static void vectoriseMaskOutline(const ByteArray& mask, std::vector<morphology::Path>& outlines,
                                     Progress progress = {});

    // ---- Editing

    /// Makes the pixels that a stroke reaches the last selection, and gives them the bits `writeMask` of
    /// `newStatus`. The stroke is `bounds`, narrowed by `mask` if that is given, and reaches only pixels that
    /// pass selectFrom() with `changeable` and `testMask`. All modes but PxSelectExact need an analysis, and
    /// work on colour classes that widen with `strength` (0..7).
    ///
    /// When `newStatus` equals `changeable` it only selects. When either is a qualifier, the change enters no
    /// history and is made after the last report, so that a cancelled request has changed nothing.
    void select(const KaBounds<2>& bounds, const ByteArray* mask, ByteArray& status, int mode,
                PxPixelStatus newStatus, PxPixelStatus writeMask, PxPixelStatus changeable,
                PxPixelStatus testMask, int strength, Progress progress);

    /// Replaces the selection map by proposals for the areas of one label that the stroke touches, as far as
    /// `lastSelection` admits their pixels, and grows its domain. Raises `incident[label]` for each. `Flags`
    /// is `std::vector<bool>` or DummyVector. Does nothing when `bounds` lies outside the image.
    template <typename Flags>
    void selectIncidentSegments(Flags& incident, const IntArray& labelMap, const KaBounds<2>& bounds,
                                const ByteArray* stroke, const ByteArray& status);

    /// Copies whole status bytes as one step, where the two arrays overlap and neither holds 0. The step
    /// leaves out the qualifiers of pixels that have a class before and after. Forgets the last selection.
    void setStatus(ByteArray& target, const ByteArray& source);

    /// After a selection of Keep or Delete, lays a Blend band along the edge between it and the opposite
    /// class nearby; `amount` scales the band's width. Unless the selection was exact, also fills the holes
    /// that it encloses. One step. Needs an analysis.
    void autoComplex(ByteArray& status, float amount, Progress progress);

    /// autoComplex() that also removes the Blend between the selection and earlier pixels of its class.
    void autoComplexAlternative(ByteArray& status, float amount, Progress progress);

    /// Gives the unassigned pixels of `target` inside `bounds` (null: all of it) the class opposite to
    /// `mode`, which is Keep or Delete, and lays a Blend band where they met that class. `widthFactor` scales
    /// the band; with 0, or without an analysis, there is none. Pixels with a qualifier stay, and hold the
    /// band off. One step in `history`. `target` may be a part of the status array.
    void autoFill(ByteArray& target, const KaBounds<2>* bounds, PxPixelStatus mode, float widthFactor,
                  KaUndoHistory* history, Progress progress);

    /// Adds to the last selection the holes that it encloses and that fit in a `size` square, as far as their
    /// pixels have one of the classes `extra`. One step. Never removes an island.
    void despeckleSelection(ByteArray& target, PxPixelStatus extra, int size, Progress progress);

    /// Rounds off the last selection with a radius of half of `size`. With empty `bounds`, the pixels that
    /// drop out become unassigned. Otherwise they return to their statuses before the selection's latest
    /// step, if it recorded one, and the part of the selection inside `bounds` and `mask` is kept. Leaves a
    /// selection of a qualifier alone.
    void smoothSelection(const KaBounds<2>& bounds, const ByteArray* mask, ByteArray& target, int size,
                         Progress progress);

    /// Gives other pixels to Keep or Delete where, in square blocks of growing size, their colour lies at an
    /// end of the range that only one of the two reaches. If it decides any, that is a group of its own in
    /// `history`.
    void multiScaleFill(ByteArray& target, KaUndoHistory& history, Progress progress);

    /// Makes the opaque pixels unassigned and puts the others outside. Cannot be undone.
    void statusFromAlpha(ByteArray& target);

    /// Signed distances over `area` to the smoothed outlines of Keep (component 0) and of Delete (component
    /// 1), negative inside. Far from every outline they are half the largest float.
    Array2<blitz::TinyVector<float, 2>> outlineVectorField(const ByteArray& status, const Rect& area) const;

    /// Complains on the standard error stream and answers PxRefused.
    static int notYetImplemented();

    // ---- Committing and undoing

    /// Over the last selection's domain, writes the bits `lastSelection.writeMask` of every proposal into
    /// `target`, as one step in `history` if that is given. If it throws, `target` is unchanged. A qualifier
    /// that it writes stays out of the step, as it does for setStatus(): undoing never changes one.
    void recordStatusChange(ByteArray& target, KaUndoHistory* history);
    /// The same in the undo history, except that where no pixel would change nothing is recorded, the
    /// selection stays as it was, and the answer is false.
    bool recordAnyStatusChange(ByteArray& target);

    // Each of the three also forgets the last selection.
    void undo() noexcept { undoHistory.undoGroup(*this); }
    void redo() noexcept { undoHistory.redoGroup(*this); }
    /// Undoes and forgets the open group, if there is one.
    void rollBack() noexcept { undoHistory.rollBack(*this); }

    void growChangedRegion(const Rect& area);

    // ---- State

    KaClassification* parent;
    const bool ownAnalysis; ///< False for a sub-session that works on its parent's analysis.
    const ColourArray<std::uint8_t> image;

    /// Each pixel's proposed status, 0 for none. Means something only inside `lastSelection.domain`.
    ByteArray selectionMap;
    ByteArray paddedSelectionMap; ///< Its storage, with a border of ones at which floods stop.
    LastSelection lastSelection;
    KaUndoHistory ownHistory; ///< Unused while another history is shared.
    KaUndoHistory& undoHistory;
    /// Bounds all that was written to a status array since the session last published and reset it.
    std::optional<Rect> changedRegion;

    enum FeatureState { FeaturesStale = 0, FeaturesCurrent = 2 };
    FeatureState featureState = FeaturesStale;
    int textureSize = 1;        ///< The features ignore detail up to this many pixels.
    float rankFraction = 0.16f; ///< The share of outliers that their rank filters pass over.
    int maxBits = 8;

    GlobalClassification globalClassification;
    IntArray classMap;       ///< Each pixel's colour class, below `classCount`.
    IntArray paddedClassMap; ///< Its storage.
    int classLevel = -1; ///< The pyramid level of `classMap`; -1 is level 0, with strokes going by segments.
    int classCount = 0;

    int outlineFilter = 5; ///< This and the next two make up a morphology::OutlineStyle.
    float outlineSimplify = 1;
    float outlineSmoothing = 1;

    float opaqueFraction = 1; ///< A pixel is opaque from this share of full alpha on.
    int blendSmooth = 5;
    int blendCareful = 16; ///< By how much one side must lead to own an end of a colour range.
    int blendGreedy = 8;   ///< How far inwards such an end reaches.

private:
    friend class AutoComplex;

    void resetSelectionMap();

    /// Notes that an operation on the last selection has ended, and whether it recorded the latest step.
    void markSelection(bool recordedStep);
    /// Forgets the last selection if a step has been recorded since its latest operation. Only another
    /// session that shares the history records one without forgetting or replacing the selection.
    void forgetStaleSelection();

    /// The classification that holds the analysis which this one works on.
    KaClassification& analysisOwner() { return ownAnalysis || !parent ? *this : parent->analysisOwner(); }

    /// Proposes the last selection's status for a span of one status, and grows the domain.
    void propose(int row, int first, int last, const ByteArray& status);
    /// Puts `newStatus` into the proposals for those pixels of a span whose status is `wanted`, by the last
    /// selection's masks, and grows the domain.
    void proposeOver(int row, int first, int last, const ByteArray& status, PxPixelStatus wanted,
                     PxPixelStatus newStatus);
    /// proposeOver() that grows `reached` instead of the domain, so that bands of rows may propose side by
    /// side.
    void proposeOver(int row, int first, int last, const ByteArray& status, PxPixelStatus wanted,
                     PxPixelStatus newStatus, Rect& reached);

    // The steps of select().
    /// Returns whether the class map had to be made again.
    bool chooseClassLevel(int level, Progress progress);
    void reach(const Rect& bounds, const ByteArray* mask, const ByteArray& status, Progress progress);
    void selectExactly(const Rect& bounds, const ByteArray* mask, const ByteArray& status);
    /// selectIncidentSegments() over the segments' labels, flooded in bands of rows side by side.
    void selectStrokedSegments(const Rect& bounds, const ByteArray* stroke, const ByteArray& status);
    void growIntoMarkedClasses(const std::vector<bool>& marked, const IntArray& labelMap,
                               const ByteArray& status);
    void markStrokeClasses(std::vector<bool>& marked, const Rect& bounds, const ByteArray* mask,
                           const ByteArray& status) const;
    void selectMarkedClasses(const std::vector<bool>& marked, const ByteArray& status);
    void proposeTakenPixels(const ByteArray& status);

    void despeckle(ByteArray& target, PxPixelStatus extra, int size, Progress progress);
    void smoothLastSelection(const Rect& bounds, const ByteArray* mask, ByteArray& target, int size,
                             bool restricted, Progress progress);

    bool classMapStale_ = false; ///< A change of level was interrupted.
};

} // namespace classification
