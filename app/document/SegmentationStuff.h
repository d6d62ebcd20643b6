#pragma once

#include "document/EDOs.h"
#include "document/Polylines.h"

#include <pellux.h>

#include <QObject>
#include <QPointer>

#include <functional>

class PelluxCommand;
class WkRegion;

/// The edge-finding state of the image or of one patch: its options, its engine sessions and the edges that
/// the last analysis found.
class SegmentationStuff : public QObject {
    Q_OBJECT

public:
    /// A patch's state starts with the options last applied to the image; null `owner` is the image's state.
    explicit SegmentationStuff(WkRegion* owner = nullptr);
    /// From the map that `toVariant` wrote.
    SegmentationStuff(const QVariant& variant, WkRegion* owner);
    QVariant toVariant() const;

    /// The patch; null for the image.
    WkRegion* owner() const { return owner_; }
    EDOs& edos() { return edos_; }
    const EDOs& edos() const { return edos_; }
    const PolylineSet& foundEdges() const { return foundEdges_; }

    /// Whether this state finds edges of its own. A patch that doesn't uses the image's. A patch's change is
    /// unsaved work.
    bool isChecked() const { return isChecked_; }
    void setChecked(bool checked);

    /// The session to work in: the root session, or the patch's sub-session. A running command may be
    /// writing its record, so read that only between commands.
    PxSession* sessionHandle() const { return sessionHandle_; }
    /// The session that holds this state's analysis: the root session, or a second one of the patch.
    PxSession* analysedHandle() const { return analysedHandle_; }
    /// Whether `analysedHandle` has a segmentation. Safe to ask while a command runs.
    bool isAnalysed() const { return isAnalysed_; }
    /// The analysis last submitted, until the queue has deleted it.
    PelluxCommand* pendingAnalysis() const;

    /// Applies the current options and submits an analysis in place of the pending one.
    void analyseImage() { analyseImage(nullptr, {}); }
    /// The same from a panel, which updates its buttons now and when the analysis has ended.
    template <typename Panel>
    void analyseImage(Panel* ui)
    {
        analyseImage(ui, [ui] { ui->setEnablednessOfButtons(); });
    }
    /// Submits an analysis with the options last applied, in place of the pending one: a new session finds
    /// the edges that the document was edited along. Values that wait for Apply go on waiting.
    void analyseAgain() { analyseAgain(nullptr, {}); }
    template <typename Panel>
    void analyseAgain(Panel* ui)
    {
        analyseAgain(ui, [ui] { ui->setEnablednessOfButtons(); });
    }
    void cancelPendingAnalysis();
    /// Whether the last analysis ran out of memory, which left the session as it was before: the next stroke
    /// or cut-out that needs the edges asks for them again.
    bool awaitsAnotherTry() const { return awaitsAnotherTry_; }
    /// Submits the analysis again if it awaits another try.
    void tryAgainIfAwaited();

    // For the commands. The setters return the previous handle.

    /// The image's session is also its analysed one.
    PxSession* setSessionSegmentation(PxSession* session);
    PxSession* setAnalysedSegmentation(PxSession* session);
    void setAwaitsAnotherTry() { awaitsAnotherTry_ = true; }
    /// Rebuilds the found edges from the analysed session.
    void refreshEdges();
    void clearEdges();
    void sessionEnded() { clearEdges(); }

private:
    void analyseImage(QObject* ui, const std::function<void()>& updateButtons);
    void analyseAgain(QObject* ui, const std::function<void()>& updateButtons);
    /// Another try is one of edges that ran out of memory, which the next stroke or cut-out asked for.
    enum class Try { First, Another };
    void submitAnalysis(QObject* ui, const std::function<void()>& updateButtons, Try attempt = Try::First);

    WkRegion* owner_;
    EDOs edos_;
    PolylineSet foundEdges_;
    PxSession* sessionHandle_ = nullptr;
    PxSession* analysedHandle_ = nullptr;
    bool isAnalysed_ = false;
    bool isChecked_ = false;
    bool awaitsAnotherTry_ = false;
    QPointer<QObject> pendingAnalysis_;
};
