#pragma once

#include "support/WkColor.h"

#include <QVariant>

/// The edge-blending options of the image or of one patch. The panels write the members directly, and the
/// next command picks them up.
struct BlendOpts {
    static constexpr float MaxAutoBlueWidth = 1.5f;

    BlendOpts();
    /// From the map that `BlendingStuff::optionsToVariant` wrote. Values are clamped to their ranges.
    explicit BlendOpts(const QVariant& variant);

    float autoBlueWidthF_ = 0.75f; ///< Width of the Blend band made where Keep meets Delete.
    float blendRatioF_ = 0.2f;     ///< The share of feathering against smart blending, 0 to 1.
    bool isPatchBlendRatioTrackingImage_ = false;
    int feather_ = 5;
    bool isChoices_ = false;  ///< Complex hair blending.
    float choices1F_ = 0.5f;  ///< Size of the Keep palette, 0 to 1.
    float choices2F_ = 0.5f;  ///< Size of the Delete palette, 0 to 1.
    bool isMembrane_ = false; ///< Complex edge blending; wins over `isChoices_`.
    float membrane1F_ = 0.5f; ///< 0 sharp, 1 smooth.
    bool isUniformBg_ = false;
    bool fgChecked_ = false;
    WkColor fgOverride_;
    bool bgChecked_ = false;
    WkColor bgOverride_;

private:
    explicit BlendOpts(const QVariantMap& map);
};

/// The blending settings of one scope: the whole image or a patch.
class BlendingStuff {
public:
    BlendingStuff() = default;
    /// From the map that `toVariant` wrote.
    explicit BlendingStuff(const QVariant& variant);
    QVariant toVariant() const;

    BlendOpts& options() { return bos_; }
    const BlendOpts& options() const { return bos_; }

    /// Equal options give equal variants.
    static QVariant optionsToVariant(const BlendOpts& options);
    QVariant optionsToVariant() const { return optionsToVariant(bos_); }

private:
    BlendOpts bos_;
};
