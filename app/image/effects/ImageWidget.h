#pragma once

#include <QTransform>
#include <QWidget>

/// Shows a rectangle of a scene, centred and as large as fits.
class ImageWidget : public QWidget {
public:
    explicit ImageWidget(const QRectF& sceneRect);

    QRectF sceneRect() const { return sceneRect_; }
    /// Takes effect at the next resize.
    void setSceneRect(const QRectF& rect) { sceneRect_ = rect; }
    /// From the scene to the widget; the identity for an empty scene.
    const QTransform& matrix() const { return matrix_; }

    QSize sizeHint() const override { return {300, 300}; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    /// Ignores the event, unless overridden.
    virtual void scenePressEvent(QMouseEvent* event, const QPointF& scenePos);

private:
    QRectF sceneRect_;
    QTransform matrix_;
};
