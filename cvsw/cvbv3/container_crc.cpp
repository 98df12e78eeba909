#include "cvsw/cvbv3/container_crc.h"

#include "cvsw/v2/x86_features.h"

#include <array>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace cvsw::cvbv3 {

namespace {

constexpr std::uint32_t REFLECTED_POLYNOMIAL = 0xEDB88320u;
constexpr std::uint64_t POLYNOMIAL = 0x104C11DB7u;

constexpr std::array<std::uint32_t, 256> make_table()
{
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t i = 0; i < table.size(); ++i) {
        std::uint32_t value = i;
        for (int bit = 0; bit < 8; ++bit)
            value = (value & 1) ? (value >> 1) ^ REFLECTED_POLYNOMIAL : value >> 1;
        table[i] = value;
    }
    return table;
}

constexpr auto TABLE = make_table();

std::uint32_t bytewise_update(std::uint32_t crc, std::uint8_t const* data, std::size_t length)
{
    for (std::size_t i = 0; i < length; ++i)
        crc = (crc >> 8) ^ TABLE[(crc ^ data[i]) & 0xFF];
    return crc;
}

#if defined(__x86_64__) || defined(__i386__)

// x^n mod P, as the carry-less multiplier that folds a reflected 64-bit half n + 1 bits forward: a product
// of two reflected values comes out one bit short of the register's reflection, which the exponent makes up.
constexpr std::uint64_t fold_constant(int n)
{
    std::uint64_t remainder = 1;
    for (int i = 0; i < n; ++i) {
        remainder <<= 1;
        if (remainder & (std::uint64_t{1} << 32))
            remainder ^= POLYNOMIAL;
    }
    std::uint64_t reflected = 0;
    for (int bit = 0; bit < 32; ++bit)
        if (remainder & (std::uint64_t{1} << bit))
            reflected |= std::uint64_t{1} << (63 - bit);
    return reflected;
}

constexpr std::size_t LANE = 16;
constexpr std::size_t LANES = 4;

__attribute__((target("sse2"))) __m128i load(std::uint8_t const* at)
{
    return _mm_loadu_si128(reinterpret_cast<__m128i const*>(at));
}

// A 16-byte chunk is its first 8 bytes times x^64 plus the last 8; folding it `distance` bits forward
// multiplies each half by x^distance (modulo P), which keeps the result within 128 bits.
__attribute__((target("pclmul,sse2"))) __m128i fold(__m128i chunk, __m128i constants)
{
    return _mm_xor_si128(_mm_clmulepi64_si128(chunk, constants, 0x00),
                         _mm_clmulepi64_si128(chunk, constants, 0x11));
}

// The two multipliers that fold a chunk `distance` bits forward, worked out while compiling: a block header's
// CRC covers 84 bytes, and working them out at each call would cost more than the folding saves.
struct FoldConstants {
    std::uint64_t high;
    std::uint64_t low;
};

constexpr FoldConstants fold_constants_for(int distance)
{
    return {fold_constant(distance - 1), fold_constant(distance + 64 - 1)};
}

constexpr auto ACROSS_LANES = fold_constants_for(8 * LANE * LANES);
constexpr auto TO_NEXT_LANE = fold_constants_for(8 * LANE);

__attribute__((target("sse2"))) __m128i as_vector(FoldConstants constants)
{
    return _mm_set_epi64x(static_cast<long long>(constants.high), static_cast<long long>(constants.low));
}

// Folds the data into one 16-byte remainder with the same CRC, four lanes at a time, and finishes that
// remainder and the tail byte by byte. The running CRC enters as the XOR of the first four bytes.
__attribute__((target("pclmul,sse2"))) std::uint32_t
folding_update(std::uint32_t crc, std::uint8_t const* data, std::size_t length)
{
    __m128i lanes[LANES];
    for (std::size_t i = 0; i < LANES; ++i)
        lanes[i] = load(data + LANE * i);
    lanes[0] = _mm_xor_si128(lanes[0], _mm_cvtsi32_si128(static_cast<int>(crc)));
    data += LANE * LANES;
    length -= LANE * LANES;

    __m128i const acrossLanes = as_vector(ACROSS_LANES);
    for (; length >= LANE * LANES; data += LANE * LANES, length -= LANE * LANES)
        for (std::size_t i = 0; i < LANES; ++i)
            lanes[i] = _mm_xor_si128(fold(lanes[i], acrossLanes), load(data + LANE * i));

    __m128i const toNext = as_vector(TO_NEXT_LANE);
    __m128i remainder = lanes[0];
    for (std::size_t i = 1; i < LANES; ++i)
        remainder = _mm_xor_si128(fold(remainder, toNext), lanes[i]);
    for (; length >= LANE; data += LANE, length -= LANE)
        remainder = _mm_xor_si128(fold(remainder, toNext), load(data));

    std::uint8_t bytes[LANE];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes), remainder);
    return bytewise_update(bytewise_update(0, bytes, LANE), data, length);
}

#endif

} // namespace

std::uint32_t container_crc_update(std::uint32_t crc, std::uint8_t const* data, std::size_t length)
{
#if defined(__x86_64__) || defined(__i386__)
    static bool const folding = v2::x86_features().pclmul;
    if (folding && length >= LANE * LANES)
        return folding_update(crc, data, length);
#endif
    return bytewise_update(crc, data, length);
}

} // namespace cvsw::cvbv3
