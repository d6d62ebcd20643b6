#pragma once

#include "panels/colour/ColourDisplay.h"

#include <QObject>

class ColourWorkspace;
class QMouseEvent;

/// Watches the widgets round the colour display. A drag that starts in a narrow band outside one of the
/// display's edges is handed to the display, which selects from that edge to the pointer.
class CWSMouseEventFilter : public QObject {
    Q_OBJECT

public:
    explicit CWSMouseEventFilter(ColourWorkspace* panel);

    bool eventFilter(QObject* watched, QEvent* event) override;

    /// The edge whose band holds the point. The histogram view has no band above or below it.
    ColourWorkSpace::Edge edgeAt(const QPoint& globalPos) const;

private:
    // Each says whether it has consumed the event.
    bool pressed(QWidget& watched, const QMouseEvent& event);
    bool moved(QWidget& watched, const QMouseEvent& event);
    bool released(QWidget& watched, const QMouseEvent& event);

    void endSweep();
    void updateCursor(QWidget& watched, const QMouseEvent& event) const;

    ColourDisplay* display_;
    bool dragging_ = false;
};
