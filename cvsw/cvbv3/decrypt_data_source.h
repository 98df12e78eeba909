#pragma once

#include "cvsw/cvbv3/cvb_block.h"
#include "cvsw/cvbv3/payload_crypto.h"
#include "cvsw/security/sha256.h"

#include <cstdint>
#include <memory>

namespace cvsw::cvbv3 {

// Turns an encrypted payload (crypto header, then 32-byte cipher blocks) into its plaintext, one block
// at a time. The payload's integrity is checked with what its crypto header carries: the response
// digest when the stream starts, the plaintext digest once the final block is decrypted.
class DecryptDataSource : public KeyedDataSource {
public:
    static constexpr std::uint16_t LOG_MODULE = 0x77E7;

    explicit DecryptDataSource(std::shared_ptr<CvbBlock::DataSource> source);

    void beginReadData() override;
    std::uint32_t readChunk(std::uint8_t* buffer, std::uint32_t count) override;
    bool endOfData() const override;

private:
    // Decrypts the next block into the current one; false when the payload has ended.
    bool decryptNextBlock();
    void finishStream();

    payload_crypto::Header header_{};
    payload_crypto::BlockCursor current_;
    payload_crypto::Keystream keystream_;
    security::Sha256 plaintextDigest_;
    bool finished_ = false;
};

} // namespace cvsw::cvbv3
