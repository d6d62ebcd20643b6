#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>

namespace fuzz {

/// The fuzzer's bytes as a row of decisions, one byte each. Past the end every byte is 0.
class Choices {
public:
    explicit Choices(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    bool usedUp() const { return next_ == bytes_.size(); }

    std::uint8_t byte() { return usedUp() ? 0 : bytes_[next_++]; }
    bool flag() { return byte() & 1; }
    /// Both ends included, and at most 256 numbers.
    int between(int low, int high) { return low + byte() % (high - low + 1); }
    /// 0 to 1, both included.
    float fraction() { return float(byte()) / UINT8_MAX; }

    template <class T>
    T oneOf(std::initializer_list<T> values)
    {
        return values.begin()[byte() % values.size()];
    }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t next_ = 0;
};

} // namespace fuzz
