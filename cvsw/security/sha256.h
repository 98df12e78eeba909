#pragma once

#include "cvsw/security/sha256_compression.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>

namespace cvsw::security {

// SHA-256 (FIPS 180-4) as a plain context made on the stack for each digest; it never allocates. The
// compression and the digest output are public because the login response pads its last block itself.
struct Sha256 {
    static constexpr std::size_t BLOCK_LENGTH = 64;
    static constexpr std::size_t DIGEST_LENGTH = 32;
    using Digest = std::array<std::uint8_t, DIGEST_LENGTH>;

    std::uint64_t totalLength;
    std::uint32_t state[8];
    std::uint8_t buffer[BLOCK_LENGTH];
    std::uint64_t buffered;

    Sha256() { reset(); }

    void reset();
    void update(std::uint8_t const* data, std::size_t length);
    void update(std::span<std::uint8_t const> data) { update(data.data(), data.size()); }
    // update, with `count` blocks of separate messages compressed alongside, blocks[i] into states[i]: the
    // processor can work on those while it waits on this message's chain of compressions.
    void updateAlongside(std::uint8_t const* data, std::size_t length, sha256_compression::State* states,
                         sha256_compression::Block const* blocks, std::size_t count);
    // Pads the message and compresses the last block(s); the state then holds the digest.
    void finalise();
    // Compresses one 64-byte block into the state words.
    void processBlock(std::uint8_t const* block);
    // The state words big-endian, cut after `count` bytes; returns `output` advanced by `count`.
    std::uint8_t* writeDigest(std::uint8_t* output, std::size_t count) const;

    // finalise, then the whole digest.
    Digest digest();
    // The digest of the parts joined without separators.
    static Digest of(std::initializer_list<std::span<std::uint8_t const>> parts);
};

} // namespace cvsw::security
