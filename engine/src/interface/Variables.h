#pragma once

#include "interface/DerivedVariables.h"
#include "interface/VariableBase.h"
#include "pellux.h"

#include <cstddef>
#include <functional>
#include <map>
#include <numbers>
#include <string>
#include <string_view>
#include <vector>

namespace pellux {

/// A session's tuning variables, their names, and the records in which the caller sees them.
class Variables {
public:
    struct VariableNotFound {};

    /// One registered variable.
    struct Var {
        VariableBase* variable;
        std::string text{}; ///< What the published record's text points into.
        double value = 0;   ///< The stored value at the last markDefault().

        /// Remembers the present value, both for restore() and as the one that counts as unchanged.
        void markDefault();
        void setDefault() { variable->setDefault(); }
        /// Exchanges the present value with the remembered one.
        void restore();
    };

    static constexpr int maxEdgeWidth = 32;
    static constexpr int coarsestTexture = 2;

    Variables();
    Variables(const Variables&) = delete;
    Variables& operator=(const Variables&) = delete;

    /// Sets the values that suit an image whose larger side is `size`. Does not mark them.
    void setDefaults(int size);
    void markDefaults();

    /// Goes back to the marked values. The variables that this changes count as changed.
    void restoreMarked();

    /// Brings `published` up to date: fractions clamped to 0..1, and texts with "*" where changed.
    void refresh();

    /// The position in `published`. Throws VariableNotFound.
    std::size_t indexOf(std::string_view name) const;
    VariableBase& operator[](std::string_view name) { return *entries_[indexOf(name)].variable; }

    /// In order of registration. Never reallocated.
    std::vector<PxVariable> published;

    using Whole = VarScaled<int, int>;
    using Linear = VarScaled<float, float>;
    using Logarithmic = VarLogScale<float, float>;
    using Worded = MeaningMap<Whole, std::string>;

    Logarithmic imageTol{1, 4};
    VarLogScale<int, float> inFocusEdgeWidth{1, maxEdgeWidth};
    Worded edgeContrast{{0, 2}, {"low", "medium", "high"}};
    Worded textureFilter{{0, coarsestTexture}, {"fine", "medium", "coarse"}};
    Worded interpolation{{0, 3}, {"range", "range fast", "median", "median fast"}};
    VarRfSpacing resolution{1, 4 * std::numbers::sqrt2_v<float>};
    VarSmoothing texture{0.9f, 8};
    VarColourBits colourBits{0, 8};
    VarMaxColourBits maxBits{0, 11};
    Logarithmic featureTol{1, 2};
    Linear focus{0, 4};
    Whole overlap{0, 3};
    Linear rankFraction{0, 0.5f};
    Whole blendSmooth{0, 100};
    Whole blendCareful{0, 50};
    Whole blendGreedy{0, 50};
    Whole outlineFilter{0, 10};
    Linear outlineSimplify{0, 2};
    Linear outlineSmoothing{0, 2};
    Worded blendMode{{0, 2}, {"octaves", "membrane", "bp"}};
    Worded foregroundSampling{{0, 1}, {"global", "both"}};
    Worded backgroundSampling{{0, 1}, {"global", "both"}};

private:
    void add(const char* name, VariableBase& variable);

    std::vector<Var> entries_;
    std::map<std::string, std::size_t, std::less<>> index_;
};

} // namespace pellux
