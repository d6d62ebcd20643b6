#pragma once

// The family of tuning variables. In the templates T is the raw type, which processing code reads, and U
// the type in which the value and its range are stored.

#include "utility/Utility.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <type_traits>
#include <utility>

namespace pellux {

class Variables;

/// What the registry needs of a variable, whatever its type.
class VariableBase {
public:
    virtual ~VariableBase() = default;

    /// Where the value lies in its range. Neither direction clamps to 0..1.
    virtual float fraction() const = 0;
    virtual void setFraction(float fraction) = 0;

    /// The stored value itself, for putting it back without the rounding of a fraction.
    virtual double storedValue() const = 0;
    virtual void restoreValue(double stored) = 0;

    virtual std::string text() const = 0;

    /// Remembers the raw value as the one that counts as unchanged.
    virtual void setDefault() = 0;
    virtual bool isChanged() const = 0;

    /// Writes the remembered and the present raw value.
    virtual std::ostream& print(std::ostream& out) const = 0;

    /// Set on registration. Derived variables read their inputs through it.
    const Variables* registry = nullptr;
};

/// A cast that is defined for every value.
template <typename To, typename From>
To convertValue(From value)
{
    if constexpr (std::is_integral_v<To>)
        return saturate<To>(value);
    else
        return static_cast<To>(value);
}

template <typename T>
class VariableBaseT : public VariableBase {
public:
    virtual T rawValue() const = 0;

    std::string text() const override
    {
        std::ostringstream out;
        out << rawValue();
        return out.str();
    }

    void setDefault() override { defaultRaw_ = rawValue(); }

    bool isChanged() const override
    {
        // Not `!=`: a NaN counts as unchanged.
        const T raw = rawValue();
        return raw < defaultRaw_ || raw > defaultRaw_;
    }

    std::ostream& print(std::ostream& out) const override { return out << defaultRaw_ << ", " << rawValue(); }

private:
    T defaultRaw_{};
};

/// A variable without a range: the fraction is the value.
template <typename T, typename U>
class Variable : public VariableBaseT<T> {
public:
    float fraction() const override { return static_cast<float>(value); }
    void setFraction(float fraction) override { value = convertValue<U>(fraction); }
    double storedValue() const override { return value; }
    void restoreValue(double stored) override { value = static_cast<U>(stored); }
    T rawValue() const override { return convertValue<T>(value); }

    U value{};
};

/// A linear range. With a whole raw type, setFraction() goes to the nearest whole step.
template <typename T, typename U>
class VarScaled : public Variable<T, U> {
public:
    VarScaled(U min, U max) : min_(min), max_(max) {}

    float fraction() const override
    {
        return static_cast<float>(Wide(this->value) - min_) / static_cast<float>(max_ - min_);
    }

    void setFraction(float fraction) override
    {
        float offset = static_cast<float>(max_ - min_) * fraction;
        if constexpr (std::is_integral_v<T>)
            offset = std::floor(offset + 0.5f);
        this->value = convertValue<U>(Wide(min_) + convertValue<U>(offset));
    }

    /// The raw value, limited to what fractions in 0..1 can yield. Settings come from project files and
    /// end up as filter sizes, so processing code is only ever given this.
    T boundedValue() const
    {
        const auto [lowest, highest] = rawLimits();
        const T raw = this->rawValue();
        return raw >= lowest ? std::min(raw, highest) : lowest;
    }

protected:
    virtual std::pair<T, T> rawLimits() const { return {convertValue<T>(min_), convertValue<T>(max_)}; }

    U min_;
    U max_;

private:
    using Wide = std::conditional_t<std::is_integral_v<U>, std::int64_t, U>;
};

/// A logarithmic range. The value is continuous even where the raw value truncates it.
template <typename T, typename U>
class VarLogScale : public VarScaled<T, U> {
public:
    using VarScaled<T, U>::VarScaled;

    float fraction() const override { return (std::log(this->value) - logMin()) / logSpan(); }
    void setFraction(float fraction) override { this->value = std::exp(logMin() + logSpan() * fraction); }

private:
    U logMin() const { return std::log(this->min_); }
    U logSpan() const { return std::log(this->max_) - logMin(); }
};

/// A variable whose values 0, 1, 2 ... have words. Its text reads "1=medium".
template <typename Base, typename Word>
class MeaningMap : public Base {
public:
    MeaningMap(const Base& base, std::initializer_list<Word> words) : Base(base)
    {
        for (const Word& word : words)
            addMeaning(word);
    }

    /// Gives `word` to the next value.
    void addMeaning(const Word& word) { meanings_.emplace(static_cast<Raw>(meanings_.size()), word); }

    std::string text() const override
    {
        const auto meaning = meanings_.find(this->rawValue());
        return meaning == meanings_.end() ? Base::text() : Base::text() + "=" + meaning->second;
    }

private:
    using Raw = decltype(std::declval<Base>().rawValue());

    std::map<Raw, Word> meanings_;
};

/// Which ends of a colour channel count.
class VarChannel : public MeaningMap<VarScaled<unsigned, unsigned>, std::string> {
public:
    VarChannel() : MeaningMap({0, 3}, {"off", "dark", "light", "both"}) {}
};

} // namespace pellux
