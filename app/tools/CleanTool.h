#pragma once

#include "tools/WkTool.h"

/// Fills the small holes in the kind of mask that is clicked.
class CleanTool : public WkTool {
    Q_OBJECT

public:
    explicit CleanTool(const ToolPlacement& placement = {});

    /// The size of the largest hole that is filled, 1..20. Works without a tool too.
    static int strength();
    static void setStrength(int strength);

    QCursor cursor() const override { return Qt::CrossCursor; }
    void toolMousePressEvent(QMouseEvent* event, const ImagePointF& point) override;

private:
    static QWidget* buildOptionsPanel();
};
