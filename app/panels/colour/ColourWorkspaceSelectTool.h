#pragma once

#include "tools/WkTool.h"

class ColourWorkspace;

/// The "Color Sampler": a click on the picture selects that colour in the colour workspace.
class ColourWorkspaceSelectTool : public WkTool {
    Q_OBJECT

public:
    /// Attaches itself to `workspace`, which may be null.
    ColourWorkspaceSelectTool(const ToolPlacement& placement, ColourWorkspace* workspace);
    ~ColourWorkspaceSelectTool() override;

    /// The tool that the sampler last replaced; null before it was first current.
    WkTool* previousTool() const { return previousTool_; }

    QCursor cursor() const override { return cursor_; }
    void toolMousePressEvent(QMouseEvent* event, const ImagePointF& point) override;
    /// Drops the colour selection, if there is one, before anything else.
    void toolEscapeEvent() override;
    bool isAllowed() const override { return true; }
    bool clearsHighlightOnSelect() const override { return false; }

signals:
    void colourPicked(QColor colour, Qt::KeyboardModifiers modifiers);

protected:
    void install(WkTool* previous) override;

private:
    QWidget* buildOptionsWidget();

    QPointer<ColourWorkspace> workspace_;
    QPointer<WkTool> previousTool_;
    QCursor cursor_;
};
