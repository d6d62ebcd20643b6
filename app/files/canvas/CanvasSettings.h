#pragma once

#include "files/canvas/CanvasScale.h"
#include "files/canvas/CanvasSettingsDialog.h"

#include <QDialog>

/// Sets up a canvas: its size, its colour and a backdrop. It changes nothing itself, but announces the
/// result when it is accepted.
class CanvasSettings : public QDialog, private Ui::CanvasSettingsDialog {
    Q_OBJECT

public:
    explicit CanvasSettings(QWidget* parent = nullptr);

public slots:
    void setBackgroundColour(const QColor& colour);
    /// Sides are kept within 1 to 10000. The slider follows, and from now on keeps the shape of `size`.
    void setCanvasSize(QSize size);
    /// Leaves the size alone.
    void setBackdropPixmap(const QPixmap& backdrop);
    void accept() override;

signals:
    void backgroundColourChanged(const QColor& colour);
    /// Before the backdrop is announced, and again after it.
    void canvasSizeChanged(const QSize& size);
    void backdropPixmapChanged(const QPixmap& backdrop, const QSize& size);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void connectControls();
    void on_setImagePushButton_clicked();
    void on_clearImagePushButton_clicked() { setBackdropPixmap({}); }
    void on_setColourPushButton_clicked();
    void on_megapixelsSlider_valueChanged(int position) { showSize(scale_.sizeFromSlider(position)); }
    void on_rotateLeftButton_clicked() { rotate(-90); }
    void on_rotateRightButton_clicked() { rotate(90); }
    void on_widthSpinBox_valueChanged(int width) { setCanvasSize({width, canvasSize().height()}); }
    void on_heightSpinBox_valueChanged(int height) { setCanvasSize({canvasSize().width(), height}); }

    void set_units_in();
    void set_units_cm();
    void set_units(const QString& units);
    /// The stored units; the locale's when there are none that we know.
    QString get_units() const;

    QSize canvasSize() const;
    qint64 pixelCount() const;
    void rotate(int degrees);
    void showSize(QSize size);
    void moveSliderTo(qint64 pixels);
    void updateLabels();
    QString description() const;

    // The size, the colour and the backdrop are kept by the controls that show them.
    QString units_;
    CanvasScale scale_;
};
