/*
 * Keeps one zoom value in step between a percent box, a logarithmic slider and the image view. The
 * box holds the authoritative value: zoom() reads it, and the slider position is derived from it.
 * A change in the box, typed or stepped, moves the slider, requests the zoom and updates the
 * zoom-in and zoom-out states, while a slider move sets the box and requests the zoom. Reports
 * from the view enter through setRectSlot, which sets both controls quietly so that no request
 * goes back.
 */
#include "panels/NavigatorWindow.h"

#include "support/HelpLinks.h"
#include "view/Zoom.h"
#include "widgets/SetQuietly.h"
#include "widgets/Slider.h"

#include <QBoxLayout>
#include <QDoubleSpinBox>
#include <QIcon>
#include <QSlider>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

constexpr double Percent = 100;
constexpr int SliderHalfRange = 25;
constexpr int SmallestSliderWidth = 130;
constexpr QSize NudgeIconSize(16, 16);

// Equal slider steps multiply the zoom by equal factors. With LargestZoom at 16, position 6 gives
// 100 * 16^(6/25), about 194.53.
double percentAt(int sliderValue)
{
    return Percent * std::pow(LargestZoom, static_cast<double>(sliderValue) / SliderHalfRange);
}

// Inverse of percentAt, rounded to a whole position: 200 gives 6.25 and so 6. The percent must be
// above zero for the logarithm to exist.
int sliderValueOf(double percent)
{
    return roundHalfUp(std::log10(percent / Percent) / std::log10(LargestZoom) * SliderHalfRange);
}

/// As finely as the box shows it.
int hundredthsOf(double percent)
{
    return static_cast<int>(percent * 100);
}

} // namespace

NavigatorWindow::NavigatorWindow(QWidget* parent, QWidget* menuOwner, const QString& shortcut)
    : WkSubWindow("Navigator", tr("Navigator"), menuOwner, shortcut, parent), navigator_(new Navigator)
{
    setWhatsThis(
        "<p><b>" + windowTitle() + "</b></p>" +
        tr("<p>The Navigator shows a thumbnail version of your source image, allowing you to quickly adjust "
           "the zooming and panning of you image in the <b>Image View</b>:</p><ul>"
           "<li>Drag the red view box on the thumbnail to pan the main image.</li>"
           "<li>Drag the slider to adjust the zooming&mdash;left to zoom out; right to zoom in.</li>"
           "<li>Zoom In (Ctrl++) or Zoom Out (Ctrl+-) using the shortcuts or the buttons at either end of "
           "the slider.</li><li>Set a zoom percentage directly in the edit box.</li></ul>") +
        learnMoreParagraph(HelpPage::Navigator));

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->addWidget(navigator_, 1);
    column->addLayout(createZoomControls());

    setResizable(true);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    setWidget(content);
}

QLayout* NavigatorWindow::createZoomControls()
{
    zoomBox_ = new QDoubleSpinBox;
    zoomBox_->setDecimals(2);
    // The range comes before the value because the spin box's default maximum of 99.99 would cut
    // 100 down.
    zoomBox_->setRange(Percent / LargestZoom, Percent * LargestZoom);
    zoomBox_->setValue(Percent);
    zoomBox_->setSuffix("%");
    zoomBox_->setToolTip(tr("Zoom Percent"));
    zoomBox_->setKeyboardTracking(false);     // Typing 150 must not zoom to 15 on the way.
    zoomBox_->setFocusPolicy(Qt::ClickFocus); // With the focus it would swallow the tools' keys.
    // Slots run in the order of connection, so the zoom request goes out before the zoom-in and
    // zoom-out states are announced.
    connect(zoomBox_, &QDoubleSpinBox::valueChanged, this, &NavigatorWindow::syncSliderFromBoxSlot);
    connect(zoomBox_, &QDoubleSpinBox::valueChanged, this, &NavigatorWindow::zoomChangedSlot);

    auto* slider = new Slider(Qt::Horizontal);
    slider->setMinimumWidth(SmallestSliderWidth);
    slider->setNudgeButtons(QIcon(":/images/nav_zoom_out.png").pixmap(NudgeIconSize),
                            QIcon(":/images/nav_zoom_in.png").pixmap(NudgeIconSize), true);
    slider->setToolTips(tr("Zoom Slider"), tr("Zoom Out (Ctrl+-)"), tr("Zoom In (Ctrl++)"));
    zoomSlider_ = slider->slider();
    // The slider starts at 0, which is the 100 % already in the box, so the two agree before the
    // first signal.
    zoomSlider_->setRange(-SliderHalfRange, SliderHalfRange);
    connect(zoomSlider_, &QSlider::valueChanged, this, &NavigatorWindow::syncBoxFromSliderSlot);
    connect(slider, &Slider::requestNudgeUp, this, &NavigatorWindow::zoomInSlot);
    connect(slider, &Slider::requestNudgeDown, this, &NavigatorWindow::zoomOutSlot);

    auto* row = new QHBoxLayout;
    row->setContentsMargins({});
    row->addWidget(zoomBox_);
    row->addWidget(slider, 1);
    return row;
}

double NavigatorWindow::zoom() const
{
    return zoomBox_->value() / Percent;
}

void NavigatorWindow::setRectSlot(const GRectF& box, qreal zoom)
{
    navigator_->setRect(box);
    // Compared with the box's value, which is rounded to two decimals. A zoom that this panel
    // requested itself comes back equal, and the slider stays where the user put it.
    if (zoom != this->zoom()) {
        const int sliderValue = sliderValueOf(zoom * Percent);
        setQuietly(zoomBox_, zoom * Percent);
        setQuietly(zoomSlider_, sliderValue);
        emit zoomSliderChange(sliderValue);
    }
    zoomChangedSlot(zoomBox_->value());
}

void NavigatorWindow::zoomInSlot()
{
    stepZoom(ZoomInStep);
}

void NavigatorWindow::zoomOutSlot()
{
    stepZoom(ZoomOutStep);
}

void NavigatorWindow::stepZoom(double factor)
{
    // Clamping lets the last step land exactly on a limit. Another step in that direction then
    // gives the same hundredths and changes nothing.
    const double percent = std::clamp(zoomBox_->value() * factor, zoomBox_->minimum(), zoomBox_->maximum());
    if (hundredthsOf(percent) != hundredthsOf(zoomBox_->value()))
        zoomBox_->setValue(percent);
}

// The box is set quietly, so its slots do not run and the slider is not moved back by them. The
// enabled states catch up when setRectSlot next runs.
void NavigatorWindow::syncBoxFromSliderSlot(int value)
{
    setQuietly(zoomBox_, percentAt(value));
    emit requestZoomTo(zoom());
}

void NavigatorWindow::syncSliderFromBoxSlot(double percent)
{
    setQuietly(zoomSlider_, sliderValueOf(percent));
    emit requestZoomTo(zoom());
    emit zoomSliderChange(sliderValueOf(percent));
}

// std::exchange stores the new answer and returns the old one, so a signal goes out only on a
// change. Reaching 1600 emits zoomInEnabled(false) once, and staying there emits nothing more.
void NavigatorWindow::zoomChangedSlot(double percent)
{
    if (const bool can = percent < zoomBox_->maximum(); can != std::exchange(canZoomIn_, can))
        emit zoomInEnabled(can);
    if (const bool can = percent > zoomBox_->minimum(); can != std::exchange(canZoomOut_, can))
        emit zoomOutEnabled(can);
}
