/*
 * Keeps two spin boxes, a slider and a small preview in step while a canvas is set up, and sends
 * the result out as signals on acceptance. A slider move is turned into a size by `scale_`; a
 * typed size or a chosen picture first replaces `scale_`, then moves the slider to match. Both
 * paths meet in `showSize`, which writes the boxes quietly, reads the size back from them and
 * refreshes the preview and labels. The units and the window's geometry outlast the dialog in
 * `QSettings`.
 */
#include "files/canvas/CanvasSettings.h"

#include "files/FileHandler.h"
#include "files/canvas/PreviewWidget.h"
#include "image/PictureFile.h"
#include "support/AppStyleSheet.h"
#include "support/Geometry.h"
#include "widgets/SetQuietly.h"
#include "widgets/extras/FormParts.h"

#include <QColorDialog>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QSlider>
#include <QSpinBox>
#include <QStyle>
#include <QStyleFactory>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

namespace {

// The group's spelling is what users' settings hold.
constexpr char UnitsKey[] = "CanvavsSettings/units";
constexpr char GeometryKey[] = "CanvavsSettings/geometry";

// Each string does three jobs: it is the value stored in the settings, the value compared against,
// and the suffix shown after a length. Changing one would orphan the stored choice.
constexpr char Inches[] = "\"";
constexpr char Centimetres[] = "cm";
constexpr int Megapixel = 1'000'000;

/// At photo quality.
int pixelsPerUnit(const QString& units)
{
    // 118 pixels per centimetre is 300 per inch divided by 2.54. Whatever is not `Inches` counts
    // as centimetres.
    return units == Inches ? 300 : 118;
}

/// One of six words, for ever greater lengths.
QString wordFor(int length, const std::array<QString, 6>& words)
{
    constexpr std::array steps{100, 300, 600, 1000, 1500};
    // The first step greater than the length gives the index, so a length equal to a step takes
    // the next word: 99 gives word 0, 100 gives word 1, and 1500 or more gives word 5.
    return words[std::ranges::upper_bound(steps, length) - steps.begin()];
}

} // namespace

// `units_` must be set before the labels are first filled in. The base dialog exists by then, so
// `get_units` can ask for its locale.
CanvasSettings::CanvasSettings(QWidget* parent) : QDialog(parent, PlainDialogFlags), units_(get_units())
{
    setupUi(this);
    addCloseShortcut(this);
    photoQualityLabel->setToolTip(tr("To change units, right-click the mouse"));
    // With the default four by three, a megapixel snaps to 1,009,200 pixels and the slider goes to
    // 35. The handler is then called by hand, as nothing is connected yet, and shows 1160 x 870.
    moveSliderTo(scale_.snapPixels(Megapixel));
    on_megapixelsSlider_valueChanged(megapixelsSlider->value());
    connectControls();
}

void CanvasSettings::connectControls()
{
    // The handlers are plain private functions, not slots, so their `on_..._clicked` names connect
    // nothing by themselves.
    const auto clicked = &QPushButton::clicked;
    connect(setImagePushButton, clicked, this, &CanvasSettings::on_setImagePushButton_clicked);
    connect(clearImagePushButton, clicked, this, &CanvasSettings::on_clearImagePushButton_clicked);
    connect(setColourPushButton, clicked, this, &CanvasSettings::on_setColourPushButton_clicked);
    connect(rotateLeftButton, clicked, this, &CanvasSettings::on_rotateLeftButton_clicked);
    connect(rotateRightButton, clicked, this, &CanvasSettings::on_rotateRightButton_clicked);
    connect(megapixelsSlider, &QSlider::valueChanged, this,
            &CanvasSettings::on_megapixelsSlider_valueChanged);
    connect(widthSpinBox, &QSpinBox::valueChanged, this, &CanvasSettings::on_widthSpinBox_valueChanged);
    connect(heightSpinBox, &QSpinBox::valueChanged, this, &CanvasSettings::on_heightSpinBox_valueChanged);
}

// The size is also the last signal, so receivers end with it whatever they did to their size on
// taking the backdrop. All are sent before the dialog closes.
void CanvasSettings::accept()
{
    emit backgroundColourChanged(previewWidget->colour);
    emit canvasSizeChanged(canvasSize());
    emit backdropPixmapChanged(previewWidget->backdrop, canvasSize());
    emit canvasSizeChanged(canvasSize());
    QDialog::accept();
}

void CanvasSettings::showEvent(QShowEvent*)
{
    // With nothing stored yet the byte array is empty, and `restoreGeometry` leaves the window as
    // it is.
    restoreGeometry(QSettings().value(GeometryKey).toByteArray());
}

void CanvasSettings::hideEvent(QHideEvent*)
{
    QSettings().setValue(GeometryKey, saveGeometry());
}

// The background

void CanvasSettings::setBackgroundColour(const QColor& colour)
{
    previewWidget->colour = colour;
    previewWidget->update();
}

void CanvasSettings::setBackdropPixmap(const QPixmap& backdrop)
{
    previewWidget->backdrop = backdrop;
    previewWidget->update();
}

void CanvasSettings::on_setImagePushButton_clicked()
{
    const QPixmap chosen =
        QPixmap::fromImage(readPictureFile(FileHandler::instance()->askImageFilename(this)));
    // A file that gave no picture leaves both the backdrop and the size alone.
    if (chosen.isNull())
        return;
    setBackdropPixmap(chosen);
    setCanvasSize(chosen.size());
}

void CanvasSettings::on_setColourPushButton_clicked()
{
    // The preview paints a backdrop over the colour, so it has to go for the colour to show.
    setBackdropPixmap({});
    const QColor chosen = QColorDialog::getColor(previewWidget->colour);
    // A cancelled colour dialog returns an invalid colour; the old one then stays.
    if (chosen.isValid())
        setBackgroundColour(chosen);
}

// The size

QSize CanvasSettings::canvasSize() const
{
    return {widthSpinBox->value(), heightSpinBox->value()};
}

qint64 CanvasSettings::pixelCount() const
{
    return qint64(widthSpinBox->value()) * heightSpinBox->value();
}

// The order matters: `showSize` describes the shape from `scale_`, and `pixelCount` reads the
// boxes that `showSize` fills. The sides are raised to 1 because `CanvasScale` divides by the
// height. For 800 x 600 the slider goes to 24, but the boxes keep exactly 800 x 600.
void CanvasSettings::setCanvasSize(QSize size)
{
    scale_ = CanvasScale(size.expandedTo({1, 1}));
    showSize(size);
    moveSliderTo(pixelCount());
}

// A null backdrop stays null when transformed. The slider need not move, since swapping the sides
// keeps the pixel count.
void CanvasSettings::rotate(int degrees)
{
    setBackdropPixmap(previewWidget->backdrop.transformed(QTransform().rotate(degrees)));
    const QSize turned = canvasSize().transposed();
    scale_ = CanvasScale(turned);
    showSize(turned);
}

void CanvasSettings::showSize(QSize size)
{
    // Were the boxes to signal here, `setCanvasSize` would run with one new side and one old, and
    // replace `scale_`.
    setQuietly(widthSpinBox, size.width());
    setQuietly(heightSpinBox, size.height());
    // Read back from the boxes, which have by now cut the size to their range.
    previewWidget->canvasSize = canvasSize();
    previewWidget->update();
    updateLabels();
}

void CanvasSettings::moveSliderTo(qint64 pixels)
{
    // Quietly, or the slider's handler would replace an exact size with a snapped one. Positions
    // beyond the end stop at the slider's maximum.
    setQuietly(megapixelsSlider, CanvasScale::sliderFromPixels(pixels));
}

// The read-outs

void CanvasSettings::updateLabels()
{
    megapixelsLabel->setText(tr("%1 megapixels").arg(double(pixelCount()) * 1e-6, 4, 'g', 2));
    const int perUnit = pixelsPerUnit(units_);
    // Whole units, rounded down: 1160 x 870 in inches reads 3" x 2". The last argument fills both
    // `%3` places.
    photoQualityLabel->setText(QString("%1%3 x %2%3")
                                   .arg(canvasSize().width() / perUnit)
                                   .arg(canvasSize().height() / perUnit)
                                   .arg(units_));
    webEmailDesc->setPlainText(description());
}

QString CanvasSettings::description() const
{
    // At least 1, whichever side is longer. Up to 2, one word for the longer side is enough; the
    // pixel count times the elongation is that side squared.
    const double elongation = std::max(scale_.aspect(), 1 / scale_.aspect());
    if (elongation <= 2) {
        const int longerSide = roundHalfUp(std::sqrt(double(pixelCount()) * elongation));
        return wordFor(longerSide, {tr("thumbnail"), tr("small image"), tr("medium image"), tr("large image"),
                                    tr("very large image"), tr("huge image")});
    }
    // Each side gets its own word, and those for the height bring their comma: 3000 x 500 is an
    // "extremely wide, medium-height image".
    return wordFor(canvasSize().width(), {tr("very narrow"), tr("narrow"), tr("medium-width"), tr("wide"),
                                          tr("very wide"), tr("extremely wide")}) +
           wordFor(canvasSize().height(), {tr(", very short"), tr(", short"), tr(", medium-height"),
                                           tr(", tall"), tr(", very tall"), tr(", extremely tall")}) +
           tr(" image");
}

void CanvasSettings::contextMenuEvent(QContextMenuEvent* event)
{
    // `setStyle` does not take ownership. Declared before the menu, the style is destroyed after
    // it.
    const std::unique_ptr<QStyle> plainStyle(QStyleFactory::create("Windows"));
    QMenu menu;
    menu.setStyle(plainStyle.get());
    menu.setStyleSheet(appStyleSheet());
    menu.addAction("Change units to inches", this, &CanvasSettings::set_units_in);
    menu.addAction("Change units to centimetres", this, &CanvasSettings::set_units_cm);
    menu.exec(event->globalPos());
}

void CanvasSettings::set_units_in()
{
    set_units(Inches);
}

void CanvasSettings::set_units_cm()
{
    set_units(Centimetres);
}

void CanvasSettings::set_units(const QString& units)
{
    // Set before the labels are rewritten, as they read `units_`. The size in pixels does not
    // change.
    units_ = units;
    QSettings().setValue(UnitsKey, units);
    updateLabels();
}

QString CanvasSettings::get_units() const
{
    const QString stored = QSettings().value(UnitsKey).toString();
    if (stored == Inches || stored == Centimetres)
        return stored;
    // Reached when nothing is stored or the stored text is neither unit. The British imperial
    // system is a separate value in Qt, so it gets centimetres.
    return locale().measurementSystem() == QLocale::ImperialUSSystem ? Inches : Centimetres;
}
