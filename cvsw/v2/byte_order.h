#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>

// Byte-order readers and writers shared by the libraries; every protocol field here is big-endian.
namespace cvsw::v2 {

template <std::unsigned_integral T> constexpr T load_big_endian(std::uint8_t const* bytes) {
    T value = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i)
        value = static_cast<T>((value << 8) | bytes[i]);
    return value;
}

template <std::unsigned_integral T> constexpr void store_big_endian(std::uint8_t* bytes, T value) {
    for (std::size_t i = sizeof(T); i-- > 0;) {
        bytes[i] = static_cast<std::uint8_t>(value & 0xFF);
        value = static_cast<T>(value >> 8);
    }
}

} // namespace cvsw::v2
