#include "cvsw/security/sha256_compression.h"

#if defined(__x86_64__) || defined(__i386__)

#include "cvsw/v2/x86_features.h"

#include <algorithm>
#include <immintrin.h>

namespace cvsw::security::sha256_compression {

namespace {

#define CVSW_SHA_TARGET __attribute__((target("sha,sse4.1,ssse3")))

// The instructions keep the state as the word pairs ABEF and CDGH.
struct PairedState {
    __m128i abef;
    __m128i cdgh;
};

CVSW_SHA_TARGET PairedState load_state(std::uint32_t const* state)
{
    __m128i const dcba = _mm_loadu_si128(reinterpret_cast<__m128i const*>(state));
    __m128i const hgfe = _mm_loadu_si128(reinterpret_cast<__m128i const*>(state + 4));
    __m128i const cdab = _mm_shuffle_epi32(dcba, 0xB1);
    __m128i const efgh = _mm_shuffle_epi32(hgfe, 0x1B);
    return {_mm_alignr_epi8(cdab, efgh, 8), _mm_blend_epi16(efgh, cdab, 0xF0)};
}

CVSW_SHA_TARGET void store_state(PairedState const& paired, std::uint32_t* state)
{
    __m128i const feba = _mm_shuffle_epi32(paired.abef, 0x1B);
    __m128i const dchg = _mm_shuffle_epi32(paired.cdgh, 0xB1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_blend_epi16(feba, dchg, 0xF0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state + 4), _mm_alignr_epi8(dchg, feba, 8));
}

// Compresses one block into each of `Lanes` states, the lanes' rounds interleaved: one compression
// waits on its own instructions' latency, independent ones fill the gaps. The message schedule comes four
// words at a time; each sha256rnds2 does two rounds.
template <int Lanes>
CVSW_SHA_TARGET inline void compress_lanes(PairedState* states, std::uint8_t const* const* blocks)
{
    __m128i const byteSwap = _mm_set_epi64x(0x0c0d0e0f08090a0bLL, 0x0405060700010203LL);
    PairedState before[Lanes];
    // Per lane: message words 4i to 4i+3 of the group in hand, the three before it and the one being built.
    __m128i words[Lanes][4];
    for (int lane = 0; lane < Lanes; ++lane)
        before[lane] = states[lane];
#pragma GCC unroll 16
    for (int group = 0; group < 16; ++group) {
        __m128i const constants =
            _mm_loadu_si128(reinterpret_cast<__m128i const*>(ROUND_CONSTANTS + 4 * group));
#pragma GCC unroll 4
        for (int lane = 0; lane < Lanes; ++lane) {
            auto& [abef, cdgh] = states[lane];
            __m128i& current = words[lane][group % 4];
            if (group < 4)
                current = _mm_shuffle_epi8(
                    _mm_loadu_si128(reinterpret_cast<__m128i const*>(blocks[lane] + 16 * group)), byteSwap);
            __m128i roundInput = _mm_add_epi32(current, constants);
            cdgh = _mm_sha256rnds2_epu32(cdgh, abef, roundInput);
            if (group >= 3 && group < 15) {
                __m128i& next = words[lane][(group + 1) % 4];
                next = _mm_add_epi32(next, _mm_alignr_epi8(current, words[lane][(group + 3) % 4], 4));
                next = _mm_sha256msg2_epu32(next, current);
            }
            roundInput = _mm_shuffle_epi32(roundInput, 0x0E);
            abef = _mm_sha256rnds2_epu32(abef, cdgh, roundInput);
            if (group >= 1 && group < 13) {
                __m128i& previous = words[lane][(group + 3) % 4];
                previous = _mm_sha256msg1_epu32(previous, current);
            }
        }
    }
    for (int lane = 0; lane < Lanes; ++lane) {
        states[lane].abef = _mm_add_epi32(states[lane].abef, before[lane].abef);
        states[lane].cdgh = _mm_add_epi32(states[lane].cdgh, before[lane].cdgh);
    }
}

// One compression in each of `Lanes` lanes: with a chain, its state takes the first lane and its block
// goes there; the separate blocks take the others.
template <int Lanes>
CVSW_SHA_TARGET void compress_group(State* states, Block const* blocks, PairedState* chain,
                                    std::uint8_t const* chainBlock)
{
    int const first = chain ? 1 : 0;
    PairedState paired[Lanes];
    std::uint8_t const* data[Lanes];
    if (chain) {
        paired[0] = *chain;
        data[0] = chainBlock;
    }
    for (int lane = first; lane < Lanes; ++lane) {
        paired[lane] = load_state(states[lane - first].data());
        data[lane] = blocks[lane - first].data();
    }
    compress_lanes<Lanes>(paired, data);
    if (chain)
        *chain = paired[0];
    for (int lane = first; lane < Lanes; ++lane)
        store_state(paired[lane], states[lane - first].data());
}

// A message's blocks alone go one after the other with the state kept in its registers.
CVSW_SHA_TARGET void compress_chained(std::uint32_t* state, std::uint8_t const* blocks, std::size_t count)
{
    PairedState paired = load_state(state);
    for (std::size_t i = 0; i < count; ++i, blocks += 64)
        compress_lanes<1>(&paired, &blocks);
    store_state(paired, state);
}

// Four lanes at a time: more gain little. While the chain lasts, each of its blocks takes the separate
// blocks still to do in even shares beside it; the chain's state stays in its lane from block to block.
CVSW_SHA_TARGET void compress_separately(State* states, Block const* blocks, std::size_t count,
                                         Chain const& chain)
{
    if (count == 0) {
        compress_chained(chain.state, chain.blocks, chain.count);
        return;
    }
    constexpr std::size_t lanes = 4;
    std::size_t done = 0;
    if (chain.count > 0) {
        PairedState chained = load_state(chain.state);
        for (std::size_t block = 0; block < chain.count; ++block) {
            auto const chainLeft = chain.count - block;
            auto const share = std::min(lanes - 1, (count - done + chainLeft - 1) / chainLeft);
            auto const* const chainBlock = chain.blocks + 64 * block;
            switch (share) {
            case 0:
                compress_group<1>(states + done, blocks + done, &chained, chainBlock);
                break;
            case 1:
                compress_group<2>(states + done, blocks + done, &chained, chainBlock);
                break;
            case 2:
                compress_group<3>(states + done, blocks + done, &chained, chainBlock);
                break;
            default:
                compress_group<4>(states + done, blocks + done, &chained, chainBlock);
                break;
            }
            done += share;
        }
        store_state(chained, chain.state);
    }
    for (; done + lanes <= count; done += lanes)
        compress_group<lanes>(states + done, blocks + done, nullptr, nullptr);
    for (; done < count; ++done)
        compress_group<1>(states + done, blocks + done, nullptr, nullptr);
}

#undef CVSW_SHA_TARGET

} // namespace

std::optional<Implementation> x86_sha_extensions()
{
    auto const& features = v2::x86_features();
    if (!features.sha || !features.ssse3 || !features.sse41)
        return std::nullopt;
    return Implementation{"x86 SHA extensions", compress_chained, compress_separately};
}

} // namespace cvsw::security::sha256_compression

#else

namespace cvsw::security::sha256_compression {

std::optional<Implementation> x86_sha_extensions()
{
    return std::nullopt;
}

} // namespace cvsw::security::sha256_compression

#endif
