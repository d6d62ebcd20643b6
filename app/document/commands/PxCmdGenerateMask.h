#pragma once

#include "document/commands/PxSessionCommand.h"

#include <QPointer>
#include <QRectF>
#include <QVariant>

#include <optional>
#include <vector>

class OvSourceImage;
class WkRegion;
struct BlendOpts;

/// Renders the cut-out into the output image: all of it, a rectangle, or the preview of one patch.
///
/// A preview sees only its own rectangle, so it is no piece of the whole cut-out: a cut-out renders every
/// pixel again, and so depends on the document alone.
class PxCmdGenerateMask : public PxSessionCommand {
    Q_OBJECT

public:
    /// `bounds` is in working pixels; null is the whole image.
    explicit PxCmdGenerateMask(WkModel* model, const QRectF* bounds = nullptr);
    PxCmdGenerateMask(WkModel* model, WkRegion* patch);

    bool prepare() override;
    void execute() override;
    void finish() override;
    bool changesUndoStack() const override { return true; }
    /// The engine writes the output only once all has gone well, and takes back the fill that it made.
    bool mayGoUndone() const override { return true; }

private:
    bool preparePreview();
    void collectForcedEdges();
    void collectPatches();
    bool repeatsShownCutout() const;
    /// For `execute`: puts `ownOutput_`, or the picture, into the output. False where it found no room.
    bool layOwnOutput();

    bool isWholeImage_;
    std::optional<PxRect> bounds_;
    float blendBandWidth_;
    float blendRatio_;
    PxImage input_{};
    PxImage output_{};
    /// The picture that `output_` views, which another document's replaces.
    QPointer<OvSourceImage> outputImage_;

    bool isPreview_ = false;
    QPointer<WkRegion> patch_;
    /// Asked for with nothing counted since the whole cut-out on show was: it renders that cut-out again.
    bool repeatsShownCutout_ = false;
    /// The engine published no change of the masks. Completing them, where Keep or Delete is missing, is one.
    bool leftMasksAlone_ = false;

    /// A host's output that holds what is not the document's takes the document's own before a render of
    /// part of it, so that what is shown around that part is the document's: the output of its project, as
    /// the file held it (`ownOutput_`, packed), or else the picture.
    bool laysOwnOutput_ = false;
    QVariant ownOutput_;
    bool laidStoredOutput_ = false;
    bool laidOwnOutput_ = false;
    bool ownOutputFoundNoRoom_ = false;
    /// A forced edge's stamp, asked for ahead of the cut-out, found no room: the masks lack it.
    bool forcedEdgeLacksStamp_ = false;

    // The user may reshape or delete objects while the engine works, so the records point into copies.
    std::vector<std::vector<float>> pathPoints_;
    std::vector<PxVectorPath> paths_;
    std::vector<QImage> regionMasks_;
    std::vector<PxRegionBlendParams> regions_;
};

/// Equal to `PelluxThread::numCmdsSubmitted` exactly when the output holds a whole-image cut-out, and no
/// modification has been counted since that was asked for; `PelluxThread::voidedSince` tells which of those
/// since changed nothing.
unsigned lastCutoutSubmissionCount();

/// What the output picture shows, as far as it has been rendered into.
enum class OutputContent {
    AsOpened, ///< What the document was opened with: a copy of the picture, or the output of a project or
              ///< host.
    Picture,  ///< A copy of the picture, put back by a revert.
    Cutout,   ///< The whole cut-out asked for at `lastCutoutSubmissionCount`.
    Previews, ///< Parts rendered over one of the others.
    Earlier,  ///< A whole cut-out of a document before this one, which a host's output holds under the
              ///< project opened on it.
    Stored,   ///< The output of the project opened on a host, as its file held it, put into the host's
              ///< output under a render of part of it.
};
OutputContent outputContent();
/// For the model, which opens a document on its output and puts the picture back into it.
void setOutputContent(OutputContent content);

/// A patch's blending options as the engine takes them, still without the patch's area.
PxRegionBlendParams regionBlendParams(const BlendOpts& options);
