/*
 * Cleans the mask class under a left click: the press reads the pixel's status, reduces it to its
 * class and passes that to the model. The strength lives in the options panel's spin box while
 * that exists and in a plain variable otherwise, so that the static accessors work in both cases.
 */
#include "tools/CleanTool.h"

#include "document/WkModel.h"
#include "support/HelpLinks.h"
#include "tools/ToolOptions.h"
#include "widgets/ParameterStack.h"

#include <QMouseEvent>

#include <algorithm>

namespace {

const QString Strength = QStringLiteral("Strength");
constexpr int MinStrength = 1;
constexpr int MaxStrength = 20;
constexpr int DefaultStrength = 3;

// Set by buildOptionsPanel. It clears itself when the box is deleted, after which
// strengthWithoutBox counts again.
QPointer<QSpinBox> strengthBox;
int strengthWithoutBox = DefaultStrength;

void traceChoice(PxPixelStatus status)
{
    // Without a default branch the compiler can warn when an enumerator is left out. Other values
    // log nothing.
    switch (status) {
    case PxStUnassigned:
        return qDebug("Chose to clean PxStUnassigned");
    case PxStForeground:
        return qDebug("Chose to clean PxStForeground");
    case PxStBackground:
        return qDebug("Chose to clean PxStBackground");
    case PxStComplex:
        return qDebug("Chose to clean PxStComplex");
    }
}

} // namespace

CleanTool::CleanTool(const ToolPlacement& placement)
    : WkTool({"Clean Tool", tr("Clean Tool"), QIcon(":/images/tool_filter_clean.png"), tr("L")}, placement)
{
    setHelpText(tr("<p>Use to fill small holes in a larger masked area to make it continuous.</p><p>Click on "
                   "the mask you want to be filled. The tool <b>Strength</b> determines how big the filled "
                   "holes must be to be filled automatically.</p>") +
                learnMoreParagraph(HelpPage::CleanTool));
    setOptionsWidget(buildOptionsPanel());
}

int CleanTool::strength()
{
    return strengthBox ? strengthBox->value() : strengthWithoutBox;
}

void CleanTool::setStrength(int strength)
{
    // The box clamps to its own range, so only the variable needs std::clamp: 25 becomes 20.
    if (strengthBox)
        strengthBox->setValue(strength);
    else
        strengthWithoutBox = std::clamp(strength, MinStrength, MaxStrength);
}

void CleanTool::toolMousePressEvent(QMouseEvent* event, const ImagePointF& point)
{
    if (event->button() != Qt::LeftButton || !isOnImage(point))
        return;
    WkModel* model = WkModel::theModel();
    // Drops the bits outside the class, so that the switch in traceChoice can compare with plain
    // classes.
    const PxPixelStatus status = model->statusAt(point) & PxStClasses;
    model->cleanStatuses(status);
    traceChoice(status);
}

QWidget* CleanTool::buildOptionsPanel()
{
    auto* parameters =
        new ParameterStack(Qt::Vertical, ParameterStack::SpinBoxHidden | ParameterStack::SliderBeside |
                                             ParameterStack::SunkenSeparators);
    parameters->settingsGroup = toolSettingsGroup("CleanTool");
    parameters->addSpinBox(Strength, tr("Strength") + ": ", MinStrength, MaxStrength, DefaultStrength, {},
                           /*persistent=*/false);
    parameters->setToolTips(Strength, tr("Maximum size of the holes that will be filled"), {});
    strengthBox = parameters->spinBox(Strength);
    return newLeftAlignedPage(parameters);
}
