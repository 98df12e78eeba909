/*
 * Compresses 64-byte blocks into SHA-256 states in portable code and picks the implementation that
 * callers get. Both portable entry points come down to compress_one, run over one state or over
 * several. The choice rests on the order of the list: portable comes first and the x86 form, if
 * the processor has it, last.
 */
#include "cvsw/security/sha256_compression.h"

namespace cvsw::security::sha256_compression {

namespace {

// bits must be 1 to 31, as a shift by 32 is undefined.
constexpr std::uint32_t rotate_right(std::uint32_t value, int bits)
{
    return (value >> bits) | (value << (32 - bits));
}

void compress_one(std::uint32_t* state, std::uint8_t const* block)
{
    std::uint32_t w[64];
    for (int i = 0; i < 16; ++i)
        w[i] = std::uint32_t{block[4 * i]} << 24 | std::uint32_t{block[4 * i + 1]} << 16 |
               std::uint32_t{block[4 * i + 2]} << 8 | std::uint32_t{block[4 * i + 3]};
    // Each further word mixes four earlier ones: w[16] comes from w[0], w[1], w[9] and w[14].
    for (int i = 16; i < 64; ++i) {
        auto const s0 = rotate_right(w[i - 15], 7) ^ rotate_right(w[i - 15], 18) ^ (w[i - 15] >> 3);
        auto const s1 = rotate_right(w[i - 2], 17) ^ rotate_right(w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }

    std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    std::uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
    for (int i = 0; i < 64; ++i) {
        auto const s1 = rotate_right(e, 6) ^ rotate_right(e, 11) ^ rotate_right(e, 25);
        auto const choice = (e & f) ^ (~e & g);
        auto const t1 = h + s1 + choice + ROUND_CONSTANTS[i] + w[i];
        auto const s0 = rotate_right(a, 2) ^ rotate_right(a, 13) ^ rotate_right(a, 22);
        auto const majority = (a & b) ^ (a & c) ^ (b & c);
        auto const t2 = s0 + majority;
        // The shift runs from h down so that each variable takes its neighbour's value from before
        // this round.
        h = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    // Adding to the old state, modulo 2^32, chains this block to the ones before it.
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
    state[5] += f;
    state[6] += g;
    state[7] += h;
}

void compress_chained(std::uint32_t* state, std::uint8_t const* blocks, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
        compress_one(state, blocks + 64 * i);
}

void compress_separately(State* states, Block const* blocks, std::size_t count, Chain const& chain)
{
    for (std::size_t i = 0; i < count; ++i)
        compress_one(states[i].data(), blocks[i].data());
    compress_chained(chain.state, chain.blocks, chain.count);
}

} // namespace

Implementation portable()
{
    return {"portable", compress_chained, compress_separately};
}

std::vector<Implementation> available()
{
    std::vector<Implementation> implementations{portable()};
    if (auto const x86 = x86_sha_extensions())
        implementations.push_back(*x86);
    return implementations;
}

Implementation const& chosen()
{
    // This must be a copy, because the vector is gone after this statement. It is made once, on
    // the first call.
    static Implementation const fastest = available().back();
    return fastest;
}

} // namespace cvsw::security::sha256_compression
