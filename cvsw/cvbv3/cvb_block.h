#pragma once

#include "cvsw/cvbv3/headers.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace cvsw::cvbv3 {

class CvbFile;

// One block of a container. It reads its stored payload through its file, so the file must outlive
// every read; blocks are always held by std::shared_ptr.
class CvbBlock {
public:
    // A restartable forward stream of block bytes; sources stack on one another.
    class DataSource {
    public:
        virtual ~DataSource() = default;
        // (Re)starts the stream at its first byte.
        virtual void beginReadData() = 0;
        virtual void endReadData() = 0;
        // Up to `count` bytes; 0 means nothing was available, endOfData tells whether that is the end.
        virtual std::uint32_t readChunk(std::uint8_t* buffer, std::uint32_t count) = 0;
        virtual std::uint32_t chunkSizeHint() const = 0;
        virtual bool endOfData() const = 0;
    };

    // How many empty reads every caller tolerates before it gives up on a source.
    static constexpr std::uint32_t MAX_ZERO_READS = 5;

    explicit CvbBlock(CvbFile& file);
    virtual ~CvbBlock() = default;

    BlockHeader& header() { return header_; }
    BlockHeader const& header() const { return header_; }
    CvbFile& file() const { return file_; }
    std::shared_ptr<DataSource> const& dataSource() const { return dataSource_; }
    void setDataSource(std::shared_ptr<DataSource> source) { dataSource_ = std::move(source); }

    // Stored payload bytes from `offset`, clipped at the payload's end.
    virtual std::uint32_t readData(std::uint64_t offset, std::uint8_t* buffer, std::uint32_t count);

    // Fills the buffer until it holds `count` bytes, the source ends, or it has returned nothing
    // `maxZeroReads` times in this call; returns the bytes delivered.
    static std::uint32_t read_n_bytes_from_data_source(std::shared_ptr<DataSource> const& source,
                                                       std::uint8_t* buffer, std::uint32_t count,
                                                       std::uint32_t maxZeroReads);

    // The save pass of the writer: the payload is pulled from the data source while its CRC and length
    // are counted, and endSaveData puts them into the header.
    void beginSaveData();
    std::uint32_t chunkSizeHint() const;
    std::uint32_t outputChunk(std::uint8_t* buffer, std::uint32_t count);
    void endSaveData();

private:
    friend class CvbFile;
    static constexpr std::size_t NOT_LISTED = static_cast<std::size_t>(-1);

    BlockHeader header_;
    CvbFile& file_;
    std::shared_ptr<DataSource> dataSource_;
    std::uint32_t runningCrc_ = 0;
    std::uint32_t runningCount_ = 0;
    // Its place in its file's block list, kept by the file, so that a read finds its payload at once.
    std::size_t index_ = NOT_LISTED;
};

} // namespace cvsw::cvbv3
