#pragma once

// Variables whose raw value also follows the edge-finding settings of their registry. They must be
// registered before anything asks for it.

#include "interface/VariableBase.h"

#include <string>
#include <utility>

namespace pellux {

/// The reach of the texture filter, which grows with the edge width and the texture setting.
/// A value below 1 turns the filter off.
class VarSmoothing : public VarLogScale<int, float> {
public:
    using VarLogScale::VarLogScale;
    int rawValue() const override;
    std::string text() const override;

protected:
    std::pair<int, int> rawLimits() const override;
};

/// The spacing of the histogram grid, which grows with the edge width and the texture setting.
class VarRfSpacing : public VarLogScale<float, float> {
public:
    using VarLogScale::VarLogScale;
    float rawValue() const override;

protected:
    std::pair<float, float> rawLimits() const override;
};

/// The bits of a colour channel that are told apart: one fewer for each step up in edge contrast.
class VarColourBits : public VarScaled<int, int> {
public:
    using VarScaled::VarScaled;
    int rawValue() const override;
};

/// The most bits that a feature keeps; it follows the edge contrast in the same way.
class VarMaxColourBits : public VarColourBits {
public:
    using VarColourBits::VarColourBits;
};

} // namespace pellux
