/*
 * Reads a block's stored payload in sequence through a weak reference, whether or not this source
 * also owns the block. Each read locks the block for the length of the call and moves the position
 * by what was delivered.
 */
#include "cvsw/cvbv3/raw_block_data_source.h"

namespace cvsw::cvbv3 {

// Holding both pointers lets reads use block_ alone, whichever constructor ran.
RawBlockDataSource::RawBlockDataSource(std::shared_ptr<CvbBlock> block)
    : keptBlock_(block)
    , block_(block)
{}

RawBlockDataSource::RawBlockDataSource(Observing, std::weak_ptr<CvbBlock> block)
    : block_(std::move(block))
{}

std::shared_ptr<RawBlockDataSource> RawBlockDataSource::observing(std::weak_ptr<CvbBlock> block)
{
    // One allocation with its count: a loaded file holds one such source per block.
    return std::make_shared<RawBlockDataSource>(Observing{}, std::move(block));
}

std::uint32_t RawBlockDataSource::readChunk(std::uint8_t* buffer, std::uint32_t count)
{
    auto const block = block_.lock();
    if (!block)
        return 0;
    auto const delivered = block->readData(position_, buffer, count);
    position_ += delivered;
    return delivered;
}

bool RawBlockDataSource::endOfData() const
{
    // A block that is gone counts as ended, matching the zero bytes readChunk then delivers.
    auto const block = block_.lock();
    return !block || position_ >= block->header().dataSize();
}

} // namespace cvsw::cvbv3
