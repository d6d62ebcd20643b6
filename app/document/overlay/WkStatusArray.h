#pragma once

#include "document/overlay/HighlightThread.h"
#include "document/overlay/StatusSnapshot.h"

#include <pellux.h>

#include <QColor>
#include <QImage>
#include <QObject>

#include <array>
#include <vector>

class WkModel;
class WkRegion;

/// The least alpha of the colour workspace's highlight, reached when the masks are fully transparent.
inline constexpr double highlightMinimumAlpha = 0.85;

/// A colour as the overlay shows it: alpha runs from `minAlpha` to 1 with the mask opacity, and the colour
/// pales with it.
QRgb overlayRgba(QColor colour, double minAlpha);

/// The application's side of the engine's status map: the coloured masks, and the colour workspace's
/// highlight.
///
/// A running command writes the engine's buffer, so everything that is handed out here is a snapshot taken
/// after the last command. GUI thread only.
class WkStatusArray : public QObject {
    Q_OBJECT

public:
    /// Does not call `model` yet, so the model's constructor may create it.
    explicit WkStatusArray(WkModel& model);

    /// The statuses after the last command: Format_Indexed8, one byte a working pixel, with the overlay's
    /// colour table. Null while no engine image is attached.
    const QImage& statusImage() const { return statusImage_; }

    /// What the workspace paints: the status image, except that it outlasts a detach.
    const QImage& overlayImage() const { return overlay_; }

    /// Format_Mono, of the status image's size; index 1 is highlighted. Null while no engine image is
    /// attached.
    const QImage& highlightImage() const { return highlight_; }

    /// What a project stores: a loaded status image that has not reached the engine yet, else the status
    /// image.
    const QImage& statusImageToSave() const;

    PxImage* engineImage() const { return engineImage_; }

    /// The OR of the status bytes.
    PxPixelStatus statusesPresent() const { return statusesPresent_; }

    /// The status at a point in working pixels; 0 outside the image.
    int statusAt(const QPointF& point) const;

    /// The status image with Keep white, Delete black and everything else, qualified pixels too, grey.
    QImage trimapImage() const;

    /// Attaches the engine's status image (not owned), or detaches with null. Attach only between commands.
    void setStatusImage(PxImage* image);
    /// The same, with the snapshot of its masks taken already; a null one is taken here.
    void setStatusImage(PxImage* image, StatusSnapshot snapshot);
    /// Detaches as `setStatusImage(nullptr)` does, and hands over the snapshot, whose memory goes back when
    /// the last holder lets it go: over a large picture, giving it back here would hold the window still.
    QImage detachStatusImage();

    /// Takes a new snapshot. Call only between commands, that is from a preparing or finishing step.
    void refreshFromEngine();
    /// The same with a snapshot taken since the last command ended; a null one is taken here.
    void refreshFromEngine(StatusSnapshot snapshot);
    /// The same after a command that changed no status outside `changed`, in working pixels: only that part
    /// is read again. Answers whether any status differed from the snapshot before, and true where that could
    /// not be told.
    bool refreshFromEngine(const QRect& changed);

    /// Has a project's statuses written into the engine, now or at the next attach. Null withdraws a waiting
    /// image. Given the only reference, it takes the pixels over without a copy.
    void loadStatusImage(QImage image);
    /// Whether such an image has yet to reach the engine.
    bool isRestoring() const { return !pendingStatus_.isNull() || !restoringStatus_.isNull(); }
    void finishRestoring() { restoringStatus_ = {}; }
    /// Whether `statuses` are the stored masks on their way into the engine.
    bool restores(const QImage& statuses) const
    {
        return !restoringStatus_.isNull() && restoringStatus_.cacheKey() == statuses.cacheKey();
    }

    /// Clears the two marks that a cut-out uses (0xC0) everywhere, and takes a new snapshot. Call only
    /// between commands.
    void clearRenderMarks();
    /// Tells which statuses the snapshot holds, and that it changed.
    void announceStatuses();

    /// Lets a running highlight computation finish, so that `highlightImage` answers the latest request.
    void waitForHighlight();

    /// Whether any pixel is highlighted.
    bool hasHighlight() const { return hasHighlight_; }

public slots:
    void opacityChanged(int);
    void highlightColourChanged(QColor colour);

    /// Highlights, in the active patch or else everywhere, the pixels of `statuses` whose channel value is
    /// selected.
    void highlightChanged(const std::vector<bool>& selection, Nb::colour::channel channel,
                          PxPixelStatus statuses);

    /// The same for two channels: `lookup` is 256 x 256, and index 1 at (first, second) selects.
    void highlightChanged(QImage lookup, Nb::colour::channel first, Nb::colour::channel second,
                          PxPixelStatus statuses);

    /// Clears the highlight. Asks for no repaint.
    void unHighlight();

signals:
    void statusChanged();
    void statusesPresentChanged(PxPixelStatus statuses);

private:
    void setColours();
    void threadFinished();

    void takeSnapshot();
    /// Takes `snapshot` as the status image where it is of the engine's image; answers false otherwise.
    bool adoptSnapshot(StatusSnapshot& snapshot);
    void setStatusesPresent(PxPixelStatus statuses);
    void submitPendingStatus();
    void connectOpacitySlider();

    /// Null where no run is to start: there is no picture, or a run that `selectsNothing` would change
    /// nothing, and has been answered as one that ended.
    std::optional<HighlightJob> prepareHighlightJob(PxPixelStatus statuses, bool selectsNothing);
    void stopHighlighters();
    void adoptHighlight(HighlightThread& thread);
    void paintHighlightColour();

    WkModel& model_;
    PxImage* engineImage_ = nullptr;
    QList<QRgb> colourTable_;
    QImage statusImage_;
    QImage overlay_;
    PxPixelStatus statusesPresent_ = 0;
    std::array<qsizetype, 256> statusCounts_{}; ///< Of the status image's pixels, by status byte.

    QImage pendingStatus_;   ///< Waits for an engine image.
    QImage restoringStatus_; ///< On its way into the engine, and kept if that dies first.

    QImage highlight_;
    bool hasHighlight_ = false;
    QColor highlightColour_;
    Set1DThread oneChannelHighlighter_;
    Set2DThread twoChannelHighlighter_;
};
