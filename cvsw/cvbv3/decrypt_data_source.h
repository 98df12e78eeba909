#pragma once

#include "cvsw/cvbv3/cvb_block.h"
#include "cvsw/cvbv3/payload_crypto.h"
#include "cvsw/security/sha256.h"

#include <cstdint>
#include <memory>

namespace cvsw::cvbv3 {

// Turns an encrypted payload (crypto header, then 32-byte cipher blocks) into its plaintext. The whole
// blocks a read asks for are read and decrypted in the caller's buffer, many at a time; only a block that
// a read ends inside is held here. The payload's integrity is checked with what its crypto header
// carries: the response digest when the stream starts, the plaintext digest once the final block is
// decrypted.
class DecryptDataSource : public KeyedDataSource {
public:
    static constexpr std::uint16_t LOG_MODULE = 0x77E7;

    explicit DecryptDataSource(std::shared_ptr<CvbBlock::DataSource> source);

    void beginReadData() override;
    std::uint32_t readChunk(std::uint8_t* buffer, std::uint32_t count) override;
    bool endOfData() const override;

private:
    // The most blocks read from the source beneath at once; they are decrypted while still in the cache.
    static constexpr std::uint32_t BLOCKS_PER_READ = 512;

    // Reads up to `blocks` cipher blocks into `output` and decrypts them there; returns how many
    // plaintext bytes they hold (fewer after the final block, none once the payload has ended).
    std::uint32_t decryptBlocks(std::uint8_t* output, std::uint32_t blocks);
    void finishStream();

    payload_crypto::Header header_{};
    payload_crypto::BlockCursor current_;
    payload_crypto::Keystream keystream_;
    security::Sha256 plaintextDigest_;
    bool finished_ = false;
};

} // namespace cvsw::cvbv3
