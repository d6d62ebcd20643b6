#pragma once

#include "panels/Navigator.h"
#include "widgets/WkSubWindow.h"

class QDoubleSpinBox;
class QSlider;

/// The "Navigator" panel: the thumbnail, and the zoom control through which the menus and tools zoom too.
class NavigatorWindow : public WkSubWindow {
    Q_OBJECT

public:
    NavigatorWindow(QWidget* parent, QWidget* menuOwner, const QString& shortcut);

    bool appliesDefaultGeometry() const override { return false; }

    Navigator* navigator() const { return navigator_; }

public slots:
    /// Shows what the image view reports, and asks nothing of it in return.
    void setRectSlot(const GRectF& box, qreal zoom);
    void zoomInSlot();
    void zoomOutSlot();
    /// The slider is logarithmic: -25 is 6.25 %, 0 is 100 % and 25 is 1600 %.
    void syncBoxFromSliderSlot(int value);

signals:
    void requestZoomTo(qreal factor);
    /// These two come only when the answer changes. Both start true.
    void zoomInEnabled(bool enabled);
    void zoomOutEnabled(bool enabled);
    /// The slider's value for a zoom that the box or the image view has set.
    void zoomSliderChange(int value);

private:
    QLayout* createZoomControls();
    void syncSliderFromBoxSlot(double percent);
    void zoomChangedSlot(double percent);
    void stepZoom(double factor);
    double zoom() const;

    Navigator* navigator_;
    QDoubleSpinBox* zoomBox_ = nullptr;
    QSlider* zoomSlider_ = nullptr;
    bool canZoomIn_ = true;
    bool canZoomOut_ = true;
};
