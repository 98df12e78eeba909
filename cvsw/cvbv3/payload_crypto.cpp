/*
 * Derives what encryption and decryption share from SHA-256 digests over the crypto header, the
 * generator's response and the secret. The challenge goes to the registered generator, its
 * response yields the response digest and the initial counter, and that counter starts the
 * keystream, which digests successive counters and XORs the results onto the blocks. The same
 * apply therefore encrypts and decrypts.
 */
#include "cvsw/cvbv3/payload_crypto.h"

#include "cvsw/log/log.h"
#include "cvsw/security/sha256.h"
#include "cvsw/security/sha256_compression.h"
#include "cvsw/v2/byte_order.h"

#include <stdexcept>

namespace cvsw::cvbv3::payload_crypto {

using security::Sha256;

Challenge challenge_for(Header const& header)
{
    return Sha256::of({std::span(header.data(), CHALLENGE_INPUT_LENGTH)});
}

Block response_digest(Response const& response, Secret const& secret)
{
    return Sha256::of({response, secret});
}

Block initial_counter(Header const& header, Response const& response, Secret const& secret)
{
    return Sha256::of({header, response, secret});
}

// Undoes the XOR that masked the digest when the header was built, using the random bytes kept in
// the same header.
Block unmasked_plaintext_digest(Header const& header)
{
    Block digest;
    for (std::size_t i = 0; i < digest.size(); ++i)
        digest[i] = header[MASKED_DIGEST_OFFSET + i] ^ header[RANDOM_OFFSET + i];
    return digest;
}

// The first byte is the lowest: FF 01 becomes 00 02, since a byte that wraps to zero carries into
// the next. All FF wraps to all zeros.
void increment_counter(std::span<std::uint8_t, BLOCK_LENGTH> counter)
{
    for (auto& byte : counter)
        if (++byte != 0)
            return;
}

void Keystream::start(Block const& counter)
{
    counter_ = counter;
    // Each message is laid out once as a padded SHA-256 block for a 32-byte input: the 0x80 mark,
    // zeros, and the length of 256 bits at the end. apply then replaces only the first 32 bytes.
    for (auto& message : messages_) {
        message.fill(0);
        message[BLOCK_LENGTH] = 0x80;
        v2::store_big_endian(message.data() + message.size() - 8, std::uint64_t{BLOCK_LENGTH * 8});
    }
}

void Keystream::apply(std::uint8_t* blocks, std::size_t count, DigestAlongside alongside)
{
    namespace compression = security::sha256_compression;
    // The digests of successive counters are separate messages, compressed several at once and beside the
    // digest's chain.
    std::array<compression::State, BATCH> keys;
    while (count > 0) {
        auto const inBatch = std::min(count, BATCH);
        // counter_ moves on by one per block and survives the call, so blocks must come in stream
        // order; 3 blocks and then 2 give the same result as 5 at once.
        for (std::size_t i = 0; i < inBatch; ++i) {
            std::copy(counter_.begin(), counter_.end(), messages_[i].begin());
            increment_counter(counter_);
            std::copy(std::begin(compression::INITIAL_STATE), std::end(compression::INITIAL_STATE),
                      keys[i].begin());
        }
        count -= inBatch;
        // The last batch takes all remaining digest input; earlier ones take only whole digest
        // blocks, in proportion to their keystream blocks.
        auto const digested = count == 0 ? alongside.length
                                         : std::min(alongside.length, inBatch / BLOCKS_PER_DIGEST_BLOCK *
                                                                          security::Sha256::BLOCK_LENGTH);
        if (alongside.digest) {
            alongside.digest->updateAlongside(alongside.bytes, digested, keys.data(), messages_.data(),
                                              inBatch);
            alongside.bytes += digested;
            alongside.length -= digested;
        } else {
            compression::chosen().compressSeparately(keys.data(), messages_.data(), inBatch, {});
        }
        // Word by word: the digest's words are big-endian.
        for (std::size_t i = 0; i < inBatch; ++i, blocks += BLOCK_LENGTH)
            for (std::size_t word = 0; word < keys[i].size(); ++word)
                v2::store_big_endian(blocks + 4 * word,
                                     v2::load_big_endian<std::uint32_t>(blocks + 4 * word) ^ keys[i][word]);
    }
    // Reached only when `count` was zero at entry, as the last batch leaves no digest input over.
    if (alongside.digest && alongside.length > 0)
        alongside.digest->update(alongside.bytes, alongside.length);
}

bool GeneratorSlot::registerGenerator(std::shared_ptr<AuthResponseGenerator> const& generator)
{
    if (generator_) {
        CVSW_LOG(log::Level::ERROR, logModule_, "AuthResponseGenerator already registered.");
        return false;
    }
    generator_ = generator;
    return true;
}

bool GeneratorSlot::deregisterGenerator(std::shared_ptr<AuthResponseGenerator> const& generator)
{
    // Compares pointers, so a different generator object cannot remove the registered one.
    if (generator_ != generator) {
        CVSW_LOG(log::Level::ERROR, logModule_, "AuthResponseGenerator mis-match");
        return false;
    }
    generator_.reset();
    return true;
}

Response GeneratorSlot::respond(Challenge const& challenge) const
{
    if (!generator_) {
        CVSW_LOG(log::Level::ERROR, logModule_, "No response generator present.");
        throw std::runtime_error("No ResponseGenerator present.");
    }
    return generator_->getResponse(challenge);
}

} // namespace cvsw::cvbv3::payload_crypto

namespace cvsw::cvbv3 {

KeyedDataSource::KeyedDataSource(std::shared_ptr<CvbBlock::DataSource> source, std::uint16_t logModule)
    : source_(std::move(source))
    , generator_(logModule)
{
}

CvbBlock::DataSource& KeyedDataSource::requireSource() const
{
    // The constructor accepts a null source; it is reported here, on first use.
    if (!source_)
        throw std::runtime_error("No input source configured.");
    return *source_;
}

} // namespace cvsw::cvbv3
