#pragma once

#include "panels/colour/ColourMap.h"

#include <QFrame>
#include <QRegion>

#include <vector>

namespace ColourWorkSpace {
/// The side of the display from which a sweep comes in.
enum Edge { top, right, bottom, left, noEdge };
} // namespace ColourWorkSpace

/// The colour workspace's plot, and the user's selection of colours on it.
///
/// The selection is an area of the 256 x 256 plane of channel values (x horizontal, y vertical), whatever the
/// widget's size; in the histogram view it consists of whole columns. A drag or a picked colour replaces it,
/// adds to it with Shift and takes from it with Alt.
class ColourDisplay : public QFrame {
    Q_OBJECT

public:
    explicit ColourDisplay(QWidget* parent = nullptr);

    const ColourMap& colourMap() const { return colourMap_; }

    /// These two neither repaint nor convert the selection: call `unHighlight` afterwards.
    void setChannels(Nb::colour::channel horizontal, Nb::colour::channel vertical);
    void setMode(ColourMap::Mode mode) { mode_ = mode; }

    Nb::colour::channel horizontalChannel() const { return colourMap_.horizontalChannel(); }
    Nb::colour::channel verticalChannel() const { return colourMap_.verticalChannel(); }
    ColourMap::Mode mode() const { return mode_; }

    /// Sets the bits kept of each channel, and fits the selection to the new bins.
    void setColourBits(int bits);
    /// Sets the classes of pixels that are plotted and that can be highlighted.
    void setStatusMask(PxPixelStatus statuses);
    /// Repaints with the colours counted afresh. Any number of calls before the paint cost one count.
    void rebuildOnPaint();

    /// Publishes the selection once more, for a canvas that has changed under it.
    void publishHighlightAgain() { emitHighlight(); }

    /// Whether the selection last published is empty.
    bool isHighlightEmpty() const { return emittedMask_.isEmpty(); }

    /// Makes the moves that follow, up to the release, a sweep that selects from `edge` to the pointer.
    void prepareSweep(ColourWorkSpace::Edge edge);
    void mouseMoveEvent(QMouseEvent* event) override;
    /// Ends the drag or sweep, if there is one, as a release of the button does.
    void endGesture();

public slots:
    /// Selects the bin or cell of a colour. Only Shift alone adds, and only Alt alone removes.
    void colourPicked(QColor colour, Qt::KeyboardModifiers modifiers);
    /// Clears the selection, and always publishes that.
    void unHighlight();
    void statusArrayChanged();
    void highlightColourChanged(QColor);

signals:
    void clickInColourDisplay();
    /// The histogram view's selection: one entry for each value of `channel`.
    void highlightChanged(const std::vector<bool>& bits, Nb::colour::channel channel, PxPixelStatus statuses);
    /// The map view's selection: index 1 at (horizontal value, vertical value).
    void highlightChanged(QImage lookup, Nb::colour::channel horizontal, Nb::colour::channel vertical,
                          PxPixelStatus statuses);
    void unHighlit();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    QPoint clamped(QPoint point) const;
    QPoint valuesAt(QPoint point) const;
    QPoint pointOnWiperEdge(QPoint point) const;
    QRect binsCovering(QRect values) const;

    void beginGesture(QPoint start, Qt::KeyboardModifiers modifiers);
    void dragTo(QPoint point);
    void drawStroke();
    void mergeStroke();
    QRegion effectiveSelection() const;
    /// Publishes the selection, if it has changed.
    void updateHighlight();
    void emitHighlight();

    ColourMap colourMap_;
    ColourMap::Mode mode_ = ColourMap::Mode::Histogram;

    bool pressedInside_ = true;
    bool inGesture_ = false;
    QPoint dragStart_;
    QPoint dragEnd_;
    ColourWorkSpace::Edge wiperEdge_ = ColourWorkSpace::noEdge;
    Qt::KeyboardModifiers modifiers_;

    QRect strokeMask_;      ///< What the gesture in progress covers.
    QRegion selectionMask_; ///< What the finished gestures have left.
    QRegion emittedMask_;

    bool pushHighlightColour_ = true;
    int backgroundIndex_ = 0;
};
