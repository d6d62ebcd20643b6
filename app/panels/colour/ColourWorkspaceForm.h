#pragma once

#include <pellux.h>

#include <QCoreApplication>
#include <QList>

class AxisWidget;
class ColourDisplay;
class QAbstractButton;
class QCheckBox;
class QFrame;
class QLayout;
class QSlider;
class QWidget;

namespace Ui {

/// The widgets of the colour workspace panel, laid out and captioned. They belong to the content widget.
class ColourWorkspace {
    Q_DECLARE_TR_FUNCTIONS(ColourWorkspace)

public:
    /// A button that stands for one class of pixels.
    struct StatusButton {
        QAbstractButton* button;
        PxPixelStatus status;
    };

    void setupUi(QWidget* content);
    /// Gives `panel` and the widgets their What's This texts.
    void setHelpTexts(QWidget* panel) const;

    QList<StatusButton> buckets;
    QList<StatusButton> viewButtons;
    QFrame* colourDisplayFrame = nullptr;
    ColourDisplay* colourDisplay = nullptr;
    AxisWidget* horizontalAxis = nullptr;
    AxisWidget* verticalAxis = nullptr;
    QAbstractButton* horizontalAxisChooser = nullptr;
    QAbstractButton* verticalAxisChooser = nullptr;
    QAbstractButton* histogramMode = nullptr;
    QAbstractButton* colourMapMode = nullptr;
    QSlider* colourBits = nullptr;
    QCheckBox* autoBlend = nullptr;

private:
    QLayout* createBucketColumn();
    QLayout* createPlot();
    void createDisplay();
    void createAxes();
    QLayout* createControlRow();
    void createColourBitsSlider();
    void createViewButtons();
};

} // namespace Ui
