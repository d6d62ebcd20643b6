#pragma once

#include "document/commands/PxSessionCommand.h"

#include <QPointer>

#include <functional>
#include <memory>

class ForcedEdge;
struct RevertClearing;
class SegmentationStuff;
class WkBrushing;
class WkRegion;

/// Gives a new status to the pixels of a patch, a stroke, a forced edge or the whole image, as far as their
/// present status is among the `changeable` ones.
class PxCmdSelect : public PxSessionCommand {
    Q_OBJECT

public:
    /// In a patch or, with null, in the whole image.
    PxCmdSelect(WkModel* model, WkRegion* patch, unsigned changeable, unsigned newStatus, bool bySegments);
    /// Under a stroke, which the command owns; confined to the active patch, if there is one. `bySegments`
    /// is a `PxSelectMode`. Where Keep then meets Delete a Blend band is laid, unless `noAutoComplex`.
    PxCmdSelect(WkModel* model, WkBrushing* stroke, unsigned changeable, unsigned newStatus, int bySegments,
                bool noAutoComplex);
    /// Stamps a forced edge.
    PxCmdSelect(WkModel* model, ForcedEdge* edge);
    ~PxCmdSelect() override;

    /// Makes the clearing of the whole image one of a revert's: where it is left undone, so is the rest of
    /// the revert, and a clearing of the masks that has yet to begin is skipped where any of them was. A
    /// clearing of marks is never skipped: the objects that made them have gone.
    void clearsFor(std::shared_ptr<RevertClearing> revert) { revert_ = std::move(revert); }

    QString logText() const override { return handleText(session_); }
    bool prepare() override;
    void execute() override;
    void finish() override;
    void discarded() override;
    bool changesUndoStack() const override { return true; }
    /// An edit of the classes is taken back whole, and a forced edge left unstamped is stamped again by the
    /// next that needs the stamps. A clearing of every qualifier mark is neither.
    bool mayGoUndone() const override { return !changesQualifier() || isStamp_; }
    /// A clearing of every protection or forced-edge mark, which the next edit may have done again with the
    /// marks of the objects that the document holds.
    bool mayBeOwed() const override { return clearsEveryMark(); }
    bool takesRefusal(bool forWantOfFiles) override;

private:
    PxCmdSelect(WkModel* model, QString text, unsigned changeable, unsigned newStatus, int bySegments);

    PxSession* chooseSession() const;
    bool changesQualifier() const;
    bool clearsEveryMark() const;
    bool opensAction() const;
    /// The engine rolls back a failed edit of the classes whole when it is an action of its own.
    bool failureTakesBackAll() const override { return opensAction() && !changesQualifier(); }
    bool meetsOppositeMask() const;
    /// On the engine's thread. False where the mask covers nothing or found no room.
    bool makeMask();

    PxPixelStatus changeable_;
    PxPixelStatus newStatus_;
    int bySegments_;
    float tolerance_;
    bool autoComplex_ = false;
    float blendBandWidth_ = 0;

    bool isWholeImage_ = false;
    /// Shares pixels that nothing writes once made, or is made by `maskMaker_` on the engine's thread: over a
    /// stroke or an edge across a large picture, its making and a copy held the window still.
    QImage mask_;
    std::function<QImage()> maskMaker_;
    std::unique_ptr<WkBrushing> stroke_;
    bool isStamp_ = false;
    QPointer<ForcedEdge> edge_;
    bool inPatch_ = false;
    QPointer<SegmentationStuff> patchState_;

    PxSession* session_ = nullptr;
    std::shared_ptr<RevertClearing> revert_;
};
