#pragma once

#include "tools/WkTool.h"

/// Picks one colour from the image and hands back to the tool that was current before.
class PipetteTool : public WkTool {
    Q_OBJECT

public:
    PipetteTool(const QString& name, const QString& displayName, const ToolPlacement& placement = {});

    QCursor cursor() const override { return cursor_; }
    void toolMousePressEvent(QMouseEvent* event, const ImagePointF& point) override;
    void toolEscapeEvent() override;

signals:
    void pipetteToolColourSelected(QColor colour);
    /// True when the tool becomes current, false when it is left.
    void pipetteToolSelected(bool selected);

protected:
    void install(WkTool* previous) override;
    void uninstall(WkTool* next) override;

private:
    QCursor cursor_;
    QPointer<WkTool> toolToReturnTo_;
};
