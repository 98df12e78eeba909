/*
 * Builds the chain that reads one block: a raw block source feeds a decrypting source, from which
 * the metadata header is read. Constructing the reader runs the first read, so the secret and the
 * generator are set before it. Header has to supply METADATA_SERIALISED_LENGTH and a static parse
 * that takes the buffer of that length.
 */
#pragma once

#include "cvsw/cvbv3/auth_response_generator.h"
#include "cvsw/cvbv3/cvb_block.h"
#include "cvsw/cvbv3/decrypt_data_source.h"
#include "cvsw/cvbv3/raw_block_data_source.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <vector>

namespace cvsw::cvbv3 {

// Opens one block's decrypted payload and reads and checks its metadata header; a reader exists only
// with a valid header. Its data source can be started again to stream the payload.
template <typename Header>
class BlockReader {
public:
    BlockReader(std::shared_ptr<CvbBlock> const& block,
                std::shared_ptr<AuthResponseGenerator> const& generator,
                std::array<std::uint8_t, 32> const& secret)
        : block_(block)
    {
        auto decrypt = std::make_shared<DecryptDataSource>(std::make_shared<RawBlockDataSource>(block));
        decrypt->setSecret(secret);
        decrypt->registerAuthGenerator(generator);
        dataSource_ = decrypt;
        readHeader();
    }

    std::shared_ptr<CvbBlock> const& block() const { return block_; }
    std::shared_ptr<CvbBlock::DataSource> const& dataSource() const { return dataSource_; }
    std::optional<Header> const& metadataHeader() const { return metadataHeader_; }

private:
    void readHeader()
    {
        if (!block_)
            throw std::runtime_error("Invalid block provided to the block reader.");
        // The read below moves the source past the header, so a caller that streams the payload
        // from its start has to begin the read again.
        dataSource_->beginReadData();
        std::vector<std::uint8_t> buffer(Header::METADATA_SERIALISED_LENGTH);
        auto const length = static_cast<std::uint32_t>(buffer.size());
        // Fewer bytes than the header needs throw out of the constructor, so parse gets a
        // completely filled buffer.
        if (CvbBlock::read_n_bytes_from_data_source(dataSource_, buffer.data(), length,
                                                    CvbBlock::MAX_ZERO_READS) < length)
            throw std::runtime_error("Bytes read does not match the expected metadata header length.");
        metadataHeader_ = Header::parse(buffer);
    }

    std::shared_ptr<CvbBlock> block_;
    std::shared_ptr<CvbBlock::DataSource> dataSource_;
    std::optional<Header> metadataHeader_;
};

} // namespace cvsw::cvbv3
