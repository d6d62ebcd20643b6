#pragma once

#include "panels/BlendOptsWidget.h"

class OvSourceImage;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QSlider;

/// The blending options that the image and the patches both have: the width of the automatic Blend mask and
/// the ratio of Feather to Smart blending. Disabled while there is no image.
class CommonBlendOptsWidget final : public BlendOptsWidget {
    Q_OBJECT

public:
    enum BlendWidths { None, Thin, Medium, Thick };

    /// An `imageWide` panel always edits the image's record, any other the current one. Without `selfLayout`
    /// the creator places `widthWidget` and `ratioWidget`, which must not be deleted before the panel.
    CommonBlendOptsWidget(bool persist, bool imageWide, bool selfLayout);

    void load(BlendOpts* options) override;
    void store(BlendOpts* options) override;

    QWidget* widthWidget() const { return widthRow_; }
    QWidget* ratioWidget() const { return ratioWidget_; }

public slots:
    /// These two write the record and leave the combo box and the slider where they are.
    void setAutoBlueWidthToChoice(CommonBlendOptsWidget::BlendWidths width);
    /// All Feather, or else all Smart.
    void setBinaryBlendRatio(bool soften);

    /// Passes the image's new ratio on to the patches that follow it.
    void imageBlendRatioChangedSlot(float ratio);
    void enableStandardBlendingSlot(bool enable);

private:
    void build(QBoxLayout* layout) override;
    void buildWidthRow();
    void buildRatioControls();
    void buildTrackingBox();
    static QString widthHelp();
    static QString ratioHelp();

    BlendOpts& editedOptions() const;
    void showRatioTitle(int position);
    void applyRatio(BlendOpts& options, int position);

    void autoBlueWidthChangedSlot(int index);
    void blendRatioChangedBySliderSlot(int position);
    void useBlendRatioFromImageSlot(bool on);
    void imageChangedSlot(const OvSourceImage* image);

    bool imageWide_;
    bool selfLayout_;
    QWidget* widthRow_ = nullptr;
    QComboBox* widthBox_ = nullptr;
    QWidget* ratioWidget_ = nullptr;
    QGroupBox* ratioGroup_ = nullptr; ///< With `selfLayout` only.
    QLabel* ratioLabel_ = nullptr;    ///< Without it only.
    QSlider* ratioSlider_ = nullptr;
    QCheckBox* trackingBox_ = nullptr;
};
