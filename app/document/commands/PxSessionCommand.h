#pragma once

#include "document/commands/PelluxCommand.h"
#include "document/overlay/StatusSnapshot.h"

#include <QImage>
#include <QRect>

#include <optional>

class WkRegion;

/// A command that works on the root session and the status image, and runs only while they exist.
class PxSessionCommand : public PelluxCommand {
    Q_OBJECT

public:
    bool prepare() override;
    /// Checks the result, and has the model show the new statuses and drop a preview of the old ones. After
    /// a command that ran, the latest selection is `selectingSession_`'s if it succeeded, else none; one
    /// that `editsOnlyMasks_` or `movesOnlyMasks_` and left them as they were leaves no work to save.
    void finish() override;

protected:
    using PelluxCommand::PelluxCommand;

    /// Keeps the answer of an engine call and says whether to go on. The calls of one command are chained
    /// with it: after a cancelled call the engine has taken the action back, and a further one would edit
    /// the action before.
    bool succeeds(PxStatus answer)
    {
        result_ = answer;
        return answer == PxOk;
    }

    /// An edit in `session`, the root session or a patch's, stands between these two. With `ownAction` it
    /// becomes an undo step of the image. A patch's edit reaches the image only where one of its calls
    /// changed the patch, as `addPatchChange` tells.
    bool beginEdit(PxSession* session, bool ownAction);
    void commitEdit(PxSession* session, bool ownAction);
    /// After a call on a patch's session: whether it changed any of the patch's statuses, which the engine
    /// has just published.
    void addPatchChange(const PxSession* session)
    {
        patchChanged_ = patchChanged_ || session->changedWidth > 0;
    }

    /// Whether the root session that the command was prepared on is still the document's. A command that
    /// ends after its document went, or after a change of resolution, too late for the cancel, is not.
    bool sessionGoesOn() const;

    /// The root session's whole rectangle.
    PxSelection wholeImage() const;

    /// After a call on the root session: the statuses that it changed, which the engine has just published,
    /// are all that the finishing step has to read again and repaint. Without this it takes all of them.
    void addPublishedChange();

    /// A patch's mask, rasterised first where it has none, sharing the shape's pixels: those are never
    /// written once made, and the share keeps them should the shape drop the mask meanwhile. A copy would
    /// hold the window's thread for a pass over the patch. Null where it found no room, and then `prepare`
    /// fails and says so.
    QImage sharedMaskOf(WkRegion& patch);

    PxSession* rootSession_ = nullptr;
    PxImage* statusImage_ = nullptr;
    /// The whole map, where `execute` copied it once the engine had written it: the finishing step then
    /// shows that, where it would otherwise copy the map on the window's thread.
    StatusSnapshot wholeSnapshot_;
    PxStatus result_ = PxRefused;
    /// Where the command leaves the latest selection; null for a command that makes none.
    PxSession* selectingSession_ = nullptr;
    /// Set by an edit of the masks and nothing else, whose preparation changes nothing.
    bool editsOnlyMasks_ = false;
    /// Set by an undo or a redo, which moves the masks and nothing else: one that left every status as it
    /// was, as the step of a stroke over its own mask does, leaves no work to save.
    bool movesOnlyMasks_ = false;
    /// Set where a shape's mask found no room, as `sharedMaskOf` or an `execute` that makes the mask found.
    bool maskFoundNoRoom_ = false;
    /// Set by an `execute` that found, before it called the engine, what a failed `prepare` would have found,
    /// as a mask made there that covers nothing or found no room: the finishing step takes the command for
    /// one that did not run, and where the mask found no room says so.
    bool ranNothing_ = false;

private:
    /// Whether the engine takes back all that a failed run did. Edits of the qualifiers are not rolled back
    /// whole.
    virtual bool failureTakesBackAll() const { return true; }
    /// Executed, and found something to do.
    bool ran() const { return wasExecuted() && !ranNothing_; }
    /// Did not run, or failed and was taken back before anything reached the image.
    bool leftMasksAsTheyWere() const;

    bool editedPatch_ = false;             ///< The edit was in a patch's session.
    bool patchChanged_ = false;            ///< Some call of that edit changed the patch.
    bool pushed_ = false;                  ///< A patch's statuses went to the image.
    std::optional<QRect> publishedChange_; ///< In working pixels.
};
