/*
 * Starts the source beneath and reads its header into a scratch buffer that is thrown away, after
 * which the other calls pass straight through. Reading must therefore begin with beginReadData, or
 * the header bytes would be delivered as data. Without a source it acts as an empty one.
 */
#include "cvsw/cvbv3/skip_header_data_source.h"

#include <stdexcept>
#include <vector>

namespace cvsw::cvbv3 {

SkipHeaderDataSource::SkipHeaderDataSource(std::size_t const& headerLength,
                                           std::shared_ptr<CvbBlock::DataSource> source)
    : headerLength_(headerLength)
    , source_(std::move(source))
{}

void SkipHeaderDataSource::beginReadData()
{
    if (!source_)
        return;
    source_->beginReadData();
    std::vector<std::uint8_t> scratch(headerLength_);
    auto const length = static_cast<std::uint32_t>(headerLength_);
    // A source that ends inside the header throws here, so a truncated header is not taken for an
    // empty payload.
    if (CvbBlock::read_n_bytes_from_data_source(source_, scratch.data(), length, CvbBlock::MAX_ZERO_READS) !=
        headerLength_)
        throw std::runtime_error("Insufficient data to skip metadata header.");
}

void SkipHeaderDataSource::endReadData()
{
    if (source_)
        source_->endReadData();
}

std::uint32_t SkipHeaderDataSource::readChunk(std::uint8_t* buffer, std::uint32_t count)
{
    return source_ ? source_->readChunk(buffer, count) : 0;
}

std::uint32_t SkipHeaderDataSource::chunkSizeHint() const
{
    return source_ ? source_->chunkSizeHint() : 0;
}

bool SkipHeaderDataSource::endOfData() const
{
    return !source_ || source_->endOfData();
}

} // namespace cvsw::cvbv3
