/*
 * Hashes a message piece by piece, holding back at most 63 bytes between calls so that compression
 * gets full 64-byte blocks. New input first tops up a partial block, then whole blocks go to the
 * chosen compression, and the tail waits in the buffer. finalise pads that tail, after which the
 * state words are the digest; the context then needs reset before it takes another message.
 */
#include "cvsw/security/sha256.h"

#include "cvsw/security/sha256_compression.h"

#include <algorithm>
#include <cstring>

namespace cvsw::security {

using sha256_compression::INITIAL_STATE;

void Sha256::reset()
{
    totalLength = 0;
    std::copy(std::begin(INITIAL_STATE), std::end(INITIAL_STATE), state);
    std::memset(buffer, 0, sizeof buffer);
    buffered = 0;
}

void Sha256::update(std::uint8_t const* data, std::size_t length)
{
    updateAlongside(data, length, nullptr, nullptr, 0);
}

void Sha256::updateAlongside(std::uint8_t const* data, std::size_t length, sha256_compression::State* states,
                             sha256_compression::Block const* blocks, std::size_t count)
{
    auto const& compression = sha256_compression::chosen();
    totalLength += length;
    if (buffered > 0 && length > 0) {
        auto const taken = std::min<std::size_t>(length, BLOCK_LENGTH - buffered);
        std::memcpy(buffer + buffered, data, taken);
        buffered += taken;
        data += taken;
        length -= taken;
        if (buffered == BLOCK_LENGTH) {
            processBlock(buffer);
            buffered = 0;
        }
    }
    // Whole blocks are compressed where they lie, in one call.
    auto const wholeBlocks = buffered > 0 ? 0 : length / BLOCK_LENGTH;
    // Separate blocks must be compressed even when this message has no whole block ready. With 10
    // bytes buffered and 150 given, 54 fill the buffer, one whole block goes here and 32 bytes
    // stay.
    if (wholeBlocks > 0 || count > 0)
        compression.compressSeparately(states, blocks, count, {state, data, wholeBlocks});
    data += wholeBlocks * BLOCK_LENGTH;
    length -= wholeBlocks * BLOCK_LENGTH;
    if (length > 0) {
        std::memcpy(buffer + buffered, data, length);
        buffered += length;
    }
}

void Sha256::finalise()
{
    std::uint64_t const bitLength = totalLength * 8;
    buffer[buffered++] = 0x80;
    // The last 8 bytes of the final block hold the bit length. With 56 bytes buffered the marker
    // makes 57, so zeros fill this block and the length goes into another; with 55 one block is
    // enough.
    if (buffered > BLOCK_LENGTH - 8) {
        std::memset(buffer + buffered, 0, BLOCK_LENGTH - buffered);
        processBlock(buffer);
        buffered = 0;
    }
    std::memset(buffer + buffered, 0, BLOCK_LENGTH - 8 - buffered);
    for (int i = 0; i < 8; ++i)
        buffer[BLOCK_LENGTH - 1 - i] = static_cast<std::uint8_t>(bitLength >> (8 * i));
    processBlock(buffer);
    buffered = 0;
}

void Sha256::processBlock(std::uint8_t const* block)
{
    // A single block is the login's and the keystream's case, so it goes straight to the chosen form.
    static auto const compress = sha256_compression::chosen().compress;
    compress(state, block, 1);
}

std::uint8_t* Sha256::writeDigest(std::uint8_t* output, std::size_t count) const
{
    // Byte 5, for example, is state[1] shifted right by 16.
    for (std::size_t i = 0; i < count && i < DIGEST_LENGTH; ++i)
        output[i] = static_cast<std::uint8_t>(state[i / 4] >> (24 - 8 * (i % 4)));
    return output + count;
}

Sha256::Digest Sha256::digest()
{
    finalise();
    Digest result;
    writeDigest(result.data(), result.size());
    return result;
}

Sha256::Digest Sha256::of(std::initializer_list<std::span<std::uint8_t const>> parts)
{
    Sha256 context;
    for (auto const part : parts)
        context.update(part);
    return context.digest();
}

} // namespace cvsw::security
