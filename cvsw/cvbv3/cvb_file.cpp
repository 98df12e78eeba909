/*
 * Loads, checks and writes containers made of a 256-byte main header and blocks of an 88-byte
 * header plus payload. Loading validates the main header, then scans the blocks in one forward
 * pass and notes where each payload lies, so that later reads can seek to it in the kept storage.
 * Saving pulls payloads from the blocks' data sources and fills in the headers afterwards, because
 * sizes and CRCs are known only then. Each block remembers its place in the list, which makes
 * finding it a direct lookup.
 */
#include "cvsw/cvbv3/cvb_file.h"

#include "cvsw/cvbv3/container_crc.h"
#include "cvsw/cvbv3/header_validators.h"
#include "cvsw/cvbv3/raw_block_data_source.h"

#include <QSaveFile>

#include <algorithm>
#include <array>
#include <limits>
#include <stdexcept>

namespace cvsw::cvbv3 {

namespace {

// Both limits are inclusive: 2147483647 for the file size and 4294967295 for an offset.
constexpr std::int64_t LARGEST_FILE = std::numeric_limits<std::int32_t>::max();
constexpr std::int64_t LARGEST_OFFSET = std::numeric_limits<std::uint32_t>::max();
constexpr std::uint32_t SAVE_CHUNK = 4096;

void require(bool condition, char const* message)
{
    if (!condition)
        throw std::runtime_error(message);
}

} // namespace

// The old storage and blocks are dropped before the new container is checked. When a check throws,
// this object therefore holds the new storage and the blocks that had passed so far, not its
// former content; only a null storage leaves it untouched.
void CvbFile::loadFromFileSource(std::unique_ptr<FileSource>&& storage)
{
    if (!storage)
        throw std::logic_error("null storage supplied for CVBv3 loading");
    storage_ = std::move(storage);
    blocks_.clear();

    auto const size = storage_->size();
    require(size >= static_cast<std::int64_t>(MainHeader::SIZE), "File not large enough to hold main header");

    MainHeader::Bytes raw{};
    storage_->seek(0);
    require(storage_->read(reinterpret_cast<char*>(raw.data()), static_cast<int>(raw.size())) ==
                static_cast<int>(raw.size()),
            "Failed to read enough data for the main header");
    mainHeader_ = MainHeader(raw);

    MainHeaderValidator const mainValidator(*this, mainHeader_);
    require(mainValidator.magicNumberIsValid(), "Main Header Magic Number Invalid");
    require(mainValidator.versionNumberIsValid(), "Invalid Main Header CVB Version number.");
    require(mainValidator.reservedBytesValid(), "Non-zero data in Main Header reserved space.");
    require(mainValidator.headerCRCIsValid(), "Main Header CRC Invalid");
    if (mainHeader_.dataSize() > LARGEST_FILE)
        throw std::out_of_range("CVB file too large for this implementation to handle");
    require(mainHeader_.dataSize() == size, "File length != Main Header data length.");
    // The scan reads on from the current position without seeking, so it has to start exactly
    // behind the main header.
    require(storage_->tell() == static_cast<std::int64_t>(MainHeader::SIZE),
            "Failed to read in main header.");

    auto const scan = scanBlocks(size);
    require(mainHeader_.numberOfBlocks() == scan.blocks, "Block count mis-match");
    require(mainHeader_.dataSize() == scan.totalSize, "Data size mis-match");
    if (scan.blockFailure)
        throw std::runtime_error(scan.blockFailure);
}

// Every block is checked as it is read, and only one that passes is made. The counts are compared before
// a block's own failure is told, so the scan goes on counting, without making blocks, past a block that
// failed.
CvbFile::BlockScan CvbFile::scanBlocks(std::int64_t size)
{
    auto const headerSize = static_cast<std::int64_t>(BlockHeader::SIZE);
    // The total starts with the main header and grows by header and payload: payloads of 100 and
    // 12 bytes give 256 + 188 + 100 = 544.
    BlockScan scan{0, MainHeader::SIZE, nullptr};
    // Every block takes at least its header, so the count bounds the scan before anything is made.
    std::int64_t const announced = mainHeader_.numberOfBlocks();
    // In a file of 1000 bytes, (1000 - 256) / 88 allows at most 8 blocks.
    require(announced <= (size - static_cast<std::int64_t>(MainHeader::SIZE)) / headerSize,
            "Block count mis-match");
    // With no room for even one header, the check above has already limited the announced count to
    // 0.
    if (size < static_cast<std::int64_t>(MainHeader::SIZE) + headerSize)
        return scan;
    std::int64_t end = 0;
    do {
        // Also rejects a file that announces no blocks but has room for one.
        require(scan.blocks < announced, "Block count mis-match");
        BlockHeader::Bytes raw{};
        require(storage_->read(reinterpret_cast<char*>(raw.data()), static_cast<int>(raw.size())) ==
                    static_cast<int>(raw.size()),
                "Failed to read enough data for a block header");
        BlockHeader header(raw);
        BlockHeaderValidator const validator(header);
        require(validator.magicNumberIsValid(), "Block Header Magic Invalid");

        auto const start = storage_->tell();
        auto const length = header.dataSize();
        // Added in 64 bits, because a 32-bit length on top of the start could wrap and slip under
        // the limits below. The wider limit is tested first; the narrower one would otherwise
        // catch its cases and give the wrong message.
        auto const payloadEnd = start + std::int64_t{length};
        if (payloadEnd > LARGEST_OFFSET)
            throw std::out_of_range("Reported block length exceeds CVB 32-bit limit");
        if (payloadEnd > LARGEST_FILE)
            throw std::out_of_range("CVB file block contents too large for this implementation to handle");
        ++scan.blocks;
        scan.totalSize += BlockHeader::SIZE + std::uint64_t{length};
        // A payload running past the end is the last block; the file's size cannot add up.
        if (payloadEnd > size)
            break;

        // Counts the payload bytes the check has consumed, so that the skip below covers just the
        // rest. It stays 0 when the payload was not looked at, and the whole payload is then
        // skipped to reach the next header.
        std::uint32_t checked = 0;
        if (scan.blockFailure == nullptr) {
            if (!validator.headerCrcIsValid()) {
                scan.blockFailure = "Block header CRC invalid.";
            } else {
                auto const payload = checkPayload(header);
                checked = payload.bytesRead;
                scan.blockFailure = payload.failure;
            }
        }
        storage_->skip(length - checked);
        end = storage_->tell();

        if (scan.blockFailure == nullptr) {
            auto block = std::make_shared<CvbBlock>(*this);
            block->header() = header;
            // The block owns this source, so an owning pointer from the source back to the block
            // would keep both alive for ever.
            block->setDataSource(RawBlockDataSource::observing(block));
            // Set before the push, when the list's size is still the place this block is about to
            // take.
            block->index_ = blocks_.size();
            blocks_.push_back({std::move(block), static_cast<std::uint32_t>(start),
                               static_cast<std::uint32_t>(end - start)});
        }
    } while (end + headerSize <= size);
    // One to 87 bytes left behind the last block end the loop quietly, but they are missing from
    // the total, so the caller's size comparison fails.
    return scan;
}

// Reads the block's payload, which follows in the storage, and checks its length and CRC.
CvbFile::PayloadCheck CvbFile::checkPayload(BlockHeader const& header)
{
    // A fixed buffer keeps memory use independent of the payload size: 70000 bytes are read as
    // 32768, 32768 and 4464. An empty payload reads nothing and passes only with a stored CRC of
    // 0.
    std::array<std::uint8_t, PAYLOAD_CHECK_CHUNK> buffer;
    std::uint32_t crc = 0;
    std::uint32_t read = 0;
    while (read < header.dataSize()) {
        auto const wanted = std::min<std::uint32_t>(PAYLOAD_CHECK_CHUNK, header.dataSize() - read);
        auto const got = storage_->read(reinterpret_cast<char*>(buffer.data()), static_cast<int>(wanted));
        if (got <= 0)
            break;
        crc = container_crc_update(crc, buffer.data(), static_cast<std::size_t>(got));
        read += static_cast<std::uint32_t>(got);
    }
    // Length goes before CRC, since the CRC of a truncated payload would only report the wrong
    // cause.
    if (read != header.dataSize())
        return {read, "Block data size invalid."};
    if (crc != header.dataCrc())
        return {read, "Block data CRC invalid."};
    return {read, nullptr};
}

// Failures arrive as exceptions; the result is never false.
bool CvbFile::loadFromFile(std::string const& path)
{
    loadFromFileSource(std::make_unique<StdIfstreamSource>(path.c_str()));
    return true;
}

std::shared_ptr<CvbBlock> CvbFile::blockByIndex(std::size_t index) const
{
    return blocks_.at(index).block;
}

// Returns the first match at or after startIndex, so passing the last hit's index plus one finds
// the next block with the same id. No match, or a start past the end, gives an empty pointer.
std::shared_ptr<CvbBlock> CvbFile::blockById(BlockHeader::BlockId const& id, std::size_t startIndex) const
{
    for (auto i = startIndex; i < blocks_.size(); ++i)
        if (blocks_[i].block->header().blockId() == id)
            return blocks_[i].block;
    return {};
}

std::size_t CvbFile::lookupBlockIndex(CvbBlock const* block) const
{
    require(isListed(*block), "Block not in file.");
    return block->index_;
}

// The bounds test must precede the list access: a block that was never listed carries the largest
// index and stops there. The pointer comparison catches an index left over from before a reload
// cleared the list.
bool CvbFile::isListed(CvbBlock const& block) const
{
    return &block.file() == this && block.index_ < blocks_.size() &&
           blocks_[block.index_].block.get() == &block;
}

std::uint32_t CvbFile::readRawBlockData(std::size_t blockIndex, std::uint32_t offset, std::uint8_t* buffer,
                                        std::uint32_t count)
{
    require(storage_ != nullptr, "Cannot read raw blocks because there is no file storage");
    if (blockIndex >= blocks_.size())
        throw std::out_of_range("Block index out of range.");
    auto const& entry = blocks_[blockIndex];
    // Sums are in 64 bits so that a large offset cannot wrap back into the payload. With a payload
    // of 100 bytes at 344, offset 90 and count 50, the end is 444, the position 434, and 10 bytes
    // are read.
    std::uint64_t const end = std::uint64_t{entry.dataOffset} + entry.dataLength;
    std::uint64_t const position = std::uint64_t{entry.dataOffset} + offset;
    if (position >= end)
        return 0;
    auto const n = static_cast<std::uint32_t>(std::min<std::uint64_t>(count, end - position));
    // Seeking on each call lets reads of different blocks interleave, as they share the storage's
    // one position.
    storage_->seek(static_cast<std::int64_t>(position));
    return static_cast<std::uint32_t>(storage_->read(reinterpret_cast<char*>(buffer), static_cast<int>(n)));
}

// Uses the stored lengths, so a block put in by addBlock counts as a bare header, even after a
// save.
std::uint64_t CvbFile::totalDataSize() const
{
    std::uint64_t total = MainHeader::SIZE;
    for (auto const& entry : blocks_)
        total += BlockHeader::SIZE + std::uint64_t{entry.dataLength};
    return total;
}

bool CvbFile::saveToFile(std::string const& path)
{
    // Output goes to a temporary file that replaces the target only on commit, so a false result
    // or an exception leaves the old file as it was.
    QSaveFile output(QString::fromStdString(path));
    if (!output.open(QIODevice::WriteOnly))
        return false;
    auto const write = [&output](void const* data, std::size_t length) {
        return output.write(static_cast<char const*>(data), static_cast<qint64>(length)) ==
               static_cast<qint64>(length);
    };

    // Zeroed placeholder that reserves the header's place; the real header overwrites it at the
    // end.
    bool written = write(MainHeader::Bytes{}.data(), MainHeader::SIZE);
    std::uint64_t total = MainHeader::SIZE;
    std::uint8_t buffer[SAVE_CHUNK];
    for (auto const& entry : blocks_) {
        auto& block = *entry.block;
        auto const headerPosition = output.pos();
        if (headerPosition > LARGEST_OFFSET)
            throw std::range_error("File exceeds 32 bit length limit.");
        written = write(BlockHeader::Bytes{}.data(), BlockHeader::SIZE) && written;
        auto const start = output.pos();

        block.beginSaveData();
        auto chunk = block.chunkSizeHint();
        if (chunk == 0 || chunk > SAVE_CHUNK)
            chunk = SAVE_CHUNK;
        while (auto const delivered = block.outputChunk(buffer, chunk)) {
            // The write stands before the flag, so one failure stays remembered while later writes
            // are still tried.
            written = write(buffer, delivered) && written;
            total += delivered;
        }
        block.endSaveData();
        auto const end = output.pos();
        if (end - start != block.header().dataSize())
            throw std::runtime_error("Block data written length does not match block header.");

        // The header is complete only after endSaveData, so it is written over its placeholder;
        // the second seek returns behind the payload, where the next block begins.
        written = output.seek(headerPosition) && write(block.header().rawData().data(), BlockHeader::SIZE) &&
                  output.seek(end) && written;
        total += BlockHeader::SIZE;
    }

    mainHeader_.setDataSize(static_cast<std::uint32_t>(total));
    mainHeader_.setNumberOfBlocks(blockCount());
    // The CRC has to be computed after the size and block count are set.
    mainHeader_.setHeaderCrc(mainHeader_.calculateCrc());
    written = output.seek(0) && write(mainHeader_.rawData().data(), MainHeader::SIZE) && written;
    return written && output.commit();
}

std::shared_ptr<CvbBlock> CvbFile::addBlock()
{
    return addBlock(std::make_shared<CvbBlock>(*this));
}

std::shared_ptr<CvbBlock> CvbFile::addBlock(std::shared_ptr<CvbBlock> block)
{
    // A block reads through the file it was made with, so listing it elsewhere would make its
    // lookups fail.
    if (&block->file() != this)
        throw std::logic_error("Attempt to add a block that belongs to another CvbFile.");
    // A block listed twice is found at its first place.
    if (!isListed(*block))
        block->index_ = blocks_.size();
    // Offset and length 0 mean no stored payload: raw reads of this entry return 0 bytes, and a
    // save takes its bytes from the data source.
    blocks_.push_back({block, 0, 0});
    return block;
}

} // namespace cvsw::cvbv3
