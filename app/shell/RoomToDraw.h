#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <cstddef>
#include <vector>

class QWidget;

/// Whether the window of `widget` has room to be drawn in: false where the toolkit made room for its
/// contents and the system refused it, so that every painter on it would have no engine. True for a window
/// that has not been drawn yet.
bool windowHasRoomToDraw(const QWidget& widget);

/// A window whose contents found no room is still painted, widget by widget, with painters that have no
/// engine, and the toolkit's styles take that engine as given: the run would end with a signal in the
/// middle of drawing. While one lives, every paint is first checked against the room of its window.
///
/// Before the run has drawn its first frame there is nothing to keep: it ends at once with
/// `ExitOutOfMemory` and its reason. Later, the document and its unsaved work are kept: the pictures that the
/// toolkit keeps only to draw them again sooner are given back, the paints of the window are held back, the
/// log and the window's title say why, and the window seeks its room again at once and then every second, as
/// it does by itself when it is resized. Once it finds room it is drawn whole and its title is
/// what it was. So it is too where what the painting itself takes beside the contents cannot be had, even
/// once the kept pictures are given back, in allocations that the toolkit does not check: among them the clip
/// of each paint, which grows with the rectangles of its region, as a window's own paint falls between the
/// children that paint their own.
///
/// A modal window, such as the one that saves the work, comes first: the windows behind it give back the
/// room of their contents and are not drawn until it has been, and then seek their room again.
class DrawWhereThereIsRoom : public QObject {
public:
    explicit DrawWhereThereIsRoom(QObject* parent = nullptr);

    /// The windows whose paints are held back for want of room, as far as they still exist.
    std::vector<QWidget*> windowsWaitingForRoom() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Waiting {
        QPointer<QWidget> window;
        /// Its title before, and as it says that the window has no room.
        QString title;
        QString marked;
        /// Whether its next frame seeks room again; until then its paints are held back.
        bool seeking = false;
    };

    Waiting* waitingOf(const QWidget* window);

    void holdBack(QWidget* window);
    void giveWayTo(QWidget* window);
    bool givesWay(const QObject* watched) const;
    void stopGivingWay();
    void drawnAgain(QWidget* window);
    void seekRoomAgain();
    static void markTitle(Waiting& waiting);
    static void unmarkTitle(const Waiting& waiting);

    bool drawnOnce_ = false;
    std::vector<Waiting> waiting_;
    /// The windows that gave back their room to a modal window that had none.
    std::vector<QPointer<QWidget>> givingWay_;
    QPointer<QWidget> inFront_;
    /// A window that found room for the frame being drawn.
    struct Drawn {
        QPointer<QWidget> window;
        /// Whether its paints are checked for room: not before the run has drawn its first frame.
        bool checked = false;
        /// The largest clip that its paints in the frame have found room for.
        std::size_t clipRoom = 0;
    };
    std::vector<Drawn> drawnThisFrame_;
    QTimer retry_;
};
