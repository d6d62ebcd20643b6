#pragma once

#include "document/WkValue.h"

#include <QObject>

#include <array>
#include <cstdint>

/// The edge-finding options as the engine takes them.
struct EdgeFindingParams {
    float sensitivity = 0; ///< 0 to 1.
    int width = 0;         ///< In working pixels.
    std::uint8_t contrast = 0;
    std::uint8_t texture = 0;
};

/// The edge-detection options of the image or of one patch. The panels edit the members directly.
class EDOs : public QObject {
public:
    static constexpr int MinSensitivity = 1;
    static constexpr int MaxSensitivity = 100;
    static constexpr int MinWidth = 1;
    static constexpr int MaxWidth = 32;
    enum Contrast { LowContrast, MediumContrast, HighContrast };
    enum Texture { FineTexture, MediumTexture, CoarseTexture };

    EDOs() = default;
    /// From the map that `toVariant` wrote. Values are clamped to their ranges; missing ones are defaults.
    explicit EDOs(const QVariant& variant);
    QVariant toVariant() const;

    /// Copies every copy of every value.
    void assign(const EDOs& other);

    /// Sensitivity, width, texture and contrast.
    std::array<WkValueB*, 4> values() { return {&sensitivity_, &width_, &texture_, &contrast_}; }
    /// Does one thing to all four values, for instance `forEach(&WkValueB::revert)`.
    void forEach(void (WkValueB::*operation)());
    /// Asks all four values, for instance `any(&WkValueB::isModified)`.
    bool any(bool (WkValueB::*question)() const) const;

    EdgeFindingParams appliedParams() const;
    void setDefaultsFromEngine(const EdgeFindingParams& params);
    void setCurrentFromEngine(const EdgeFindingParams& params);

    /// Brings the width to another working resolution by its width in the picture, which is first taken from
    /// the applied width where it is not yet known.
    void rescaleWidth(int oldDivisor, int newDivisor);

    /// At full sensitivity there are too many edges to draw.
    bool canShowVectorEdges() const;

    static float sensitivityToEngine(int sensitivity);
    static int sensitivityFromEngine(float fraction);

    WkValue<int> sensitivity_{50};
    WkValue<int> width_{3}; ///< In working pixels.
    WkValue<int> texture_{MediumTexture};
    WkValue<int> contrast_{MediumContrast};
    /// The width in image pixels, from which a change of resolution rescales it. Not positive until known.
    int widthInImageCoords_ = -1;

private:
    void setFromEngine(void (WkValue<int>::*set)(int), const EdgeFindingParams& params);
};
