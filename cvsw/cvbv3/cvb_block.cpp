/*
 * Moves a block's bytes two ways: stored payload is read through the owning file, while saving
 * pulls from the block's data source. A save runs beginSaveData, outputChunk until it returns 0,
 * then endSaveData, sharing a running CRC and count that end up in the header.
 */
#include "cvsw/cvbv3/cvb_block.h"

#include "cvsw/cvbv3/container_crc.h"
#include "cvsw/cvbv3/cvb_file.h"

#include <limits>

namespace cvsw::cvbv3 {

CvbBlock::CvbBlock(CvbFile& file)
    : file_(file)
{}

std::uint32_t CvbBlock::readData(std::uint64_t offset, std::uint8_t* buffer, std::uint32_t count)
{
    // Payloads are below 2 GiB, so a larger offset lies past every payload's end.
    if (offset > std::numeric_limits<std::uint32_t>::max())
        return 0;
    return file_.readRawBlockData(file_.lookupBlockIndex(this), static_cast<std::uint32_t>(offset), buffer,
                                  count);
}

std::uint32_t CvbBlock::read_n_bytes_from_data_source(std::shared_ptr<DataSource> const& source,
                                                      std::uint8_t* buffer, std::uint32_t count,
                                                      std::uint32_t maxZeroReads)
{
    // An empty read does not reset after a successful one, so with a limit of 5 the fifth ends the
    // loop even if data came between.
    std::uint32_t got = 0;
    std::uint32_t emptyReads = 0;
    while (got < count) {
        auto const delivered = source->readChunk(buffer + got, count - got);
        got += delivered;
        if (delivered == 0 && (source->endOfData() || ++emptyReads >= maxZeroReads))
            break;
    }
    return got;
}

void CvbBlock::beginSaveData()
{
    runningCrc_ = 0;
    runningCount_ = 0;
    if (dataSource_)
        dataSource_->beginReadData();
}

std::uint32_t CvbBlock::chunkSizeHint() const
{
    return dataSource_ ? dataSource_->chunkSizeHint() : 0;
}

std::uint32_t CvbBlock::outputChunk(std::uint8_t* buffer, std::uint32_t count)
{
    // A block without a source saves as an empty payload, with size 0 and CRC 0.
    if (!dataSource_)
        return 0;
    auto const delivered = dataSource_->readChunk(buffer, count);
    runningCrc_ = container_crc_update(runningCrc_, buffer, delivered);
    runningCount_ += delivered;
    return delivered;
}

void CvbBlock::endSaveData()
{
    if (dataSource_)
        dataSource_->endReadData();
    header_.setDataCrc(runningCrc_);
    header_.setDataSize(runningCount_);
    // Must come last, since the header's own CRC covers the two fields just set.
    header_.setHeaderCrc(header_.calculateHeaderCrc());
}

} // namespace cvsw::cvbv3
