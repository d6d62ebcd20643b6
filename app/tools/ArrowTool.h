#pragma once

#include "document/ArrowTarget.h"
#include "tools/WkTool.h"

#include <optional>

class FeatherWidthRow;

/// The "Select Tool": activates, moves and reshapes patches and forced edges.
class ArrowTool : public WkTool {
    Q_OBJECT

public:
    explicit ArrowTool(const ToolPlacement& placement = {});
    ~ArrowTool() override;

    /// Null while there is none.
    static ArrowTool* instance();

    /// Brings the engine up to date with what has been reshaped: ends a drag in progress and stamps the
    /// forced edges again if one has changed. Call it before anything that reads the marks, such as a
    /// cut-out, Auto-Fill or saving a project. Costs nothing when there is nothing to do.
    static void commitPendingEdits();

    /// The object at a point. Outlines win over insides, the active object over others, and among the insides
    /// of the others the topmost.
    static ShapeHit pick(const ImagePointF& point);
    static bool lessByPixelSum(const ArrowTarget* a, const ArrowTarget* b);

    /// Activates the object at the point, or none.
    void activateArrowTargetAtSlot(const ImagePointF& point);

    QCursor cursor() const override { return cursorShape_; }
    Shape::Face faceFor(const ArrowTarget* target) const override;
    void toolMousePressEvent(QMouseEvent* event, const ImagePointF& point) override;
    void toolMouseMoveEvent(QMouseEvent* event, const ImagePointF& point) override;
    void toolMouseReleaseEvent(QMouseEvent* event, const ImagePointF& point) override;
    void toolMouseDoubleClickEvent(QMouseEvent* event, const ImagePointF& point) override;
    void toolEscapeEvent() override;

signals:
    void zoomToRectSignal(const ImageRectF& rect);

protected:
    void install(WkTool* previous) override;
    void uninstall(WkTool* next) override;
    void abandonGesture() override { drag_.reset(); }
    void dragInterrupted() override { finishDrag(); }

private:
    struct Drag {
        ShapeHit hit;
        QPointer<ArrowTarget> target;
        ImagePointF lastPoint;
    };

    void finishDrag();
    void setCursorShape(Qt::CursorShape shape);
    void updateWidthRow();
    void forcedEdgeWidthChangedSlot(int width);

    Qt::CursorShape cursorShape_ = Qt::ArrowCursor;
    std::optional<Drag> drag_;
    QPointer<FeatherWidthRow> widthRow_;
};
