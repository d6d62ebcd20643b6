#pragma once

#include "panels/BlendOptsWidget.h"

#include <memory>
#include <vector>

class OverrideColourRow;
class QGroupBox;
class QLabel;
class QSlider;

/// The blending options that only a patch has: Complex Edge Blending and Complex Hair Blending, which exclude
/// each other. The creator calls `buildAndLoad`.
class RegionBlendOptsWidget final : public BlendOptsWidget {
    Q_OBJECT

public:
    RegionBlendOptsWidget();
    ~RegionBlendOptsWidget() override;

    void load(BlendOpts* options) override;
    void store(BlendOpts* options) override;

public slots:
    /// For options that are stored with the patch but have no control here.
    void featherChangedSlot(int feather);
    void uniformBgClickedSlot(bool on);

signals:
    /// True when neither complex method is on.
    void enableStandardBlending(bool enable);
    void setFeather(int feather);

private:
    /// A slider for an option that runs from 0 to 1, shown to the user as 1 to 100.
    struct FractionSlider {
        float BlendOpts::*option;
        QString name;
        QLabel* label;
        QSlider* slider;

        /// Labels the slider's position and writes it into the options.
        void apply(BlendOpts& options) const;
    };

    void build(QBoxLayout* layout) override;
    QGroupBox* newMethodGroup(const QString& title, const QString& help);
    QSlider* addSlider(QGroupBox* group, float BlendOpts::*option, const QString& name, const QString& low,
                       const QString& high);
    void buildEdgeGroup();
    void buildHairGroup();
    QWidget* newPreviewButton();
    void buildOverrideColours();

    void showMethod(const BlendOpts& options);
    void membraneClickedSlot(bool on);
    void choicesClickedSlot(bool on);
    void showSpeedWarning(const QString& featureName);

    QGroupBox* edgeGroup_ = nullptr;
    QGroupBox* hairGroup_ = nullptr;
    std::vector<FractionSlider> sliders_;
    std::unique_ptr<OverrideColourRow> foreground_;
    std::unique_ptr<OverrideColourRow> background_;
};
