#pragma once

#include "panels/CommonBlendOptsWidget.h"
#include "tools/WkTool.h"

/// A tool that does nothing on the canvas, and only shows the image's blending options in the options strip.
/// It is not in the catalogue.
class EdgeBlendingTool : public WkTool {
    Q_OBJECT

public:
    explicit EdgeBlendingTool(const ToolPlacement& placement = {});

signals:
    void setAutoBlueWidthToChoiceSignal(CommonBlendOptsWidget::BlendWidths width);
    void setBinaryBlendRatioSignal(bool soften);

protected:
    void install(WkTool*) override {}
    void uninstall(WkTool*) override {}

private:
    /// A fresh page around a fresh blending widget, which obeys the two signals.
    QWidget* createOptionsPage();
};
