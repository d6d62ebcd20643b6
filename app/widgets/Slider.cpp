/*
 * Puts a QSlider in a box layout between two optional end widgets, which setEndItems replaces as a
 * pair. A click on a nudge button runs nudgeUp or nudgeDown, and both pass through nudge, which
 * either emits a request signal or moves the slider itself.
 */
#include "widgets/Slider.h"

#include <QBoxLayout>
#include <QLabel>
#include <QMetaMethod>
#include <QSlider>
#include <QToolButton>

namespace {

QWidget* makePictureLabel(const QPixmap& picture)
{
    auto* label = new QLabel;
    label->setPixmap(picture);
    return label;
}

} // namespace

Slider::Slider(Qt::Orientation orientation, QWidget* parent)
    : QWidget(parent), slider_(new QSlider(orientation)),
      layout_(new QBoxLayout(
          orientation == Qt::Horizontal ? QBoxLayout::LeftToRight : QBoxLayout::BottomToTop, this))
{
    layout_->setObjectName("Slider::layout_");
    layout_->setContentsMargins({});
    layout_->addWidget(slider_, 1);
}

void Slider::setNudgeButtons(const QPixmap& low, const QPixmap& high, bool buttons)
{
    if (buttons)
        setEndItems(makeNudgeButton(low, &Slider::nudgeDown), makeNudgeButton(high, &Slider::nudgeUp));
    else
        setEndItems(makePictureLabel(low), makePictureLabel(high));
}

void Slider::setEndLabels(const QString& low, const QString& high)
{
    setEndItems(new QLabel(low), new QLabel(high));
}

void Slider::setToolTips(const QString& slider, const QString& low, const QString& high)
{
    slider_->setToolTip(slider);
    // The ends are set together in setEndItems, so one check covers both. Tips given before there
    // are ends reach the slider alone.
    if (lowEnd_) {
        lowEnd_->setToolTip(low);
        highEnd_->setToolTip(high);
    }
}

void Slider::nudgeUp()
{
    nudge(&Slider::requestNudgeUp, 1);
}

void Slider::nudgeDown()
{
    nudge(&Slider::requestNudgeDown, -1);
}

QWidget* Slider::makeNudgeButton(const QPixmap& picture, void (Slider::*nudgeSlot)())
{
    auto* button = new QToolButton;
    button->setIcon(picture);
    button->setAutoRaise(true);
    button->setAutoRepeat(true);
    connect(button, &QToolButton::clicked, this, nudgeSlot);
    return button;
}

void Slider::setEndItems(QWidget* low, QWidget* high)
{
    // Deleting a widget also takes it out of the layout. The tool tips of the old pair go with it.
    delete lowEnd_;
    delete highEnd_;
    lowEnd_ = low;
    highEnd_ = high;
    layout_->insertWidget(0, low);
    layout_->addWidget(high);
}

void Slider::nudge(void (Slider::*request)(), int steps)
{
    // Looked up at each nudge, so a listener may come and go. Without one, a value of 40 and a
    // single step of 5 give 35 for -1; QSlider keeps the result in its range.
    if (isSignalConnected(QMetaMethod::fromSignal(request)))
        emit(this->*request)();
    else
        slider_->setValue(slider_->value() + steps * slider_->singleStep());
}
