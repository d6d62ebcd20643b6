#pragma once

#include "tools/WkTool.h"

#include <memory>

class WkBrushing;

/// The base of the tools that paint with a round brush. They share one size, one strength and one options
/// row.
class BrushingTool : public WkTool {
    Q_OBJECT

public:
    ~BrushingTool() override;

    /// The diameter in working pixels, scaled by the pen's pressure during a tablet stroke.
    /// 10 while no brush tool exists.
    static int brushSize();
    /// Clamped to 1..400.
    static void setBrushSize(int size);
    static void increaseBrushSizeSlot();
    static void decreaseBrushSizeSlot();
    /// How far a stroke may grow, 0..7.
    static int brushStrength();
    /// A pressure above 0 scales the brush until the stroke ends.
    static void setTabletPressure(double pressure);
    static bool isBrushSizeSliderDown();

    /// Blank: the canvas draws the brush outline in its place.
    QCursor cursor() const override { return Qt::BlankCursor; }
    bool showsBrushOutline() const override { return true; }
    QColor maskColour() const override = 0;
    virtual bool usesStrength() const { return true; }

    void toolMousePressEvent(QMouseEvent* event, const ImagePointF& point) override;
    void toolMouseMoveEvent(QMouseEvent* event, const ImagePointF& point) override;
    void toolMouseReleaseEvent(QMouseEvent* event, const ImagePointF& point) override;
    void toolMouseDoubleClickEvent(QMouseEvent* event, const ImagePointF& point) override;
    void toolEscapeEvent() override;

protected:
    BrushingTool(const ToolIdentity& identity, const ToolPlacement& placement);

    void install(WkTool* previous) override;
    void abandonGesture() override;
    void dragInterrupted() override;

    /// Adds the tool's own options to the shared row, which shows them while the tool is current.
    void setOptionsPage(QWidget* page);

    /// A stroke is about to begin at the point.
    virtual void beginStroke(const ImagePointF&) {}
    /// Turns a finished stroke, which is never empty, into its effect.
    virtual void submitStroke(std::unique_ptr<WkBrushing> stroke) = 0;
    /// The user has ended the stroke, by releasing the button or with Escape.
    virtual void strokeEnded() {}

private:
    std::unique_ptr<WkBrushing> stroke_;
    QPointer<QWidget> optionsPage_;
};
