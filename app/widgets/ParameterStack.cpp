/*
 * Builds rows or columns of labelled spin boxes with optional sliders and looks them up by name.
 * `addSpinBox` makes the widgets, and the placing methods put them at `row_` and `column_`, a
 * cursor that they move on for the next parameter. The map holds plain pointers, while the widgets
 * belong to the stack once the grid has taken them in. The other operations go through `find`, and
 * the spin box is the one holder of the value.
 */
#include "widgets/ParameterStack.h"

#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QSlider>

namespace {

constexpr int labelColumnWidth = 50;

/// Left to itself, a slider would shrink to its bare handle.
constexpr int narrowestSlider = 60;

// The range is copied once, so the box must have its real range by now. The two connections do not
// circle: when the slider goes to 7 the box follows, and its signal sets the slider to the 7 it
// already has, which emits nothing.
QSlider* makeSliderFor(QSpinBox* box)
{
    auto* slider = new QSlider(Qt::Horizontal);
    slider->setMinimumWidth(narrowestSlider);
    slider->setRange(box->minimum(), box->maximum());
    slider->setValue(box->value());
    QObject::connect(slider, &QSlider::valueChanged, box, &QSpinBox::setValue);
    QObject::connect(box, &QSpinBox::valueChanged, slider, &QSlider::setValue);
    return slider;
}

// A frame style is a shape and a shadow in one number: `HLine` (4) with `Sunken` (0x30) gives
// 0x34. If several flags are set, plain wins over raised and raised over sunken. With none the
// frame draws nothing but still takes its cell.
int separatorStyle(ParameterStack::LayoutFlags flags, QFrame::Shape line)
{
    const auto style = [line](QFrame::Shadow shadow) { return int{line} | int{shadow}; };
    if (flags & ParameterStack::PlainSeparators)
        return style(QFrame::Plain);
    if (flags & ParameterStack::RaisedSeparators)
        return style(QFrame::Raised);
    if (flags & ParameterStack::SunkenSeparators)
        return style(QFrame::Sunken);
    return QFrame::NoFrame;
}

} // namespace

ParameterStack::ParameterStack(Qt::Orientation orientation, LayoutFlags flags, QWidget* parent)
    : QWidget(parent), orientation_(orientation), flags_(flags), grid_(new QGridLayout(this))
{
    grid_->setContentsMargins({});
}

bool ParameterStack::addSpinBox(const QString& name, const QString& label, int min, int max, int defaultValue,
                                const QString& suffix, bool persistent)
{
    if (find(name))
        return false;

    Parameter parameter;
    parameter.label = new QLabel(label);
    parameter.spinBox = new SpinBox(nullptr, settingsGroup, name, defaultValue, persistent);
    // Until here the range is just the stored or default value. Widening it clamps that value: a
    // stored 150 with a maximum of 100 becomes 100. It also has to precede the slider, which
    // copies the range.
    parameter.spinBox->setRange(min, max);
    parameter.spinBox->setSuffix(suffix);
    if (flags_ & (SliderAbove | SliderBeside | SliderBelow))
        parameter.slider = makeSliderFor(parameter.spinBox);
    // A parameter taken out by `remove` still counts here, since it stays in the map.
    if (!parameters_.empty() && !(flags_ & NoSeparators))
        parameter.separator = placeSeparator();
    placeControls(parameter);
    parameters_.emplace(name, parameter);
    return true;
}

// A vertical stack with sliders beside has its first parameter in row 0, the separator in row 1
// across three columns, and the next parameter in row 2. In a horizontal stack the line takes a
// column of its own, two rows high where a slider lies above or below.
QFrame* ParameterStack::placeSeparator()
{
    const bool vertical = orientation_ == Qt::Vertical;
    const bool twoCellsAcross = flags_.testAnyFlags(NoSlider | SliderAbove | SliderBelow);
    auto* separator = new QFrame;
    separator->setFrameStyle(separatorStyle(flags_, vertical ? QFrame::HLine : QFrame::VLine));
    if (vertical)
        grid_->addWidget(separator, row_++, column_, 1, twoCellsAcross ? 2 : 3);
    else
        grid_->addWidget(separator, row_, column_++, twoCellsAcross ? 2 : 1, 1);
    return separator;
}

// Moves both `row_` and `column_` past the controls, then sets one back to 0: the column in a
// vertical stack, so that the next parameter starts a new row, and the row in a horizontal one.
void ParameterStack::placeControls(const Parameter& parameter)
{
    const int labelColumn = column_;
    if (flags_ & SliderAbove) {
        placeSlider(parameter.slider, labelColumn, 2);
        ++row_;
    }
    grid_->addWidget(parameter.label, row_, column_++);
    grid_->setColumnMinimumWidth(labelColumn, labelColumnWidth);
    if (flags_ & SliderBeside)
        placeSlider(parameter.slider, column_++, 1);
    grid_->addWidget(parameter.spinBox, row_++, column_++);
    // Has to come after `addWidget`, which gives the box its parent; a box shown without one would
    // open as a window.
    parameter.spinBox->setVisible(!(flags_ & SpinBoxHidden));
    if (flags_ & SliderBelow) {
        placeSlider(parameter.slider, labelColumn, 2);
        ++row_;
    }
    (orientation_ == Qt::Vertical ? column_ : row_) = 0;
}

// Only columns in which a slider starts are stretched, so sliders take the spare width. Above or
// below, that is the label's column.
void ParameterStack::placeSlider(QSlider* slider, int column, int columnSpan)
{
    grid_->addWidget(slider, row_, column, 1, columnSpan);
    grid_->setColumnStretch(column, 1);
}

// Leaves `out` untouched if the name is unknown, so a caller can put a fallback there first.
bool ParameterStack::intValue(const QString& name, int& out) const
{
    const SpinBox* box = spinBox(name);
    if (box)
        out = box->value();
    return box != nullptr;
}

// The spin box clamps the value to its range, and the slider follows through its connection.
bool ParameterStack::setIntValue(const QString& name, int value)
{
    SpinBox* box = spinBox(name);
    if (box)
        box->setValue(value);
    return box != nullptr;
}

bool ParameterStack::setToolTips(const QString& name, const QString& toolTip, const QString& whatsThis)
{
    const Parameter* parameter = find(name);
    if (!parameter)
        return false;
    for (QWidget* widget : parameter->controls()) {
        widget->setToolTip(toolTip);
        widget->setWhatsThis(whatsThis);
    }
    return true;
}

// `setToolTips` gives the same texts to all the controls, so the spin box can answer for them.
QString ParameterStack::toolTip(const QString& name) const
{
    const SpinBox* box = spinBox(name);
    return box ? box->toolTip() : QString();
}

QString ParameterStack::whatsThis(const QString& name) const
{
    const SpinBox* box = spinBox(name);
    return box ? box->whatsThis() : QString();
}

bool ParameterStack::setEnabled(const QString& name, bool enabled)
{
    const Parameter* parameter = find(name);
    if (!parameter)
        return false;
    for (QWidget* widget : parameter->controls())
        widget->setEnabled(enabled);
    return true;
}

bool ParameterStack::setVisible(const QString& name, bool visible)
{
    const Parameter* parameter = find(name);
    if (!parameter)
        return false;
    // A spin box hidden by the flag stays hidden when its parameter is shown again.
    for (QWidget* widget : parameter->controlsAndSeparator())
        widget->setVisible(visible && !(widget == parameter->spinBox && flags_ & SpinBoxHidden));
    return true;
}

// Only the grid lets go. The widgets remain children of the stack and the entry stays in the map,
// so the name cannot be added again and a persistent value is still stored at the end.
bool ParameterStack::remove(const QString& name)
{
    const Parameter* parameter = find(name);
    if (!parameter)
        return false;
    for (QWidget* widget : parameter->controlsAndSeparator())
        grid_->removeWidget(widget);
    return true;
}

// Reaches only the parameters added so far; later ones go by their own argument. The flag takes
// effect when a box is destroyed.
void ParameterStack::setPersistent(bool persistent)
{
    for (const auto& [name, parameter] : parameters_)
        parameter.spinBox->persistent = persistent;
}

bool ParameterStack::setPersistent(const QString& name, bool persistent)
{
    SpinBox* box = spinBox(name);
    if (box)
        box->persistent = persistent;
    return box != nullptr;
}

ParameterStack::SpinBox* ParameterStack::spinBox(const QString& name) const
{
    const Parameter* parameter = find(name);
    return parameter ? parameter->spinBox : nullptr;
}

// Labels, sliders and separators count too: with sliders beside and separators between, the first
// box has index 2 and the second 6. After `remove` the answer is -1.
int ParameterStack::indexOf(const QString& name) const
{
    const SpinBox* box = spinBox(name);
    return box ? grid_->indexOf(box) : -1;
}

// The pointer stays valid as more parameters are added, because a map does not move its entries
// and none is erased.
const ParameterStack::Parameter* ParameterStack::find(const QString& name) const
{
    const auto found = parameters_.find(name);
    return found == parameters_.end() ? nullptr : &found->second;
}

QList<QWidget*> ParameterStack::Parameter::controls() const
{
    QList<QWidget*> widgets{label, spinBox};
    if (slider)
        widgets.append(slider);
    return widgets;
}

QList<QWidget*> ParameterStack::Parameter::controlsAndSeparator() const
{
    QList<QWidget*> widgets = controls();
    if (separator)
        widgets.append(separator);
    return widgets;
}
