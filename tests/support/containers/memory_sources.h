#pragma once

#include "cvsw/cvbv3/cvb_block.h"
#include "cvsw/cvbv3/file_source.h"

#include <QByteArray>

#include <cstdint>

namespace cvu::test {

// A block data source over bytes in memory; `maxChunk` caps what one readChunk delivers, so that
// readers can be shown to cope with short reads.
class ByteArrayDataSource : public cvsw::cvbv3::CvbBlock::DataSource {
public:
    explicit ByteArrayDataSource(QByteArray bytes, std::uint32_t maxChunk = UINT32_MAX);

    void beginReadData() override { position_ = 0; }
    void endReadData() override {}
    std::uint32_t readChunk(std::uint8_t* buffer, std::uint32_t count) override;
    std::uint32_t chunkSizeHint() const override { return 0; }
    bool endOfData() const override { return position_ >= static_cast<std::size_t>(bytes_.size()); }

private:
    QByteArray bytes_;
    std::uint32_t maxChunk_;
    std::size_t position_ = 0;
};

// A container storage over bytes in memory.
class ByteArrayFileSource : public cvsw::cvbv3::FileSource {
public:
    explicit ByteArrayFileSource(QByteArray bytes);

    std::int64_t size() override { return bytes_.size(); }
    void skip(std::int64_t count) override { position_ += count; }
    void seek(std::int64_t position) override { position_ = position; }
    std::int64_t tell() override { return position_; }
    int read(char* buffer, int count) override;

private:
    QByteArray bytes_;
    std::int64_t position_ = 0;
};

} // namespace cvu::test
