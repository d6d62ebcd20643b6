#pragma once

#include <QWidget>

class ParameterStack;
class QSlider;
class QSpinBox;
class QStackedWidget;

/// The options row that all brush tools share: the size, the strength, and a page for each tool's own
/// options.
class BrushOptions : public QWidget {
    Q_OBJECT

public:
    BrushOptions();

    int brushSize() const;
    void setBrushSize(int size);
    bool isSizeSliderDown() const;
    int strength() const;

    void addPage(QWidget* page);
    void showPage(QWidget* page, bool usesStrength);

private:
    QWidget* buildSizeWidget();
    QWidget* buildStrengthWidget();
    void syncBrushSizeToSlider(int size);
    void syncBrushSizeFromSlider(int position);

    QSpinBox* sizeBox_ = nullptr;
    QSlider* sizeSlider_ = nullptr;
    ParameterStack* parameters_ = nullptr;
    QStackedWidget* pages_;
};
