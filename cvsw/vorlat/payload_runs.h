#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

// What the escaping codecs share in taking bytes eight at a time, past the bytes they escape.
namespace cvsw::vorlat {

inline constexpr std::size_t WORD = sizeof(std::uint64_t);

// A word whose every byte is `value`.
constexpr std::uint64_t broadcast(std::uint8_t value)
{
    return 0x0101010101010101u * value;
}

inline std::uint64_t load_word(std::uint8_t const* bytes)
{
    std::uint64_t word;
    std::memcpy(&word, bytes, WORD);
    return word;
}

inline void store_word(std::uint8_t* bytes, std::uint64_t word)
{
    std::memcpy(bytes, &word, WORD);
}

// Whether any of the word's eight bytes is `value`: a byte that borrows in the subtraction and had its
// top bit clear was zero after the XOR. Exact as a yes or no, whatever the byte order.
inline bool holds_byte(std::uint64_t word, std::uint8_t value)
{
    constexpr std::uint64_t ONES = broadcast(1);
    auto const zeroWhereValue = word ^ broadcast(value);
    return ((zeroWhereValue - ONES) & ~zeroWhereValue & (ONES << 7)) != 0;
}

// 0x80 in every lane of the word that holds `value`, 0 in every other: unlike the test above, exact in
// every lane, since no lane carries into the next.
inline std::uint64_t lanes_of(std::uint64_t word, std::uint8_t value)
{
    constexpr std::uint64_t LOW_SEVEN = broadcast(0x7F);
    auto const zeroWhereValue = word ^ broadcast(value);
    return ~(((zeroWhereValue & LOW_SEVEN) + LOW_SEVEN) | zeroWhereValue | LOW_SEVEN);
}

// The lanes that hold 0x80 as bits: bit k for the k-th byte of the word in memory. The multiplication
// gathers the eight top bits into the top byte, in the order of the register's bytes.
inline unsigned lane_bits(std::uint64_t lanes)
{
    static_assert(std::endian::native == std::endian::little || std::endian::native == std::endian::big);
    auto const bits = static_cast<unsigned>(((lanes >> 7) * 0x0102040810204080u) >> 56);
    if constexpr (std::endian::native == std::endian::little)
        return bits;
    unsigned reversed = 0;
    for (std::size_t bit = 0; bit < WORD; ++bit)
        reversed |= (bits >> bit & 1) << (WORD - 1 - bit);
    return reversed;
}

// How many of the bytes are `value`.
inline std::size_t count_byte(std::uint8_t const* bytes, std::size_t count, std::uint8_t value)
{
    constexpr std::uint64_t BYTE_PAIRS = 0x00FF00FF00FF00FFu;
    // The lanes count up to 255 matches each before they are summed.
    constexpr std::size_t WORDS_PER_SUM = 255;
    std::size_t total = 0;
    std::size_t i = 0;
    while (i + WORD <= count) {
        std::size_t const end = i + std::min(count - i, WORDS_PER_SUM * WORD) / WORD * WORD;
        std::uint64_t lanes = 0;
        for (; i < end; i += WORD)
            lanes += lanes_of(load_word(bytes + i), value) >> 7;
        lanes = (lanes & BYTE_PAIRS) + ((lanes >> 8) & BYTE_PAIRS);
        total += static_cast<std::size_t>((lanes * 0x0001000100010001u) >> 48);
    }
    for (; i < count; ++i)
        total += bytes[i] == value;
    return total;
}

// How many of the first `limit` bytes equal `value` before any other; a word at a time, for the long runs
// of escaped bytes that zero padding makes.
inline std::size_t run_of(std::uint8_t const* bytes, std::size_t limit, std::uint8_t value)
{
    std::uint64_t const pattern = broadcast(value);
    std::size_t i = 0;
    for (; i + WORD <= limit; i += WORD) {
        if (auto const differs = load_word(bytes + i) ^ pattern) {
            auto const bits = std::endian::native == std::endian::little ? std::countr_zero(differs)
                                                                         : std::countl_zero(differs);
            return i + static_cast<std::size_t>(bits) / 8;
        }
    }
    while (i < limit && bytes[i] == value)
        ++i;
    return i;
}

// Copies the first `limit` bytes, or those before the first `stop` byte; how many it copied.
inline std::size_t copy_before(std::uint8_t const* from, std::uint8_t* to, std::size_t limit,
                               std::uint8_t stop)
{
    std::size_t i = 0;
    for (; i + WORD <= limit; i += WORD) {
        auto const word = load_word(from + i);
        if (holds_byte(word, stop))
            break;
        store_word(to + i, word);
    }
    for (; i < limit; ++i) {
        if (from[i] == stop)
            return i;
        to[i] = from[i];
    }
    return i;
}

} // namespace cvsw::vorlat
