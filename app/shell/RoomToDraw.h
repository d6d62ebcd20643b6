#pragma once

#include <QObject>

class QWidget;

/// Whether the window of `widget` has room to be drawn in: false where the toolkit made room for its
/// contents and the system refused it, so that every painter on it would have no engine. True for a window
/// that has not been drawn yet.
bool windowHasRoomToDraw(const QWidget& widget);

/// A window whose contents found no room is still painted, widget by widget, with painters that have no
/// engine, and the toolkit's styles take that engine as given: the run would end with a signal in the
/// middle of drawing. While one lives, every paint is first checked, and where the window has no room to
/// draw in, the run ends at once with `ExitOutOfMemory` and its reason, before anything is drawn.
class EndWhereAWindowCannotDraw : public QObject {
public:
    explicit EndWhereAWindowCannotDraw(QObject* parent = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
