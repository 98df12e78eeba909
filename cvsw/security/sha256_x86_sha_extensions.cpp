#include "cvsw/security/sha256_compression.h"

#if defined(__x86_64__) || defined(__i386__)

#include <cpuid.h>
#include <immintrin.h>

namespace cvsw::security::sha256_compression {

namespace {

bool processor_has_sha_extensions()
{
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx))
        return false;
    bool const vectorInstructions = (ecx & bit_SSSE3) != 0 && (ecx & bit_SSE4_1) != 0;
    if (!__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx))
        return false;
    return vectorInstructions && (ebx & bit_SHA) != 0;
}

// The instructions keep the state as the word pairs ABEF and CDGH and take the message schedule four
// words at a time; each sha256rnds2 does two rounds.
__attribute__((target("sha,sse4.1,ssse3"))) void compress(std::uint32_t* state, std::uint8_t const* blocks,
                                                          std::size_t count)
{
    __m128i const byteSwap = _mm_set_epi64x(0x0c0d0e0f08090a0bLL, 0x0405060700010203LL);

    __m128i const dcba = _mm_loadu_si128(reinterpret_cast<__m128i const*>(state));
    __m128i const hgfe = _mm_loadu_si128(reinterpret_cast<__m128i const*>(state + 4));
    __m128i const cdab = _mm_shuffle_epi32(dcba, 0xB1);
    __m128i const efgh = _mm_shuffle_epi32(hgfe, 0x1B);
    __m128i abef = _mm_alignr_epi8(cdab, efgh, 8);
    __m128i cdgh = _mm_blend_epi16(efgh, cdab, 0xF0);

    for (std::size_t block = 0; block < count; ++block, blocks += 64) {
        __m128i const abefBefore = abef;
        __m128i const cdghBefore = cdgh;
        // Message words 4i to 4i+3 of the group in hand, the three before it and the one being built.
        __m128i words[4];
#pragma GCC unroll 16
        for (int group = 0; group < 16; ++group) {
            __m128i& current = words[group % 4];
            if (group < 4)
                current = _mm_shuffle_epi8(
                    _mm_loadu_si128(reinterpret_cast<__m128i const*>(blocks + 16 * group)), byteSwap);
            __m128i roundInput = _mm_add_epi32(
                current, _mm_loadu_si128(reinterpret_cast<__m128i const*>(ROUND_CONSTANTS + 4 * group)));
            cdgh = _mm_sha256rnds2_epu32(cdgh, abef, roundInput);
            if (group >= 3 && group < 15) {
                __m128i& next = words[(group + 1) % 4];
                next = _mm_add_epi32(next, _mm_alignr_epi8(current, words[(group + 3) % 4], 4));
                next = _mm_sha256msg2_epu32(next, current);
            }
            roundInput = _mm_shuffle_epi32(roundInput, 0x0E);
            abef = _mm_sha256rnds2_epu32(abef, cdgh, roundInput);
            if (group >= 1 && group < 13) {
                __m128i& previous = words[(group + 3) % 4];
                previous = _mm_sha256msg1_epu32(previous, current);
            }
        }
        abef = _mm_add_epi32(abef, abefBefore);
        cdgh = _mm_add_epi32(cdgh, cdghBefore);
    }

    __m128i const feba = _mm_shuffle_epi32(abef, 0x1B);
    __m128i const dchg = _mm_shuffle_epi32(cdgh, 0xB1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_blend_epi16(feba, dchg, 0xF0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state + 4), _mm_alignr_epi8(dchg, feba, 8));
}

} // namespace

Function x86_sha_extensions()
{
    return processor_has_sha_extensions() ? compress : nullptr;
}

} // namespace cvsw::security::sha256_compression

#else

namespace cvsw::security::sha256_compression {

Function x86_sha_extensions()
{
    return nullptr;
}

} // namespace cvsw::security::sha256_compression

#endif
