#pragma once

#include <QVariant>

#include <algorithm>

/// One option that the user edits first and applies later.
class WkValueB {
public:
    virtual ~WkValueB() = default;

    /// The current value has not been applied.
    virtual bool isModified() const = 0;
    virtual bool differsFromDefault() const = 0;
    virtual void apply() = 0;
    /// Saves the applied value, for `restoreRemembered` to return to if applying another one fails.
    virtual void remember() = 0;
    virtual void restoreRemembered() = 0;
    /// Takes back the edits since the last `apply`.
    virtual void revert() = 0;
    virtual void resetToDefault() = 0;
    /// `other` must be of the same type.
    virtual void copyAppliedFrom(const WkValueB& other) = 0;
};

template <typename T>
class WkValue : public WkValueB {
public:
    explicit WkValue(T value) : current_(value), applied_(value), default_(value), saved_(value) {}

    /// From the list that `toVariant` wrote, each entry brought into `low`..`high`. Entries that the list
    /// lacks are `fallback`.
    WkValue(const QVariant& variant, T fallback, T low, T high) : WkValue(fallback)
    {
        const QVariantList stored = variant.toList();
        auto entry = stored.begin();
        for (T* copy : {&current_, &applied_, &default_, &saved_}) {
            if (entry != stored.end())
                *copy = std::clamp((entry++)->template value<T>(), low, high);
        }
    }

    QVariant toVariant() const { return QVariantList{current_, applied_, default_, saved_}; }

    /// What the panel shows.
    T current() const { return current_; }
    void setCurrent(T value) { current_ = value; }
    /// What the engine was last given.
    T applied() const { return applied_; }
    T defaultValue() const { return default_; }
    void setDefault(T value) { default_ = value; }

    bool isModified() const override { return current_ != applied_; }
    bool differsFromDefault() const override { return current_ != default_; }
    void apply() override { applied_ = current_; }
    void remember() override { saved_ = applied_; }
    void restoreRemembered() override { applied_ = saved_; }
    void revert() override { current_ = applied_; }
    void resetToDefault() override { current_ = default_; }
    void copyAppliedFrom(const WkValueB& other) override
    {
        applied_ = static_cast<const WkValue&>(other).applied_;
    }

private:
    T current_;
    T applied_;
    T default_;
    T saved_;
};
