#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

// What the escaping codecs share in taking bytes in runs between the bytes they escape.
namespace cvsw::vorlat {

// How many of the first `limit` bytes come before the first `stop` byte.
inline std::size_t run_before(std::uint8_t const* bytes, std::size_t limit, std::uint8_t stop)
{
    // Escaped data is mostly short runs, where a call to memchr would cost more than the run.
    constexpr std::size_t SHORT_RUN = 16;
    std::size_t i = 0;
    for (; i < limit && i < SHORT_RUN; ++i)
        if (bytes[i] == stop)
            return i;
    if (i == limit)
        return limit;
    auto const* const found = static_cast<std::uint8_t const*>(std::memchr(bytes + i, stop, limit - i));
    return found ? static_cast<std::size_t>(found - bytes) : limit;
}

// How many of the first `limit` bytes equal `value` before any other; eight bytes at a time, since runs
// of escaped bytes are long where they matter (zero padding).
inline std::size_t run_of(std::uint8_t const* bytes, std::size_t limit, std::uint8_t value)
{
    constexpr std::size_t WORD = sizeof(std::uint64_t);
    std::uint64_t const pattern = 0x0101010101010101u * value;
    std::size_t i = 0;
    for (; i + WORD <= limit; i += WORD) {
        std::uint64_t word;
        std::memcpy(&word, bytes + i, WORD);
        if (auto const differs = word ^ pattern) {
            auto const bits = std::endian::native == std::endian::little ? std::countr_zero(differs)
                                                                         : std::countl_zero(differs);
            return i + static_cast<std::size_t>(bits) / 8;
        }
    }
    while (i < limit && bytes[i] == value)
        ++i;
    return i;
}

} // namespace cvsw::vorlat
