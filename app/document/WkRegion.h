#pragma once

#include "document/ArrowTarget.h"
#include "document/BlendingStuff.h"
#include "document/SegmentationStuff.h"

#include <pellux.h>

class QImage;

/// A patch: an area with edge-finding and blending settings, and an engine sub-session, of its own.
///
/// A tool makes one with `new`, calls `registerWithModel` at once and `beginSubSession` when it is drawn.
/// From then on only `WkModel::removeRegion` disposes of it, and that may delete it at once or later: hold
/// a `QPointer`.
class WkRegion : public ArrowTarget {
    Q_OBJECT

public:
    SegmentationStuff& segmentationStuff() { return smeg_; }
    const SegmentationStuff& segmentationStuff() const { return smeg_; }
    BlendingStuff& blendingStuff() { return blendage_; }
    const BlendingStuff& blendingStuff() const { return blendage_; }

    void moveWholeToThread(QThread* thread) override
    {
        ArrowTarget::moveWholeToThread(thread);
        smeg_.moveToThread(thread);
    }

    /// A protected patch resists strokes.
    bool isProtected() const { return isProtected_; }
    void setProtected(bool isProtected);
    /// Has the patch's pixels marked as protected.
    void submitProtect();

    /// How often the geometry has been edited.
    int reshapeCount() const { return reshapeCount_; }

    /// The patch's area at working resolution, placed by its offset; a pixel inside is not 0. Null when it
    /// covers no pixel. Rasterised once for each sub-session.
    const QImage* maskImage();
    /// The engine's view of `maskImage`.
    const PxSelection* pxSelection();
    /// The last of those found no room for the mask.
    bool maskFoundNoRoom() const;
    /// `maskImage` for the window's own use, which does not make the mask while the sub-session that is
    /// beginning makes it: null until then.
    const QImage* maskImageUnlessPending();
    enum class Announcement { Quiet, Told };
    /// A beginning of a sub-session has made its mask, or has ended without; once for each. `Told` announces
    /// the mask of the active patch.
    void maskNoLongerPending(Announcement announcement);
    bool isMaskPending() const { return pendingMasks_ > 0; }

    void registerWithModel();
    /// Begins the sub-session of a patch that has just been drawn, and activates the patch. `owned` is
    /// deleted when the sub-session has begun. A patch that covers no pixel is removed instead.
    void beginSubSession(QObject* owned = nullptr);
    void subSessionBegun(PxSession* session);
    /// Ends the sub-session and takes back the protection marks. With `toDelete` null the patch stays; with
    /// the patch itself it is deleted when the engine has let go of it.
    void endSubSession(ArrowTarget* toDelete);

    bool canPreviewCutout() const { return true; }
    void previewCutout();

    WkRegion* asRegion() override { return this; }
    ForcedEdge* asForcedEdge() override { return nullptr; }
    bool isActive() const override;
    void activate() override;
    void deactivate() override;
    void reshaped() override;
    void beginEngineWork() override;

protected:
    WkRegion();
    /// From the map that `patchToVariant` wrote.
    explicit WkRegion(const QVariant& patch);
    QVariant patchToVariant(Type type, const QString& shapeKey, const QVariant& shape) const;

private:
    explicit WkRegion(const QVariantMap& settings);

    /// False when the patch is not in the document afterwards, and so may have been deleted.
    bool submitSubSession(QObject* owned);

    SegmentationStuff smeg_;
    BlendingStuff blendage_;
    bool isProtected_ = false;
    int reshapeCount_ = 0;
    int pendingMasks_ = 0; ///< The sub-sessions beginning, each of which makes its mask.
};
