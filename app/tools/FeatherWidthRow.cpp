/*
 * Sets up a parameter stack with a single entry, the feather width, and passes its changes on as
 * featherWidthChanged.
 */
#include "tools/FeatherWidthRow.h"

#include "document/ForcedEdge.h"
#include "tools/ToolOptions.h"

namespace {

const QString FeatherWidth = QStringLiteral("Feather Width");

} // namespace

FeatherWidthRow::FeatherWidthRow(bool persistent)
    : ParameterStack(Qt::Horizontal, SliderBeside | SunkenSeparators)
{
    // All rows share this settings group, so a width stored by a persistent row is where the next
    // row starts.
    settingsGroup = toolSettingsGroup("ForcedEdgeTool");
    addSpinBox(FeatherWidth, tr("Feather Width") + ": ", ForcedEdge::MinWidth, ForcedEdge::MaxWidth,
               DefaultWidth, tr("px"), persistent);
    setToolTips(FeatherWidth, tr("Width of feather blending across the forced edge"), {});
    connectParameter(FeatherWidth, this, &FeatherWidthRow::featherWidthChanged);
}

int FeatherWidthRow::featherWidth() const
{
    return spinBox(FeatherWidth)->value();
}

void FeatherWidthRow::setFeatherWidth(int width)
{
    setIntValue(FeatherWidth, width);
}
