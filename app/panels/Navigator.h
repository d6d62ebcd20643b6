#pragma once

#include "support/Geometry.h"

#include <QImage>
#include <QPixmap>
#include <QWidget>

/// A thumbnail of the source image, with a box around the part that the image view shows. Dragging the box
/// asks the view to pan; the box itself moves only when the view reports back through `setRect`. A thumbnail
/// that finds no room gives way to a message that says so.
class Navigator : public QWidget {
    Q_OBJECT

public:
    explicit Navigator(QWidget* parent = nullptr);

    void setRect(const GRectF& box);

    /// The height follows the width, in the image's proportions.
    QSize sizeHint() const override;

public slots:
    /// To be called whenever the model's image has been replaced or closed.
    void updateImage();

signals:
    /// The wanted top left corner of the view. Width and height are -1: the zoom stays.
    void rectChanged(const ImageRectF& rect);
    void rectCenterChanged(QPoint imagePixel);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void fitThumbnail(const QSize& imageSize);
    const QPixmap& thumbnailOf(const QImage& image);
    QRect widgetRect(const ImageRectF& rect) const;
    void updateAround(const ImageRectF& rect);
    void showHoverCursor(QPoint position);

    GRectF viewBox_;
    GRectF boxAtPress_;
    QPoint pressPoint_;
    double scale_ = 0; ///< Widget pixels to an image pixel, as last painted; 0 while nothing is.
    QPoint offset_;    ///< The thumbnail's corner in the widget.

    QImage reduced_;    ///< Made once for each image, so that resizing never reads the whole picture again.
    QPixmap thumbnail_; ///< Made from that for each size.

    QCursor pointingHand_;
    QCursor openHand_;
    QCursor grabbingHand_;
};
