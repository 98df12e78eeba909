#pragma once

#include "cvsw/cvbv3/cvb_block.h"

#include <cstdint>
#include <memory>

namespace cvsw::cvbv3 {

// A block's payload exactly as stored.
class RawBlockDataSource : public CvbBlock::DataSource {
public:
    // Keeps the block alive.
    explicit RawBlockDataSource(std::shared_ptr<CvbBlock> block);
    // For the source a loaded block holds itself: it only observes the block, so that the block and its
    // source do not keep each other alive after their file is gone.
    static std::shared_ptr<RawBlockDataSource> observing(std::weak_ptr<CvbBlock> block);

    void beginReadData() override { position_ = 0; }
    void endReadData() override {}
    std::uint32_t readChunk(std::uint8_t* buffer, std::uint32_t count) override;
    std::uint32_t chunkSizeHint() const override { return 0; }
    bool endOfData() const override;

private:
    // Only `observing` can name it, so only it makes an observing source.
    struct Observing {
        explicit Observing() = default;
    };

public:
    RawBlockDataSource(Observing, std::weak_ptr<CvbBlock> block);

private:
    std::shared_ptr<CvbBlock> keptBlock_;
    std::weak_ptr<CvbBlock> block_;
    std::uint32_t position_ = 0;
};

} // namespace cvsw::cvbv3
