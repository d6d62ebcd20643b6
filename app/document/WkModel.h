#pragma once

#include "document/DirtyHint.h"
#include "document/WkSession.h"
#include "document/WorkingResolution.h"
#include "document/overlay/StatusSnapshot.h"
#include "support/Geometry.h"

#include <pellux.h>

#include <QColor>
#include <QImage>
#include <QList>
#include <QObject>
#include <QVariant>

#include <functional>
#include <memory>

class ArrowTarget;
class BlendingStuff;
class ForcedEdge;
class ImageModel;
class OvSourceImage;
class ProjectContent;
class QAction;
class QCursor;
struct RevertClearing;
class SegmentationStuff;
class WkBrushing;
class WkRegion;
class WkStatusArray;
class WkTool;
struct EdgeFindingParams;
namespace ov {
class Rectangle;
}
Q_MOC_INCLUDE("document/WkRegion.h")
Q_MOC_INCLUDE("image/OvSourceImage.h")
Q_MOC_INCLUDE(<QCursor>)

/// The one document: a photograph, its masks, patches and forced edges, and its cut-out.
///
/// It lives on the GUI thread and never waits for the engine: it submits commands to `PelluxThread`, whose
/// finishing steps report back.
class WkModel : public QObject {
    Q_OBJECT

public:
    /// Whether dropping the active patch also emits `activeRegionReady(nullptr)`.
    enum class Deactivation { Silent, Announced };

    /// Made on first use.
    static WkModel* theModel();
    /// To be called after the `PelluxThread` is gone.
    static void destroyInstance();

    // The image and its engine session (WkModelSession.cpp)

    /// Closes the document, installs an image and opens its session. A null `output` becomes a copy of the
    /// source. False, and the document is as it was, when an image is not valid or that copy does not fit
    /// in memory; the user is told of the memory.
    /// Stand-alone, the model owns both images from this call on, whatever it answers. A host's images stay
    /// the host's, and stay installed from one document to the next: the arguments are then ignored.
    bool setImage(WkSession::SettingsPreservation preservation, WkSession::LoadKind loadKind,
                  OvSourceImage* source, OvSourceImage* output);
    /// Cancels what can be cancelled and closes the document. Always true.
    bool closeImage();
    /// The working resolution that `setImage` with `preservation` gives a new image of `size`, as the model
    /// stands now. The answer may be called on any thread.
    std::function<int(QSize size)> divisorForNewImage(WkSession::SettingsPreservation preservation) const;
    /// Makes ahead, on the thread that read the images, what opening them would make on the window's thread
    /// before it closes the old document: a copy of `source` for a null `output`, and the working copy for
    /// `divisor`. Whatever does not fit is left to the opening, which tells of it as ever.
    static void prepareImages(const OvSourceImage& source, std::unique_ptr<OvSourceImage>& output,
                              int divisor);

    /// Null while no image is installed.
    OvSourceImage* sourceImage() const { return segImg_; }
    OvSourceImage* outputImage() const { return blendImg_; }
    /// What the user is told the picture is: its file's name, else what it came as, which a project saved
    /// from it keeps. Empty without a picture, or where nothing is known of it.
    QString pictureName() const;
    /// The whole image; empty without one.
    ImageRectF imageRect() const;
    /// The source at working resolution; a null image without one.
    QImage workingImage() const;
    QSize workingSize() const;

    /// The divisor: a working pixel covers this many image pixels each way.
    int resolution() const { return resolution_; }
    /// Starts the session afresh at another divisor, after asking the user when masks would be lost.
    void setResolution(int divisor);
    /// Picks the divisor for a new image.
    void chooseResolution(unsigned pixelCount);

    WkSession::LoadKind loadKind() const { return loadKind_; }
    /// Whether closing the document loses no work.
    bool isPristine() const;
    /// The same, but for steps to undo or redo, which may have changed nothing.
    bool isPristineButForSteps() const;
    /// The user has changed a setting that is saved with the document but goes to no command: the document
    /// has unsaved work, as after a stroke.
    void countSettingChange();
    /// Whether the image is analysed, or about to be, and has Keep or Delete marks. An analysis that ran out
    /// of memory is about to be tried again.
    bool isReadyForCutout() const;
    /// Submits the image's analysis again if it ran out of memory; for work that needs the edges.
    void askAgainForEdges();
    /// Before a document that may replace this one is read: has the engine give back what finding the image's
    /// edges built, which the next document will not need and this one can find again with
    /// `askAgainForEdges`. Only while the engine is idle, so that the caller may wait for it; answers whether
    /// it was asked. Where the system gives the engine no thread for it, the edges stay, the user is told
    /// that `purpose` (by default the release itself) cannot be done, and `refused` is called.
    bool releaseEdgesOfImage(const QString& purpose = {}, std::function<void()> refused = {});
    unsigned numUndo() const { return numUndo_; }
    unsigned numRedo() const { return numRedo_; }

    // Projects (WkModelProject.cpp)

    /// Needs an image. Throws `std::bad_alloc` where what is to be stored finds no room, or did not when it
    /// was last taken: stored empty, it would be lost.
    QVariant toVariant() const;
    /// The same, but the pictures of their own that it holds are packed only when `writeVariant` writes
    /// them, straight into its device, and the bitmaps of painted patches made then, one at a time. The
    /// document must stay still until then.
    QVariant toVariantPackedWhenWritten() const;
    /// Closes the document and opens the project, as `setImage` opens an image: false, and the document is
    /// as it was, when the working copy does not fit in memory. The user is told.
    bool loadProject(ProjectContent content);
    /// `ProjectContent::read`, then `loadProject`. False, and nothing has changed, when the map is damaged
    /// or the project does not fit.
    bool fromVariant(const QVariant& variant);

    // Settings. Loading a project replaces the image-wide records.

    SegmentationStuff* imageSegmentationStuff() const { return imageSmeg_.get(); }
    BlendingStuff* imageBlendingStuff() const { return imageBlendage_.get(); }
    /// The active patch's, or else the image's.
    SegmentationStuff* currentSegmentationStuff() const;
    /// Whose found edges the canvas shows while `patch`, or no patch, is active: the patch's own, or else
    /// the image's.
    const SegmentationStuff* edgesShownWith(const WkRegion* patch) const;
    BlendingStuff* currentBlendingStuff() const;

    // Patches, forced edges and strokes (WkModelObjects.cpp)

    /// In drawing order.
    const QList<WkRegion*>& regions() const { return regions_; }
    const QList<ForcedEdge*>& forcedEdges() const { return forcedEdges_; }
    /// The patches, then the forced edges.
    QList<ArrowTarget*> arrowTargets() const;
    bool hasArrowTarget(const ArrowTarget* target) const;
    const QList<WkBrushing*>& brushings() const { return brushings_; }

    void addRegion(WkRegion* patch);
    /// Takes a listed patch out of the document. It is deleted when the engine has let go of it.
    void removeRegion(WkRegion* patch);
    void addForcedEdge(ForcedEdge* edge);
    /// Deletes a listed forced edge. Its marks stay until `reapplyForcedEdges`.
    void removeForcedEdge(ForcedEdge* edge);
    /// Takes a listed forced edge out of the document as `removeForcedEdge` does, but leaves it to the
    /// caller, who may put it back. Null for one that is not listed.
    std::unique_ptr<ForcedEdge> takeForcedEdge(ForcedEdge* edge);
    /// Lists again, at `index` and active where it was, an edge that `takeForcedEdge` took out.
    void putBackForcedEdge(ForcedEdge* edge, qsizetype index, bool active);
    void deleteAllArrowTargets();
    void addBrushing(WkBrushing* stroke);
    void removeBrushing(WkBrushing* stroke);

    /// At most one patch or forced edge is active.
    WkRegion* activeRegion() const { return activeRegion_; }
    ForcedEdge* activeForcedEdge() const { return activeForcedEdge_; }
    ArrowTarget* activeArrowTarget() const;
    /// Makes the patch (or none) active and has it drawn on top. Returns the one that was active.
    WkRegion* setActiveRegion(WkRegion* patch, Deactivation deactivation = Deactivation::Announced);
    void setActiveForcedEdge(ForcedEdge* edge);
    void announceActiveRegionReady(WkRegion* patch);

    /// The rectangles of the preview tool and the zoom tool; null when there is none. Setting one starts a
    /// rectangle of no size at the corner.
    ov::Rectangle* testRenderRect() const { return testRenderRect_.get(); }
    void setTestRenderRect(const ImagePointF& corner);
    void clearTestRenderRect();
    ov::Rectangle* zoomRect() const { return zoomRect_.get(); }
    void setZoomRect(const ImagePointF& corner);
    void clearZoomRect();

    // What the menus offer for the active patch or forced edge (WkModelActions.cpp)

    QAction* deleteRegionAction() const { return deleteRegionAction_; }
    QAction* deleteForcedEdgeAction() const { return deleteForcedEdgeAction_; }
    QAction* clearMaskAction() const { return clearMaskAction_; }
    QAction* protectAction() const { return protectAction_; }
    QAction* autoFillKeepAction() const { return autoFillKeepAction_; }
    QAction* autoFillDeleteAction() const { return autoFillDeleteAction_; }
    QAction* previewCutoutAction() const { return previewCutoutAction_; }

    /// Despeckles the masks in `statusMask`: any of Keep, Delete and Blend.
    void cleanStatuses(unsigned statusMask);
    void cleanLastSelection();
    /// Clears every protection mark, and marks each protected patch again.
    void reapplyProtections();
    /// Where the engine's protection marks, or its forced-edge marks, may not be the document's, as where a
    /// command that was to change them found no thread: they are all put again ahead of the next command.
    void oweProtections();
    void oweForcedEdges();
    /// Makes the cut-out a copy of the source again, in its turn on the engine's queue: after any cut-out
    /// that is under way.
    void revertImage();
    enum class RevertScope {
        Masks,         ///< Revert Mask: Keep, Delete and Blend.
        MasksAndMarks, ///< Revert All: the marks of every forced edge and protection too.
    };
    /// Clears the masks in `scope` and then makes the cut-out a copy of the source again; where a clearing is
    /// left undone, the cut-out stays as it was, as the masks do.
    void revertMasks(RevertScope scope, std::function<void(const RevertClearing&)> whenDone = {});
    /// Revert All: clears every mask and mark, and then takes every patch and forced edge out of the
    /// document. Where the clearing is left undone for want of memory or of a thread, the objects stay with
    /// the masks, and their marks are put again: the user is told that all stays as it was. A Cancel leaves
    /// the masks alone, and the objects go all the same.
    void revertAll();

    // Pixels, and repainting (WkModel.cpp)

    WkStatusArray* statusArray() const { return statusArray_.get(); }
    /// Each is null when there is no such image.
    const QImage* statusImage() const;
    const QImage* statusOverlayImage() const;
    const QImage* highlightImage() const;
    const QImage* cutoutImage() const;

    /// The opaque colour of the working pixel; black outside the image.
    QColor colourAt(const ImagePointF& point) const;
    /// The status byte of the working pixel; 0 outside the image.
    int statusAt(const ImagePointF& point) const;

    /// Repaints the active patch, or else the whole image.
    void refreshActiveRegionOverlay();

    // For the commands' preparing and finishing steps

    PxContext* engineContext() const { return engineContext_; }
    void setEngineContext(PxContext* context) { engineContext_ = context; }
    /// Null until the session has begun, and from the moment that it is to end.
    PxSession* rootSession() const;
    PxImage* engineStatusImage() const;
    /// False from the moment that the session is to end until the next one is asked for. The commands that
    /// would have set it up are then out of date.
    bool isSessionWanted() const { return sessionWanted_; }
    /// Whether the next session, of a document just opened or at a new Workspace Resolution, waits for the
    /// queue to drain before it begins. The window is disabled meanwhile, and the document is to stay.
    bool waitsForNextSession() const { return isWaitingForQueue_; }

    /// All zero without an image.
    PxImage workingImageView() const;
    PxImage sourceMasterView() const;
    PxImage outputMasterView() const;

    /// Attaches the engine's status image, with the snapshot of its masks where one was taken already.
    void setStatusImage(PxImage* image, StatusSnapshot snapshot = {});
    /// Detaches as `setStatusImage(nullptr)` does, and hands over the snapshot of the masks, for its holder
    /// to give back where that costs the window nothing.
    QImage detachStatusImage();
    void sessionBegun(const EdgeFindingParams& engineDefaults, WkSession::SettingsPreservation preservation);
    /// The engine has taken over the masks of a project.
    void projectMasksRestored();
    void setUndoCounts(unsigned undo, unsigned redo);
    /// The session, the root session or a patch's, in which the latest selection was made; null when an undo,
    /// a redo or anything else has ended it. Only the engine knows whether it still has pixels.
    PxSession* latestSelectionSession() const { return latestSelectionSession_; }
    void setLatestSelectionSession(PxSession* session) { latestSelectionSession_ = session; }
    /// Takes a new snapshot of the statuses and repaints the image.
    void refreshAfterCommand();
    /// What `revertImage` does, on this thread.
    void copySourceToOutput();
    /// While the engine's thread copies the source into this output, the cut-out on show is the source,
    /// which the copy makes of it, and never a cut-out half copied over. Null for none.
    void setOutputBeingReverted(const OvSourceImage* output) { outputBeingReverted_ = output; }
    /// What follows the copy of `copySourceToOutput`, where the engine's thread has copied the pixels (or
    /// found that they could not be).
    void sourceCopiedToOutput(bool copied);
    /// The document has rendered into the output, or taken it back to the picture: a project saved from now
    /// on stores that, and no longer the output that the project held under a host.
    void dropKeptProjectOutput();
    /// Under a host, whose output outlives documents: it holds what this document neither rendered nor put
    /// back, the output of the host or of a document before, or its project's own output is kept aside.
    bool holdsOthersOutput() const;
    /// The output kept aside for `holdsOthersOutput`; invalid where the picture is this document's own.
    QVariant ownStoredOutput() const;
    /// The host's output now holds `ownStoredOutput`, or the picture where that was invalid, and is this
    /// document's.
    void tookOwnOutput(bool stored);

public slots:
    void deleteActiveRegionSlot();
    void deleteActiveForcedEdgeSlot();
    void clearMaskInActiveRegionSlot();
    void protectActiveRegionSlot();
    void testRenderActiveRegionSlot();
    /// These two fill the active patch.
    void autoFillWithKeepSlot();
    void autoFillWithDeleteSlot();
    void autoFillImageSlot();
    void autoFillImageWithKeepSlot();
    void autoFillImageWithDeleteSlot();
    void generateMaskSlot();

    /// Repaints the whole image and keeps the patch preview.
    void signalDirtyImageSlot() { signalDirtyImage(PatchPreviewWanted::Keep); }
    void signalDirtyImage(PatchPreviewWanted preview);
    /// Repaints where an edit, an undo or a redo has changed the statuses, given in working pixels, and drops
    /// the patch preview.
    void signalDirtyStatuses(const QRect& area);
    /// Announces that the engine has written the cut-out.
    void signalDirtyOutputImageSlot() { signalDirtyOutput(imageRect()); }
    /// The same when it has written nothing outside `area`.
    void signalDirtyOutput(const ImageRectF& area);
    void dirtyRectSlot(const ImageRectF& rect);

signals:
    /// The source image when its session is opened; null when the document has been closed.
    void tellImageChanged(const OvSourceImage* image);
    void statusImageChanged(const QImage* image);
    /// The only way in which the document asks for a repaint.
    void rectDirty(const ImageRectF& rect, DirtyHint hint,
                   PatchPreviewWanted preview = PatchPreviewWanted::Keep);
    /// Equal values: the change was refused, or there was none.
    void resolutionChanged(int oldDivisor, int newDivisor);
    /// The root session exists and the image's edge-finding options know its defaults.
    void sessionHasBegun();
    void imageAnalysisHasBegun();
    /// Edge-finding settings or found edges have changed.
    void smegChanged();
    void pxVariableChanged(const QString& name);
    void pxUndoStackChanged(unsigned undo, unsigned redo);
    void cutoutChanged(const QImage& cutout);

    void activeRegionChanged(WkRegion* patch);
    /// A patch was picked and released, or (null) the active one was dropped.
    void activeRegionReady(WkRegion* patch);
    /// The active patch's mask, which its beginning made off the window's thread, is there to be read.
    void activeRegionMaskMade(WkRegion* patch);
    void protectionChanged(WkRegion* patch);

    // Tools and panels emit these, and so reach each other and the canvas.

    void toolChanged(const WkTool* tool);
    /// Null when only the brush outline has changed.
    void cursorChanged(const QCursor* cursor);
    void brushSizeSliderMoved();
    void patchPreviewAvailable(const WkRegion* patch);
    /// A patch was switched to or from finding edges of its own.
    void ownSmegStatusChanged(WkRegion* patch);
    void imageBlendRatioChanged(float ratio);
    void hintOpacityChanged();
    void showOriginal();
    void changeBackgroundColour();

private:
    WkModel();
    ~WkModel() override;

    bool isDocumentOpen() const { return loadKind_ != WkSession::LoadKind::Nothing; }
    /// `setImage`, and for a project (which it empties) `takeProjectContent` once the old document is closed.
    bool openDocument(WkSession::SettingsPreservation preservation, WkSession::LoadKind loadKind,
                      OvSourceImage* source, OvSourceImage* output, ProjectContent* project);
    /// All but the images, which the caller installs.
    void takeProjectContent(ProjectContent content);
    /// The document's map in a project, with these maps of its pictures.
    enum class Objects { Made, MadeWhenWritten };
    QVariant documentWith(const QVariant& source, const QVariant& output, Objects objects) const;
    /// The picture that a project stores as the cut-out.
    const OvSourceImage& storedOutput() const;
    /// Makes the output a copy of the source where there is none. False when either cannot serve.
    static bool completeImages(const OvSourceImage* source, OvSourceImage*& output,
                               std::unique_ptr<OvSourceImage>& ownOutput);
    void fitToolsToImage();
    void openSession(WkSession::SettingsPreservation preservation);
    void beginSession();
    void startWaitingForQueue();
    void stopWaitingForQueue();
    void stopEngineWork();
    void endSession(OvSourceImage* oldSource, OvSourceImage* oldOutput);
    void endAllRegionSessions();
    bool hasEditsUnderWay() const;
    /// Whether a change of resolution loses masks, which then takes the image back to the picture.
    bool holdsMasksOfResolution() const;
    bool userAgreesToLoseWorkOfResolution() const;
    /// Whether the working copy for `divisor` and the session at it still find room beside the session that
    /// they replace, and the next frame beside them.
    bool leavesRoomForResolution(int divisor) const;

    void switchActiveRegion(WkRegion* from, WkRegion* to);
    void announceOutlineChange(const ArrowTarget* from, const ArrowTarget* to);
    void dropToolRect(std::unique_ptr<ov::Rectangle>& rect);

    void createActions();
    void updatePatchActions();
    void giveDeleteKeyTo(QAction* action);
    void autoFill(WkRegion* patch, PxFillMode mode);

    OvSourceImage* segImg_ = nullptr;
    OvSourceImage* blendImg_ = nullptr;
    const OvSourceImage* outputBeingReverted_ = nullptr;
    /// Under a host, whose output stays: the output of the project opened on it, as the file stored it,
    /// until this document has one of its own. Invalid otherwise.
    QVariant keptProjectOutput_;
    bool keptProjectOutputHoldsPreviews_ = false;
    bool keptProjectOutputIsPicture_ = false;
    /// The name that the project's picture, which came without a file, was shown by. Empty otherwise.
    QString storedPictureName_;
    int resolution_ = 1;
    WkSession::LoadKind loadKind_ = WkSession::LoadKind::Nothing;
    std::unique_ptr<ImageModel> imageModel_;

    std::unique_ptr<SegmentationStuff> imageSmeg_;
    std::unique_ptr<BlendingStuff> imageBlendage_;
    std::unique_ptr<WkStatusArray> statusArray_;

    QList<WkBrushing*> brushings_;
    QList<WkRegion*> regions_;
    QList<ForcedEdge*> forcedEdges_;
    WkRegion* activeRegion_ = nullptr;
    ForcedEdge* activeForcedEdge_ = nullptr;
    std::unique_ptr<ov::Rectangle> testRenderRect_;
    std::unique_ptr<ov::Rectangle> zoomRect_;

    QAction* deleteRegionAction_ = nullptr;
    QAction* deleteForcedEdgeAction_ = nullptr;
    QAction* clearMaskAction_ = nullptr;
    QAction* protectAction_ = nullptr;
    QAction* autoFillKeepAction_ = nullptr;
    QAction* autoFillDeleteAction_ = nullptr;
    QAction* previewCutoutAction_ = nullptr;

    PxContext* engineContext_ = nullptr;
    bool sessionWanted_ = false;
    WkSession::SettingsPreservation pendingPreservation_ = WkSession::SettingsPreservation::TakeEngines;
    bool isWaitingForQueue_ = false; ///< The next session waits for the closed queue to drain.
    QMetaObject::Connection waitForQueue_;
    unsigned numUndo_ = 0;
    unsigned numRedo_ = 0;
    /// The queue's count of modifications when the latest session began, where its undo history starts.
    unsigned sessionMark_ = 0;
    PxSession* latestSelectionSession_ = nullptr;
    bool settingsChanged_ = false; ///< Since the document was opened.
};
