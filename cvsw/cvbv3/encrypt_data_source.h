#pragma once

#include "cvsw/cvbv3/cvb_block.h"
#include "cvsw/cvbv3/payload_crypto.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace cvsw::cvbv3 {

// Turns a plaintext source into the encrypted payload that DecryptDataSource reads: each start reads the
// plaintext once for its digest, builds a new crypto header from fresh random bytes, and rewinds the
// plaintext for the stream.
class EncryptDataSource : public KeyedDataSource {
public:
    static constexpr std::uint16_t LOG_MODULE = 0x9EA3;
    // Fills the buffer with random bytes or throws.
    using RandomSource = std::function<void(std::uint8_t* buffer, std::size_t length)>;

    // Random bytes come from the system's random device unless `random` is given.
    explicit EncryptDataSource(std::shared_ptr<CvbBlock::DataSource> source, RandomSource random = {});

    void beginReadData() override;
    std::uint32_t readChunk(std::uint8_t* buffer, std::uint32_t count) override;
    bool endOfData() const override { return false; }

private:
    // Reads up to one block of plaintext; throws when the source stalls before its end.
    std::uint32_t readPlaintextPiece(payload_crypto::Block& piece);
    // Encrypts the next block into the current one; false when the stream has ended.
    bool encryptNextBlock();

    RandomSource random_;
    std::uint32_t outputPosition_ = 0;
    payload_crypto::Header header_{};
    payload_crypto::Block finalBlock_{};
    bool finalBlockTaken_ = false;
    payload_crypto::BlockCursor current_;
    payload_crypto::Keystream keystream_;
};

} // namespace cvsw::cvbv3
