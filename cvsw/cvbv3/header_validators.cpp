/*
 * Checks stored header fields against constants, a recalculated CRC, or the container and payload
 * they describe. The main header is compared with the totals of its file. For a block, the data
 * size and data CRC checks each read the payload through the block in chunks, so they cost far
 * more than the header checks.
 */
#include "cvsw/cvbv3/header_validators.h"

#include "cvsw/cvbv3/container_crc.h"
#include "cvsw/cvbv3/cvb_file.h"

#include <algorithm>
#include <array>
#include <limits>

namespace cvsw::cvbv3 {

namespace {

constexpr std::uint32_t VERIFICATION_CHUNK = 32768;

// What a validator without a block refers to.
BlockHeader const EMPTY_HEADER;

// Walks the block's stored payload in verification chunks, handing each piece to `consume`, until a read
// returns nothing or `limit` bytes have been read; returns the bytes read.
template <typename Consume> std::uint64_t walk_payload(CvbBlock& block, std::uint64_t limit, Consume consume)
{
    std::array<std::uint8_t, VERIFICATION_CHUNK> buffer;
    std::uint64_t offset = 0;
    while (offset < limit) {
        // Each read asks for a full chunk, even when less than that is left to the limit; `limit`
        // only decides whether another read starts. With a limit of 40000 and full reads, two
        // reads happen.
        auto const delivered = block.readData(offset, buffer.data(), VERIFICATION_CHUNK);
        if (delivered == 0)
            break;
        consume(buffer.data(), delivered);
        offset += delivered;
    }
    return offset;
}

} // namespace

MainHeaderValidator::MainHeaderValidator(CvbFile const& file, MainHeader const& header)
    : file_(file)
    , header_(header)
{
}

bool MainHeaderValidator::magicNumberIsValid() const
{
    return header_.magicNumber() == MAIN_HEADER_MAGIC;
}

bool MainHeaderValidator::versionNumberIsValid() const
{
    return header_.versionNumber() == MainHeader::VERSION;
}

bool MainHeaderValidator::reservedBytesValid() const
{
    auto const reserved = header_.reservedBytes();
    return std::all_of(reserved.begin(), reserved.end(), [](std::uint8_t b) { return b == 0; });
}

bool MainHeaderValidator::headerCRCIsValid() const
{
    return header_.calculateCrc() == header_.headerCrc();
}

bool MainHeaderValidator::numberOfBlocksIsValid() const
{
    return header_.numberOfBlocks() == file_.blockCount();
}

bool MainHeaderValidator::dataSizeIsValid() const
{
    return header_.dataSize() == file_.totalDataSize();
}

// Without a block the checks see EMPTY_HEADER, which got the block magic from its constructor, so
// the magic check passes while the payload checks fail.
BlockHeaderValidator::BlockHeaderValidator(std::shared_ptr<CvbBlock> const& block)
    : block_(block)
    , header_(block ? block->header() : EMPTY_HEADER)
{
}

// Keeps a reference, so the header must outlive the validator; with no block, the data size, data
// CRC and id checks return false.
BlockHeaderValidator::BlockHeaderValidator(BlockHeader& header)
    : header_(header)
{
}

bool BlockHeaderValidator::magicNumberIsValid() const
{
    return header_.magicNumber() == BLOCK_HEADER_MAGIC;
}

bool BlockHeaderValidator::headerCrcIsValid() const
{
    return header_.calculateHeaderCrc() == header_.headerCrc();
}

bool BlockHeaderValidator::dataSizeIsValid() const
{
    if (!block_)
        return false;
    // The payload is read until it runs dry, so one that is longer than the header says fails just
    // as a shorter one does.
    auto const unlimited = std::numeric_limits<std::uint64_t>::max();
    return walk_payload(*block_, unlimited, [](std::uint8_t const*, std::uint32_t) {}) == header_.dataSize();
}

bool BlockHeaderValidator::dataCrcIsValid() const
{
    if (!block_)
        return false;
    std::uint32_t crc = 0;
    walk_payload(*block_, header_.dataSize(), [&crc](std::uint8_t const* data, std::uint32_t length) {
        crc = container_crc_update(crc, data, length);
    });
    return crc == header_.dataCrc();
}

bool BlockHeaderValidator::blockIdIsValid() const
{
    // Asks whether the block has a data source; the id bytes are not compared.
    return block_ && block_->dataSource();
}

bool BlockHeaderValidator::isValid() const
{
    return magicNumberIsValid() && headerCrcIsValid() && dataSizeIsValid() && dataCrcIsValid() &&
           blockIdIsValid() && buildDescriptionIsValid();
}

} // namespace cvsw::cvbv3
