/*
 * Keeps a pixmap of the model's cut-out and paints it scaled to the view. The model's signals
 * refresh the pixmap, and paintEvent() draws from it alone, so nothing shows until a signal has
 * delivered a cut-out.
 */
#include "widgets/extras/ProgressView.h"

#include "document/WkModel.h"
#include "image/OvSourceImage.h"
#include "support/Geometry.h"
#include "widgets/extras/ProgressWindow.h"

#include <QPainter>

ProgressView::ProgressView(ProgressWindow* owner) : owner_(owner)
{
    setFocusPolicy(Qt::WheelFocus);
    connect(WkModel::theModel(), &WkModel::cutoutChanged, this, &ProgressView::updateCutoutImage);
    connect(WkModel::theModel(), &WkModel::tellImageChanged, this, &ProgressView::perhapsClose);
}

void ProgressView::updateCutoutImage()
{
    const OvSourceImage* cutout = WkModel::theModel()->outputImage();
    preview_ = cutout ? cutout->opaquePixmap() : QPixmap();
    owner_->update();
    update();
}

void ProgressView::perhapsClose(const OvSourceImage* image)
{
    if (!image)
        updateCutoutImage();
}

// Divides by the preview's sides, so the preview must not be null. In a view of 300 by 300, a
// preview of 200 by 100 would be 600 wide at full height, so it gets 300 by 150. One of 100 by 200
// gets 150 by 300.
QSize ProgressView::fittedSize() const
{
    const int widthAtFullHeight = roundHalfUp(preview_.width() * (double(height()) / preview_.height()));
    if (widthAtFullHeight <= width())
        return {widthAtFullHeight, height()};
    return {width(), roundHalfUp(preview_.height() * (double(width()) / preview_.width()))};
}

void ProgressView::paintEvent(QPaintEvent*)
{
    if (!preview_.isNull())
        QPainter(this).drawPixmap(QRect({0, 0}, fittedSize()), preview_);
}
