#pragma once

#include "cvsw/cvbv3/cvb_block.h"
#include "cvsw/cvbv3/file_source.h"
#include "cvsw/cvbv3/headers.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace cvsw::cvbv3 {

// A CVB v3 container: loaded and verified from a storage, its blocks found by index or id, their stored
// payloads read on demand (only the headers stay in memory); also written from blocks with data sources.
// Format errors throw standard exceptions with fixed messages.
class CvbFile {
public:
    CvbFile() = default;
    CvbFile(CvbFile const&) = delete;
    CvbFile& operator=(CvbFile const&) = delete;

    // Replaces the whole content by the container in `storage`, which the file keeps for later reads.
    void loadFromFileSource(std::unique_ptr<FileSource>&& storage);
    bool loadFromFile(std::string const& path);

    MainHeader& mainHeader() { return mainHeader_; }
    MainHeader const& mainHeader() const { return mainHeader_; }

    std::uint32_t blockCount() const { return static_cast<std::uint32_t>(blocks_.size()); }
    std::shared_ptr<CvbBlock> blockByIndex(std::size_t index) const;
    std::shared_ptr<CvbBlock> blockById(BlockHeader::BlockId const& id, std::size_t startIndex) const;
    std::size_t lookupBlockIndex(CvbBlock const* block) const;

    std::uint32_t readRawBlockData(std::size_t blockIndex, std::uint32_t offset, std::uint8_t* buffer,
                                   std::uint32_t count);
    // 256 plus, per block, 88 and its payload length.
    std::uint64_t totalDataSize() const;

    // Writes every block through its data source; false when the file cannot be written. The new file
    // replaces the old one only once it is complete, so this file may be saved onto its own storage.
    bool saveToFile(std::string const& path);
    std::shared_ptr<CvbBlock> addBlock();
    std::shared_ptr<CvbBlock> addBlock(std::shared_ptr<CvbBlock> block);

private:
    struct BlockEntry {
        std::shared_ptr<CvbBlock> block;
        std::uint32_t dataOffset;
        std::uint32_t dataLength;
    };

    static constexpr std::uint32_t PAYLOAD_CHECK_CHUNK = 32768;

    // What the block scan found: every block it read a header of, whether made or not.
    struct BlockScan {
        std::int64_t blocks;
        std::uint64_t totalSize;
        // The first block check that failed, told once the counts agree.
        char const* blockFailure;
    };
    struct PayloadCheck {
        std::uint32_t bytesRead;
        char const* failure;
    };

    BlockScan scanBlocks(std::int64_t size);
    PayloadCheck checkPayload(BlockHeader const& header);
    bool isListed(CvbBlock const& block) const;

    MainHeader mainHeader_;
    std::vector<BlockEntry> blocks_;
    std::unique_ptr<FileSource> storage_;
};

} // namespace cvsw::cvbv3
