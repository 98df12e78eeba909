#pragma once

#include "cvsw/cvbv3/auth_response_generator.h"
#include "cvsw/cvbv3/cvb_block.h"
#include "cvsw/cvbv3/payload_crypto.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace cvsw::cvbv3 {

// Turns a plaintext source into the encrypted payload that DecryptDataSource reads: each start reads the
// plaintext once for its digest, builds a new crypto header from fresh random bytes, and rewinds the
// plaintext for the stream.
class EncryptDataSource : public CvbBlock::DataSource {
public:
    static constexpr std::uint16_t LOG_MODULE = 0x9EA3;
    // Fills the buffer with random bytes or throws.
    using RandomSource = std::function<void(std::uint8_t* buffer, std::size_t length)>;

    // Random bytes come from the system's random device unless `random` is given.
    explicit EncryptDataSource(std::shared_ptr<CvbBlock::DataSource> source, RandomSource random = {});

    void setSecret(std::array<std::uint8_t, 32> const& secret) { secret_ = secret; }
    bool registerAuthGenerator(std::shared_ptr<AuthResponseGenerator> const& generator);
    bool deregisterAuthGenerator(std::shared_ptr<AuthResponseGenerator> const& generator);

    void beginReadData() override;
    void endReadData() override;
    std::uint32_t readChunk(std::uint8_t* buffer, std::uint32_t count) override;
    std::uint32_t chunkSizeHint() const override { return 0; }
    bool endOfData() const override { return false; }

private:
    // Reads up to one block of plaintext; throws when the source stalls before its end.
    std::uint32_t readPlaintextPiece(payload_crypto::Block& piece);
    // Encrypts the next block into the current one; false when the stream has ended.
    bool encryptNextBlock();

    std::shared_ptr<CvbBlock::DataSource> source_;
    RandomSource random_;
    payload_crypto::Secret secret_{};
    std::uint32_t outputPosition_ = 0;
    payload_crypto::Header header_{};
    payload_crypto::Block finalBlock_{};
    bool finalBlockTaken_ = false;
    payload_crypto::Block block_{};
    std::uint8_t readIndex_ = payload_crypto::BLOCK_LENGTH;
    payload_crypto::Keystream keystream_;
    payload_crypto::GeneratorSlot generator_{LOG_MODULE};
};

} // namespace cvsw::cvbv3
