#pragma once

#include "cvsw/cvbv3/cvb_block.h"

#include <cstddef>
#include <memory>

namespace cvsw::cvbv3 {

// Drops the first `headerLength` bytes of the source beneath each time it starts.
class SkipHeaderDataSource : public CvbBlock::DataSource {
public:
    SkipHeaderDataSource(std::size_t const& headerLength, std::shared_ptr<CvbBlock::DataSource> source);

    void beginReadData() override;
    void endReadData() override;
    std::uint32_t readChunk(std::uint8_t* buffer, std::uint32_t count) override;
    std::uint32_t chunkSizeHint() const override;
    bool endOfData() const override;

private:
    std::size_t headerLength_;
    std::shared_ptr<CvbBlock::DataSource> source_;
};

} // namespace cvsw::cvbv3
