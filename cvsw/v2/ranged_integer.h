#pragma once

#include <algorithm>
#include <compare>
#include <concepts>

namespace cvsw::v2 {

// An integer confined to compile-time bounds: a number outside them is held as the nearer bound.
template <std::unsigned_integral T, T Min, T Max>
requires(Min <= Max) class RangedInteger {
public:
    static constexpr T MIN = Min;
    static constexpr T MAX = Max;

    constexpr explicit RangedInteger(T value)
        : value_(std::clamp(value, Min, Max)) {}

    constexpr T value() const { return value_; }

    friend constexpr auto operator<=>(RangedInteger const&, RangedInteger const&) = default;

private:
    T value_;
};

} // namespace cvsw::v2
