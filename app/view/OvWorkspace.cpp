/*
 * Shows a zoomable canvas through a scroll area and turns requests in image coordinates into a
 * zoom factor and two scroll bar values. The canvas takes the new factor and resizes itself; a
 * pending anchor, which is a fraction of the canvas and the place in the view where it must land,
 * then sets the bars. `zoomKeepingCentre` applies its anchor at once, while `zoomToRect` leaves it
 * to the next layout request. Resizing, scrolling and layout requests lead to a report of the part
 * that shows.
 */
#include "view/OvWorkspace.h"

#include "document/WkModel.h"
#include "view/ImageView.h"
#include "view/TabFilter.h"
#include "view/WkZoomWidget.h"

#include <QEvent>
#include <QScrollBar>

#include <algorithm>
#include <utility>

namespace {

/// In screen pixels. A smaller zoom band was meant as a click.
constexpr double smallestZoomBand = 5;

/// Plain colours. The style's own gradients are shared out among threads, which makes two scroll bars cost
/// several times as much as the whole canvas at every step of a pan, and more while the engine keeps the
/// processors busy.
constexpr char flatScrollBar[] = R"(
    QScrollBar { background: palette(window); border: none; }
    QScrollBar:horizontal { height: 14px; }
    QScrollBar:vertical { width: 14px; }
    QScrollBar::handle { background: palette(mid); margin: 3px; }
    QScrollBar::handle:horizontal { min-width: 24px; }
    QScrollBar::handle:vertical { min-height: 24px; }
    QScrollBar::handle:hover, QScrollBar::handle:pressed { background: palette(dark); }
    QScrollBar::handle:disabled { background: none; }
    QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none; }
    QScrollBar::add-page, QScrollBar::sub-page { background: none; }
)";

void makeFlat(QScrollBar* bar)
{
    bar->setStyleSheet(flatScrollBar);
    // A new bar has nothing to scroll yet. Disabled, it shows no handle under the style sheet,
    // until `rangeChanged` announces a canvas larger than the view.
    bar->setEnabled(false);
    QObject::connect(bar, &QScrollBar::rangeChanged, bar,
                     [bar](int min, int max) { bar->setEnabled(max > min); });
}

bool hasImage()
{
    return WkModel::theModel()->sourceImage() != nullptr;
}

bool hasNegativeSide(const QRectF& rect)
{
    return rect.width() < 0 || rect.height() < 0;
}

} // namespace

OvWorkspace::OvWorkspace(ImageView* view) : canvas_(new WkZoomWidget)
{
    setFrameShape(QFrame::NoFrame);
    connect(view, &ImageView::viewTabChanged, canvas_, &WkZoomWidget::viewTabChangedSlot);
    connect(canvas_, &WkZoomWidget::activateArrowTargetAt, view, &ImageView::activateArrowTargetAt);
    connect(canvas_, &WkZoomWidget::zoomChanged, view, &ImageView::zoomChanged);

    setWidget(canvas_);
    canvas_->setAutoFillBackground(
        false); // `setWidget` turns it on, but the canvas paints every pixel itself.
    setBackgroundRole(QPalette::Dark);
    // Bars that are present at every zoom keep the viewport's size constant, so a factor computed
    // from that size still fits after the canvas has grown.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    makeFlat(horizontalScrollBar());
    makeFlat(verticalScrollBar());

    connect(WkModel::theModel(), &WkModel::brushSizeSliderMoved, this,
            &OvWorkspace::showBrushBeingChangedBySlider);
    TabFilter::installOn(this);
}

double OvWorkspace::zoomFactor() const
{
    return canvas_->zoomFactor();
}

void OvWorkspace::fitImageOnScreen()
{
    canvas_->zoomWholeImageInto(viewport()->size());
}

void OvWorkspace::zoomKeepingCentre(double factor, ZoomMode mode)
{
    // An anchor still waiting from `zoomToRect` takes precedence over the present centre. A new
    // one must be read before the canvas zooms, since that changes the bars' ranges.
    if (!pendingAnchor_)
        pendingAnchor_ = Anchor{centreAnchor(*horizontalScrollBar()), centreAnchor(*verticalScrollBar())};
    canvas_->zoom(factor, mode);
    applyPendingAnchor();
}

void OvWorkspace::zoomToRect(const ImageRectF& rect)
{
    const QSizeF imageSize = WkModel::theModel()->imageRect().size();
    if (pendingAnchor_ || imageSize.isEmpty())
        return;

    const bool isPoint = rect.isNull();
    const QRectF view = visibleCanvas();
    // A point keeps its present place. At zoom 2, with the image at the canvas's corner, image x
    // 300 is canvas x 600; scrolled to 450, it appears at 150. In an image 1000 wide its fraction
    // is 0.3, so at zoom 3 the bar goes to 0.3 * 3000 - 150 = 750.
    const QPointF placeInView =
        isPoint ? canvas_->imageRect().topLeft() + rect.topLeft() * zoomFactor() - view.topLeft()
                : view.center() - view.topLeft();
    pendingAnchor_ = Anchor{AxisAnchor{rect.center().x() / imageSize.width(), placeInView.x()},
                            AxisAnchor{rect.center().y() / imageSize.height(), placeInView.y()}};
    canvas_->zoom(isPoint ? zoomFactor() * ZoomInStep : zoomThatFits(rect.size()), ZoomMode::Absolute);
}

double OvWorkspace::zoomThatFits(const QSizeF& imageArea) const
{
    // A side of zero sets no limit, so the other one decides. A view of 800 by 600 and an area of
    // 200 by 100 give 4 and 6; the smaller factor shows the whole area.
    const auto fitting = [](int viewSide, double side) { return side > 0 ? viewSide / side : LargestZoom; };
    return std::min(fitting(viewport()->width(), imageArea.width()),
                    fitting(viewport()->height(), imageArea.height()));
}

void OvWorkspace::moveImageViewportTo(const ImageRectF& rect)
{
    if (hasNegativeSide(rect))
        scrollTo(roundHalfUp(rect.topLeft() * zoomFactor()));
    else
        zoomToRect(rect);
}

void OvWorkspace::minCheckedMoveImageViewportTo(const ImageRectF& rect)
{
    // The shorter side decides: a band of 200 by 2 image pixels at zoom 2 is 4 screen pixels thin
    // and counts as a click.
    if (!hasNegativeSide(rect) && std::min(rect.width(), rect.height()) * zoomFactor() < smallestZoomBand)
        zoomKeepingCentre(ZoomInStep, ZoomMode::Relative);
    else
        moveImageViewportTo(rect);
}

void OvWorkspace::panImageViewport(QPoint screenDelta)
{
    scrollTo(visibleCanvas().topLeft() + screenDelta);
}

void OvWorkspace::centreViewportOn(QPoint imagePoint)
{
    const QRect view = visibleCanvas();
    scrollTo(roundHalfUp(QPointF(imagePoint) * zoomFactor()) - QPoint(view.width() / 2, view.height() / 2));
}

void OvWorkspace::showBrushBeingChangedBySlider()
{
    canvas_->showBrushAt(roundHalfUp(QRectF(visibleCanvas()).center()));
}

ImageRectF OvWorkspace::displayedRect() const
{
    // Measuring from the canvas's corner is right for a centred image too: that way all of it shows.
    const QRect image(QPoint(), canvas_->scaledImageSize());
    const QRectF visible = visibleCanvas() & image;
    if (visible == image)
        return {};
    return {visible.topLeft() / zoomFactor(), visible.size() / zoomFactor()};
}

std::optional<OvWorkspace::AxisAnchor> OvWorkspace::centreAnchor(const QScrollBar& bar)
{
    if (bar.pageStep() <= 0)
        return std::nullopt;
    const double halfPage = bar.pageStep() * 0.5;
    // The bar's maximum plus its page is the canvas's extent. With value 600, page 800 and maximum
    // 1200, the centre is 1000 of 2000: fraction 0.5, offset 400. Once the canvas is 4000 long,
    // the value becomes 1600.
    return AxisAnchor{(bar.value() + halfPage) / (bar.maximum() + bar.pageStep()), halfPage};
}

void OvWorkspace::applyPendingAnchor()
{
    // Cleared as it is taken, so it is applied once; while it stayed set, `zoomToRect` would
    // ignore further calls.
    const std::optional<Anchor> anchor = std::exchange(pendingAnchor_, std::nullopt);
    if (!anchor)
        return;
    const auto scrollValue = [](const std::optional<AxisAnchor>& axis, int canvasExtent, int present) {
        return axis ? roundHalfUp(canvasExtent * axis->fraction - axis->offset) : present;
    };
    const QRect view = visibleCanvas();
    scrollTo({scrollValue(anchor->x, canvas_->width(), view.x()),
              scrollValue(anchor->y, canvas_->height(), view.y())});
}

QRect OvWorkspace::visibleCanvas() const
{
    return {horizontalScrollBar()->value(), verticalScrollBar()->value(), horizontalScrollBar()->pageStep(),
            verticalScrollBar()->pageStep()};
}

void OvWorkspace::scrollTo(QPoint canvasPoint)
{
    horizontalScrollBar()->setValue(canvasPoint.x());
    verticalScrollBar()->setValue(canvasPoint.y());
}

void OvWorkspace::reportDisplayedRect()
{
    if (hasImage())
        emit sayDisplayedRectChanged(displayedRect(), zoomFactor());
}

void OvWorkspace::resizeEvent(QResizeEvent* event)
{
    // The canvas's size hint depends on the viewport's size, so it is resized first; the base
    // class then computes the scroll bars from the new extent.
    canvas_->resize(canvas_->sizeHint());
    QScrollArea::resizeEvent(event);
    reportDisplayedRect();
}

void OvWorkspace::scrollContentsBy(int dx, int dy)
{
    // The toolkit would shift an opaque widget's pixels, once for each axis. That takes longer than painting
    // afresh.
    canvas_->setAttribute(Qt::WA_OpaquePaintEvent, false);
    QScrollArea::scrollContentsBy(dx, dy);
    canvas_->setAttribute(Qt::WA_OpaquePaintEvent, true);

    // An empty rectangle here stands for the whole image, which scrolling does not change. After a
    // zoom, the layout request reports that case.
    if (!displayedRect().isEmpty())
        reportDisplayedRect();
}

bool OvWorkspace::viewportEvent(QEvent* event)
{
    // The base class first fits the bars' ranges to the canvas's new size. Against the old ranges,
    // the anchor's scroll values could be cut off.
    const bool handled = QScrollArea::viewportEvent(event);
    if (event->type() == QEvent::LayoutRequest) {
        applyPendingAnchor();
        reportDisplayedRect();
    }
    return handled;
}
