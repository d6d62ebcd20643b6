/*
 * Shows the image at the current zoom and keeps its size, place and dirty areas in step with the
 * model. `zoom` changes the factor, places the image anew, announces the factor and resizes the
 * widget to its size hint; fitting goes through it as well. The hint is never smaller than the
 * parent, which leaves room to centre a small image. Model signals arrive in slots that update
 * view state or ask for a repaint, and `paintEvent` leaves the drawing to `CanvasPainter`.
 */
#include "view/WkZoomWidget.h"

#include "document/WkModel.h"
#include "document/WkRegion.h"
#include "document/shapes/Shape.h"
#include "image/OvSourceImage.h"
#include "support/StoreSetting.h"
#include "tools/WkTool.h"
#include "view/CanvasPainter.h"
#include "view/TabFilter.h"

#include <QColorDialog>
#include <QCoreApplication>
#include <QPaintEvent>
#include <QSettings>

#include <algorithm>
#include <vector>

namespace {

constexpr char backgroundColourKey[] = "WkZoomWidget/backgroundColour_";

/// How much of the viewport a new image takes.
constexpr float newImageShare = 0.85f;

/// In screen pixels.
double growthFor(DirtyHint hint)
{
    switch (hint) {
    case DirtyHint::Edit:
        return 2;
    case DirtyHint::Outline:
        return 4.5;
    case DirtyHint::Exact:
        break;
    }
    return 0;
}

/// The image pixels that the non-zero pixels of a mask at working resolution cover.
QRegion regionOfMask(const QImage& mask, int divisor)
{
    std::vector<QRect> runs;
    for (int y = 0; y < mask.height(); ++y) {
        const uchar* row = mask.constScanLine(y);
        const uchar* rowEnd = row + mask.width();
        for (const uchar* end = row; end != rowEnd;) {
            const uchar* start = std::find_if(end, rowEnd, [](uchar value) { return value != 0; });
            end = std::find(start, rowEnd, 0);
            if (start != end) {
                // The mask's offset counts in mask pixels, so it is added before scaling. With
                // offset (10, 0) and divisor 4, a run over columns 3 to 5 of row 2 starts at (13,
                // 2) and becomes a rectangle at (52, 8), 12 wide and 4 high.
                const QPoint corner = mask.offset() + QPoint(static_cast<int>(start - row), y);
                runs.emplace_back(corner * divisor, QSize(static_cast<int>(end - start), 1) * divisor);
            }
        }
    }
    QRegion region;
    // `setRects` needs rectangles that do not overlap, sorted by row and then by column, which is
    // the order of the scan above.
    region.setRects(runs.data(), static_cast<int>(runs.size()));
    return region;
}

} // namespace

WkZoomWidget::WkZoomWidget()
    : backgroundColour_(
          QColor::fromRgb(QSettings().value(backgroundColourKey, QColor(Qt::white).rgb()).toUInt()))
{
    setBackgroundRole(QPalette::Window);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setMouseTracking(true);
    followModel();
    TabFilter::installOn(this);
    // From here on, the events of the whole application pass through this object's `eventFilter`,
    // not just those of the widget.
    QCoreApplication::instance()->installEventFilter(this);
}

WkZoomWidget::~WkZoomWidget()
{
    QSettings settings;
    storeSetting(settings, backgroundColourKey, backgroundColour_.rgb());
}

void WkZoomWidget::followModel()
{
    const WkModel* model = WkModel::theModel();
    connect(model, &WkModel::tellImageChanged, this, &WkZoomWidget::imageChangedSlot);
    connect(model, &WkModel::rectDirty, this, &WkZoomWidget::rectDirtySlot);
    connect(model, &WkModel::toolChanged, this, &WkZoomWidget::toolChangedSlot);
    connect(model, &WkModel::cursorChanged, this, &WkZoomWidget::cursorChangedSlot);
    connect(model, &WkModel::patchPreviewAvailable, this, &WkZoomWidget::patchPreviewAvailableSlot);
    connect(model, &WkModel::hintOpacityChanged, this, &WkZoomWidget::hintOpacityChangedSlot);
    connect(model, &WkModel::showOriginal, this, &WkZoomWidget::showOriginalSlot);
    connect(model, &WkModel::changeBackgroundColour, this, &WkZoomWidget::changeBackgroundColourSlot);
}

void WkZoomWidget::zoom(double factor, ZoomMode mode)
{
    const double wanted = mode == ZoomMode::Relative ? factor * zoomFactor_ : factor;
    // A factor of zero or less leaves the zoom as it was, but the steps below still run.
    if (wanted > 0)
        zoomFactor_ = std::min(wanted, LargestZoom);
    keepOutlineUnderPointer();
    // The resize below cannot be relied on for this: while the image fits the view before and
    // after, the widget keeps its size and gets no resize event.
    placeImage();
    update();
    emit zoomChanged(zoomFactor_);
    // While the widget is visible, this posts a layout request to the parent, on which
    // `OvWorkspace` scrolls to its pending anchor.
    updateGeometry();
    resize(sizeHint());
}

void WkZoomWidget::zoomWholeImageInto(const QSizeF& box)
{
    const QSizeF image = WkModel::theModel()->imageRect().size();
    // An image of 4000 by 3000 in a box of 800 by 800 scales to 800 by 600, a factor of 0.2.
    zoom(image.isEmpty() ? 1.0 : image.scaled(box, Qt::KeepAspectRatio).width() / image.width(),
         ZoomMode::Absolute);
}

void WkZoomWidget::fitIntoView()
{
    const QSize view = parentWidget() ? parentWidget()->size() : size();
    zoomWholeImageInto(QSize(qRound(view.width() * newImageShare), qRound(view.height() * newImageShare)));
}

void WkZoomWidget::imageChangedSlot()
{
    // The parent of a hidden widget may not have its final size yet, so the fit waits for
    // `showEvent`.
    fitPending_ = !isVisible();
    if (!fitPending_)
        fitIntoView();
}

void WkZoomWidget::showEvent(QShowEvent* event)
{
    if (fitPending_) {
        fitPending_ = false;
        fitIntoView();
    }
    QWidget::showEvent(event);
}

QSize WkZoomWidget::scaledImageSize() const
{
    const QSizeF image = WkModel::theModel()->imageRect().size();
    if (image.isEmpty())
        return {};
    // A picture thinner than a pixel at this zoom, as a long strip fitted into the view, still shows a pixel
    // across, or nothing of it would show.
    const QSizeF scaled = image * zoomFactor_;
    return QSize(floorToInt(scaled.width()), floorToInt(scaled.height())).expandedTo({1, 1});
}

QSize WkZoomWidget::sizeHint() const
{
    return scaledImageSize().expandedTo(parentWidget() ? parentWidget()->size() : QSize());
}

void WkZoomWidget::resizeEvent(QResizeEvent*)
{
    placeImage();
}

void WkZoomWidget::placeImage()
{
    imageRect_ = {};
    if (!WkModel::theModel()->sourceImage())
        return;
    // An image 400 wide in a view 1000 wide leaves 600 spare and starts at 300. Along an axis
    // where it fills the view or more, nothing is spare and it starts at 0.
    const QSize spare = sizeHint() - scaledImageSize();
    imageRect_ = {QPoint(spare.width() / 2, spare.height() / 2), scaledImageSize()};
}

double WkZoomWidget::workingScale() const
{
    // One pixel at working resolution covers `resolution()` image pixels a side: at zoom 0.5 and
    // resolution 4 it takes 2 screen pixels.
    return viewTab_ == ViewTab::Workspace ? zoomFactor_ * WkModel::theModel()->resolution() : zoomFactor_;
}

void WkZoomWidget::viewTabChangedSlot(ViewTab tab)
{
    if (viewTab_ == tab)
        return;
    viewTab_ = tab;
    WkTool* tool = WkTool::currentTool();
    const bool isUsable = tool && tool->allowedViewTabs().testFlag(tab);
    if (tool && !isUsable)
        tool->interruptDrag();
    setCursor(isUsable ? tool->cursor() : QCursor(Qt::ArrowCursor));
    update();
}

void WkZoomWidget::paintEvent(QPaintEvent* event)
{
    CanvasPainter painter(this);
    painter.paint(event);
    wash_.paint(painter, event->rect());
}

void WkZoomWidget::rectDirtySlot(const ImageRectF& rect, DirtyHint hint, PatchPreviewWanted preview)
{
    if (preview == PatchPreviewWanted::Drop)
        clearPatchPreview();
    update(widgetArea(rect, growthFor(hint)));
}

QRect WkZoomWidget::widgetArea(const ImageRectF& rect, double growth) const
{
    // The growth is added after scaling, so the margin is equally wide at every zoom. Image x from
    // 10 to 20 at zoom 3 with growth 2 gives 28 to 62, which then moves by the image's corner.
    const QRectF onScreen(rect.topLeft() * zoomFactor_, rect.bottomRight() * zoomFactor_);
    return coveringPixels(onScreen.adjusted(-growth, -growth, growth, growth))
        .translated(imageRect_.topLeft());
}

const WkRegion* WkZoomWidget::previewedPatch() const
{
    return previewedPatch_;
}

void WkZoomWidget::patchPreviewAvailableSlot(const WkRegion* patch)
{
    // A missing patch, or one without a mask, leaves the earlier preview in place.
    const QImage* mask = patch ? patch->shape()->pixelState().mask() : nullptr;
    if (!mask)
        return;
    previewedPatch_ = patch;
    previewRegion_ = regionOfMask(*mask, WkModel::theModel()->resolution());
}

void WkZoomWidget::clearPatchPreview()
{
    WkModel* model = WkModel::theModel();
    if (!previewedPatch_ && previewRegion_.isEmpty() && !model->testRenderRect())
        return;
    // The region, not the patch's outline: that may have been moved, or deleted, since the preview was made.
    update(widgetArea(previewRegion_.boundingRect()));
    previewedPatch_ = nullptr;
    previewRegion_ = {};
    // A rectangle's preview too, which shows the same cut-out of masks that are gone.
    model->clearTestRenderRect();
}

void WkZoomWidget::hintOpacityChangedSlot()
{
    constexpr float step = 1.0f / 3;
    constexpr float highest = 0.7f;
    // Starting from 0, successive calls give a third, two thirds, and 0 again, as a full 1 would
    // exceed the highest value.
    hintOpacity_ = hintOpacity_ + step > highest ? 0 : hintOpacity_ + step;
    update();
}

void WkZoomWidget::showOriginalSlot()
{
    showOriginal_ = !showOriginal_;
    update();
}

void WkZoomWidget::changeBackgroundColourSlot()
{
    // A cancelled dialog returns an invalid colour, which `setBackgroundColour` ignores.
    setBackgroundColour(QColorDialog::getColor(backgroundColour_));
}

void WkZoomWidget::setBackgroundColour(const QColor& colour)
{
    if (!colour.isValid() || colour == backgroundColour_)
        return;
    // The settings receive the new colour only when the destructor runs.
    backgroundColour_ = colour;
    setStyleSheet("background-color: " + colour.name() + " ;");
}
