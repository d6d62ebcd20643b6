#pragma once

#include "document/commands/PelluxCommand.h"

#include <QPointer>

class SegmentationStuff;
class WkRegion;

/// Finds the edges of the image, or of a patch that has settings of its own. A patch's first analysis begins
/// a second sub-session for it.
class PxCmdAnalyseImage : public PelluxCommand {
    Q_OBJECT

public:
    /// `patch` is null for the image. Takes the options that `state` has applied at this moment.
    PxCmdAnalyseImage(WkModel* model, WkRegion* patch, SegmentationStuff* state);

    QString logText() const override { return handleText(session_); }
    bool prepare() override;
    void execute() override;
    void finish() override;
    void discarded() override;
    bool countsAsModification() const override { return false; }
    /// Refused a thread, it has called no engine: it fails as a cancelled one does, and the edges found
    /// before are shown again.
    bool mayGoUndone() const override { return true; }

    /// Makes this the next try of edges that ran out of memory: cancelled, it leaves them to be looked for
    /// at the next stroke or cut-out that needs them, as the user was told.
    void makeAnotherTry() { anotherTry_ = true; }

private:
    bool prepareSubSession();
    /// Whether the edges that this analysis would have found are awaited still, by its state and session.
    bool leavesEdgesAwaited() const;
    void handOverNewSession();
    QString shortageMessage() const;

    QPointer<WkRegion> patch_;
    QPointer<SegmentationStuff> state_;
    PxAnalysisParameters parameters_;
    PxSession* session_ = nullptr;
    PxSession* parent_ = nullptr;
    PxSelection selection_{};
    PxSession* newSession_ = nullptr;
    PxStatus contextBefore_ = PxOk;
    PxStatus contextAfter_ = PxOk;
    PxStatus result_ = PxRefused;
    bool clearedEdges_ = false; ///< By `prepare`, until the finishing step shows the session's again.
    bool anotherTry_ = false;
};
