#pragma once

#include "cvsw/cvbv3/auth_response_generator.h"
#include "cvsw/cvbv3/cvb_block.h"
#include "cvsw/security/sha256.h"
#include "cvsw/security/sha256_compression.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

// What the decrypting and the encrypting data source share: the payload's crypto header, the key and
// digests derived from it, the counter keystream and the slot of the auth-response generator.
namespace cvsw::cvbv3::payload_crypto {

inline constexpr std::size_t HEADER_LENGTH = 128;
inline constexpr std::size_t BLOCK_LENGTH = 32;
inline constexpr std::size_t CHALLENGE_INPUT_LENGTH = 96;
inline constexpr std::size_t MASKED_DIGEST_OFFSET = 0;
inline constexpr std::size_t RANDOM_OFFSET = 32;
inline constexpr std::size_t RANDOM_LENGTH = 64;
inline constexpr std::size_t RESPONSE_DIGEST_OFFSET = 96;

using Block = std::array<std::uint8_t, BLOCK_LENGTH>;
using Secret = std::array<std::uint8_t, 32>;
using Header = std::array<std::uint8_t, HEADER_LENGTH>;

// H(header bytes 0 to 95).
Challenge challenge_for(Header const& header);
// H(response ‖ secret), as the header's bytes 96 to 127 carry it.
Block response_digest(Response const& response, Secret const& secret);
// H(header ‖ response ‖ secret): the first counter value.
Block initial_counter(Header const& header, Response const& response, Secret const& secret);
// The plaintext digest as the header carries it: its bytes 0 to 31, unmasked with bytes 32 to 63.
Block unmasked_plaintext_digest(Header const& header);
// Adds one to the 256-bit little-endian counter; all 0xFF wraps to zero.
void increment_counter(std::span<std::uint8_t, BLOCK_LENGTH> counter);

// Bytes of a message being digested, whose compressions a keystream pass works alongside its own.
struct DigestAlongside {
    security::Sha256* digest = nullptr;
    std::uint8_t const* bytes = nullptr;
    std::size_t length = 0;
};

// XORs successive 32-byte blocks with H(counter), counting up after each block.
class Keystream {
public:
    // The digest takes one compression for every two keystream blocks.
    static constexpr std::size_t BLOCKS_PER_DIGEST_BLOCK = 2;

    void start(Block const& counter);
    // The `count` blocks that follow one another from `blocks`; the digest alongside takes all its bytes.
    void apply(std::uint8_t* blocks, std::size_t count, DigestAlongside alongside = {});
    void apply(Block& block) { apply(block.data(), 1); }

private:
    // How many keystream blocks are worked out together.
    static constexpr std::size_t BATCH = 16;

    Block counter_{};
    // Messages of one counter each, with the padding of a 32-byte message behind it: H(counter) is one
    // compression of such a block.
    std::array<security::sha256_compression::Block, BATCH> messages_{};
};

// The one generator a data source may hold, with the registration rules both sources share.
class GeneratorSlot {
public:
    explicit GeneratorSlot(std::uint16_t logModule)
        : logModule_(logModule)
    {
    }

    bool registerGenerator(std::shared_ptr<AuthResponseGenerator> const& generator);
    bool deregisterGenerator(std::shared_ptr<AuthResponseGenerator> const& generator);
    // The response of the registered generator; throws when none is registered.
    Response respond(Challenge const& challenge) const;

private:
    std::uint16_t logModule_;
    std::shared_ptr<AuthResponseGenerator> generator_;
};

// The block being delivered and how much of it is out.
class BlockCursor {
public:
    Block& block() { return block_; }
    Block const& block() const { return block_; }
    bool usedUp() const { return index_ == BLOCK_LENGTH; }
    // The next byte delivered is block()[index]; BLOCK_LENGTH marks the block used up.
    void moveTo(std::uint8_t index) { index_ = index; }

    // Up to `count` of the bytes still to be delivered from this block.
    std::uint32_t take(std::uint8_t* buffer, std::uint32_t count)
    {
        auto const taken = std::min<std::uint32_t>(count, BLOCK_LENGTH - index_);
        std::copy_n(block_.begin() + index_, taken, buffer);
        index_ = static_cast<std::uint8_t>(index_ + taken);
        return taken;
    }

    // Delivers up to `count` bytes, asking `nextBlock` for a new block whenever this one is used up,
    // until it answers false.
    template <typename NextBlock>
    std::uint32_t deliver(std::uint8_t* buffer, std::uint32_t count, NextBlock nextBlock)
    {
        std::uint32_t delivered = take(buffer, count);
        while (delivered < count && nextBlock())
            delivered += take(buffer + delivered, count - delivered);
        return delivered;
    }

private:
    Block block_{};
    std::uint8_t index_ = BLOCK_LENGTH;
};

} // namespace cvsw::cvbv3::payload_crypto

namespace cvsw::cvbv3 {

// What the decrypting and the encrypting source have alike: the source beneath, the block type's
// secret and its generator.
class KeyedDataSource : public CvbBlock::DataSource {
public:
    void setSecret(std::array<std::uint8_t, 32> const& secret) { secret_ = secret; }
    bool registerAuthGenerator(std::shared_ptr<AuthResponseGenerator> const& generator)
    {
        return generator_.registerGenerator(generator);
    }
    bool deregisterAuthGenerator(std::shared_ptr<AuthResponseGenerator> const& generator)
    {
        return generator_.deregisterGenerator(generator);
    }

    void endReadData() override { requireSource().endReadData(); }
    std::uint32_t chunkSizeHint() const override { return 0; }

protected:
    KeyedDataSource(std::shared_ptr<CvbBlock::DataSource> source, std::uint16_t logModule);
    // The source beneath; throws when there is none.
    CvbBlock::DataSource& requireSource() const;

    std::shared_ptr<CvbBlock::DataSource> source_;
    payload_crypto::Secret secret_{};
    payload_crypto::GeneratorSlot generator_;
};

} // namespace cvsw::cvbv3
