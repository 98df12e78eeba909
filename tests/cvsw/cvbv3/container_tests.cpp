/*
 * Exercises loading, reading and writing of containers, mostly on files built in memory.
 * plain_container() saves blocks through CvbFile itself and hands back the bytes; small helpers
 * then alter single fields, and load() or a storage class reads the result. Expected failures are
 * pinned down by exception type and exact message, because the message shows which check spoke
 * first. The two storage classes sit between the loader and the bytes, one to cut reads short or
 * misreport the position, the other to count header reads.
 */
#include "cvsw/cvbv3/block_registry.h"
#include "cvsw/cvbv3/container_crc.h"
#include "cvsw/cvbv3/cvb_file.h"
#include "cvsw/cvbv3/raw_block_data_source.h"
#include "tests/cvsw/cvbv3/cvbv3_test_helpers.h"
#include "tests/support/containers/container_builder.h"
#include "tests/support/containers/memory_sources.h"
#include "tests/support/heap_peak_watch.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace cvsw::cvbv3;
using cvbv3_test::load;
using cvbv3_test::pattern;
using cvbv3_test::throws;
using cvu::test::Damage;

// A container of unencrypted payloads, as the writer stores whatever its blocks' sources deliver.
QByteArray plain_container(std::vector<QByteArray> const& payloads, std::uint32_t maxChunk = UINT32_MAX)
{
    // The folder and the file in it are removed on return, so the content is handed back in
    // memory.
    QTemporaryDir folder;
    auto const path = folder.filePath("plain.cvb").toStdString();
    CvbFile file;
    for (auto const& payload : payloads)
        file.addBlock()->setDataSource(std::make_shared<cvu::test::ByteArrayDataSource>(payload, maxChunk));
    // The ASSERT macros return without a value and cannot be used in a function that returns
    // bytes. After a failure here the caller gets whatever could be read, possibly an empty array.
    EXPECT_TRUE(file.saveToFile(path));
    QFile written(QString::fromStdString(path));
    EXPECT_TRUE(written.open(QIODevice::ReadOnly));
    return written.readAll();
}

// Stores the value low byte first, so 0x103 becomes the bytes 3, 1, 0, 0. It overwrites four bytes
// in place; offset + 3 must lie inside the array.
void put(QByteArray& bytes, qsizetype offset, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[offset + i] = static_cast<char>(value >> (8 * i));
}

// CRC of one stretch of the bytes, begun from 0. The stretch is not checked against the array's
// size.
std::uint32_t crc_of(QByteArray const& bytes, qsizetype offset, qsizetype length)
{
    return container_crc_update(0, reinterpret_cast<std::uint8_t const*>(bytes.constData()) + offset,
                                static_cast<std::size_t>(length));
}

// Sets a main-header field and makes the header's CRC match again.
QByteArray with_main_field(QByteArray bytes, qsizetype offset, std::uint32_t value)
{
    put(bytes, offset, value);
    // The CRC field at 188 covers the 188 bytes before it, so it has to be written after the
    // field. Without this step a changed header would be refused for its CRC instead of for the
    // field under test.
    put(bytes, 188, crc_of(bytes, 0, 188));
    return bytes;
}

// Changes the payload size a block header announces and leaves that header's CRC as it was. The
// cases using it expect size messages, which shows that sizes are checked before block header
// CRCs.
QByteArray with_block_size(QByteArray bytes, int index, std::uint32_t size)
{
    put(bytes, cvu::test::payload_position(bytes, index).headerOffset + 12, size);
    return bytes;
}

// The smallest file with a first and a last block: 256 bytes of main header, two block headers of
// 88 and payloads of 100 and 50, 582 bytes in all.
QByteArray two_blocks()
{
    return plain_container({pattern(100), pattern(50, 2)});
}

// Several cases carry more than one fault, and the message expected is that of the check which
// must come first. Reordering the loader's checks therefore fails here even if each file is still
// refused.
TEST(CvbFileLoading, RefusesDamagedFilesInTheOrderOfItsChecks)
{
    auto const good = two_blocks();
    auto const block0 = cvu::test::payload_position(good, 0);
    struct Case {
        char const* name;
        QByteArray bytes;
        std::function<bool(std::exception const&)> isExpectedType;
        char const* message;
    };
    // Compares the exact dynamic type. A catch or a dynamic_cast would also accept classes derived
    // from std::runtime_error.
    auto const runtime = [](std::exception const& e) {
        return typeid(e) == typeid(std::runtime_error);
    };
    auto const outOfRange = [](std::exception const& e) {
        return typeid(e) == typeid(std::out_of_range);
    };

    // Bytes changed by hand here leave the main header's CRC stale. The cases below pass them
    // through with_main_field() with the block count 2 they already have, only to renew that CRC.
    auto badMagic = good;
    badMagic[0] = 'X';
    auto reservedByte = good;
    reservedByte[150] = 1;
    auto badBlockMagic = good;
    badBlockMagic[block0.headerOffset + 1] = 'X';
    // Ten bytes too many. Its case also raises the announced data size from 582 to 592, so the
    // file length agrees and the surplus shows only once the blocks are walked.
    auto trailing = good + QByteArray(10, '\0');

    // The sizes sit at the limits. 0x80000000 is 2^31, the first size refused as too large.
    // 0x7FFFFF00 is 256 less than 2^31, so a payload starting behind the 256-byte main header ends
    // past 2^31 yet below 2^32. The 44 extra bytes in the file without blocks make 300, too few
    // for a block header of 88.
    Case const cases[] = {
        {"255 bytes", good.left(255), runtime, "File not large enough to hold main header"},
        {"main magic", with_main_field(badMagic, 4, 2), runtime, "Main Header Magic Number Invalid"},
        {"version 4", cvu::test::damaged(good, Damage::CONTAINER_VERSION), runtime,
         "Invalid Main Header CVB Version number."},
        {"version bytes 3 1 0 0", with_main_field(good, 76, 0x103), runtime,
         "Invalid Main Header CVB Version number."},
        {"reserved byte", with_main_field(reservedByte, 4, 2), runtime,
         "Non-zero data in Main Header reserved space."},
        {"main header CRC", cvu::test::damaged(good, Damage::MAIN_HEADER_CRC), runtime,
         "Main Header CRC Invalid"},
        {"data size of 2 GiB", with_main_field(good, 8, 0x80000000u), outOfRange,
         "CVB file too large for this implementation to handle"},
        {"truncated", cvu::test::damaged(good, Damage::TRUNCATED), runtime,
         "File length != Main Header data length."},
        {"block magic", badBlockMagic, runtime, "Block Header Magic Invalid"},
        {"payload end past 2^32", with_block_size(good, 0, 0xFFFFFFFFu), outOfRange,
         "Reported block length exceeds CVB 32-bit limit"},
        {"payload end past 2^31", with_block_size(good, 0, 0x7FFFFF00u), outOfRange,
         "CVB file block contents too large for this implementation to handle"},
        {"block count too high", with_main_field(good, 4, 3), runtime, "Block count mis-match"},
        {"count checked before block CRC",
         with_main_field(cvu::test::damaged(good, Damage::BLOCK_HEADER_CRC), 4, 3), runtime,
         "Block count mis-match"},
        {"payload running past the end", with_block_size(good, 1, 1000), runtime, "Data size mis-match"},
        {"bytes after the last payload",
         with_main_field(trailing, 8, static_cast<std::uint32_t>(trailing.size())), runtime,
         "Data size mis-match"},
        {"300 bytes without blocks", with_main_field(plain_container({}) + QByteArray(44, '\0'), 8, 300),
         runtime, "Data size mis-match"},
        {"block header CRC", cvu::test::damaged(good, Damage::BLOCK_HEADER_CRC, 1), runtime,
         "Block header CRC invalid."},
        {"payload CRC", cvu::test::damaged(good, Damage::BLOCK_DATA_CRC, 1), runtime,
         "Block data CRC invalid."},
    };
    for (auto const& c : cases) {
        // A file that loads is recorded as a failure and the loop goes on, so one run reports on
        // the remaining cases too.
        try {
            load(c.bytes);
            ADD_FAILURE() << c.name << ": loaded";
        } catch (std::exception const& e) {
            EXPECT_TRUE(c.isExpectedType(e)) << c.name << ": type of \"" << e.what() << "\"";
            EXPECT_STREQ(e.what(), c.message) << c.name;
        }
    }
    EXPECT_TRUE(throws<std::logic_error>([] { CvbFile().loadFromFileSource(nullptr); },
                                         "null storage supplied for CVBv3 loading"));
}

// A storage that reads nothing beyond `readableEnd` and may misreport its position.
class UnreliableStorage : public cvu::test::ByteArrayFileSource {
public:
    UnreliableStorage(QByteArray bytes, std::int64_t readableEnd, std::int64_t tellError = 0)
        : ByteArrayFileSource(bytes)
        , readableEnd_(readableEnd)
        , tellError_(tellError)
    {
    }
    // Shifts only what the loader is told; read() below asks the base class for the true position,
    // so the two faults stay independent.
    std::int64_t tell() override { return ByteArrayFileSource::tell() + tellError_; }
    int read(char* buffer, int count) override
    {
        // The count is cut to what is left before readableEnd_. With an end of 100, a read of 256
        // bytes from position 0 gets 100, and one from position 100 or beyond gets 0, not a
        // negative count.
        auto const position = ByteArrayFileSource::tell();
        return ByteArrayFileSource::read(
            buffer, static_cast<int>(std::clamp<std::int64_t>(readableEnd_ - position, 0, count)));
    }

private:
    std::int64_t readableEnd_;
    std::int64_t tellError_;
};

TEST(CvbFileLoading, RefusesAStorageThatReadsShortOrLosesItsPlace)
{
    auto const good = two_blocks();
    auto const lastPayload = cvu::test::payload_position(good, 1).payloadOffset;
    struct Case {
        std::int64_t readableEnd;
        std::int64_t tellError;
        char const* message;
    };
    // The first storage ends inside the main header. The second delivers all bytes but is one off
    // in its position. The third gives 10 of the last payload's 50 bytes, so the headers are read
    // and the payload check fails.
    for (auto const c : {Case{100, 0, "Failed to read enough data for the main header"},
                         Case{good.size(), 1, "Failed to read in main header."},
                         Case{lastPayload + 10, 0, "Block data size invalid."}}) {
        CvbFile file;
        EXPECT_TRUE(throws<std::runtime_error>(
            [&] {
                file.loadFromFileSource(
                    std::make_unique<UnreliableStorage>(good, c.readableEnd, c.tellError));
            },
            c.message));
    }
}

// Counts the block headers a load reads.
class HeaderCountingStorage : public cvu::test::ByteArrayFileSource {
public:
    using ByteArrayFileSource::ByteArrayFileSource;
    int read(char* buffer, int count) override
    {
        // Header reads are told apart by the requested size alone, so a payload read of that same
        // size would count as well. The payloads used below are empty or 100 and 50 bytes long.
        if (count == static_cast<int>(BlockHeader::SIZE))
            ++blockHeaderReads;
        return ByteArrayFileSource::read(buffer, count);
    }
    int blockHeaderReads = 0;
};

// The announced count must bound the work, and a count the file has no room for must be refused
// before the first block header is read.
TEST(CvbFileLoading, ReadsNoBlockHeaderBeyondTheAnnouncedCount)
{
    auto const empties = plain_container(std::vector<QByteArray>(1000));
    struct Case {
        char const* name;
        QByteArray bytes;
        int blockHeaderReads;
    };
    // A thousand empty blocks take 256 + 1000 * 88 = 88256 bytes. Announcing 1001 would need
    // 88344, so the refusal needs no block header, just as with the count of 0xFFFFFFFF.
    Case const cases[] = {
        {"one announced, a thousand present", with_main_field(empties, 4, 1), 1},
        {"none announced", with_main_field(empties, 4, 0), 0},
        {"more announced than the file can hold", with_main_field(two_blocks(), 4, 0xFFFFFFFFu), 0},
        {"one more than the file can hold", with_main_field(empties, 4, 1001), 0},
    };
    for (auto const& c : cases) {
        auto storage = std::make_unique<HeaderCountingStorage>(c.bytes);
        // Ownership moves into the load, but the counter is read after it has thrown. The pointer
        // holds good only while `file` keeps the storage of a failed load.
        auto const* counted = storage.get();
        CvbFile file;
        EXPECT_TRUE(throws<std::runtime_error>([&] { file.loadFromFileSource(std::move(storage)); },
                                               "Block count mis-match"))
            << c.name;
        EXPECT_EQ(counted->blockHeaderReads, c.blockHeaderReads) << c.name;
    }
    // The unaltered file loads, so the refusals above come from the changed count alone.
    EXPECT_EQ(load(empties)->blockCount(), 1000u);
}

TEST(CvbFileLoading, ListsTheBlocksOfAGoodFile)
{
    EXPECT_EQ(load(plain_container({}))->blockCount(), 0u);

    // The empty block in the middle must keep its place in the list: the block behind it is still
    // index 2.
    auto const file = load(plain_container({pattern(100), {}, pattern(50, 2)}));
    ASSERT_EQ(file->blockCount(), 3u);
    EXPECT_EQ(file->blockByIndex(1)->header().dataSize(), 0u);
    EXPECT_EQ(file->blockByIndex(1)->header().dataCrc(), 0u);
    EXPECT_EQ(file->lookupBlockIndex(file->blockByIndex(2).get()), 2u);
    // The total covers the headers as well as the payloads: 256 + 264 + 150 = 670 bytes.
    EXPECT_EQ(file->totalDataSize(), 256u + 3 * 88 + 150);
    EXPECT_THROW(file->blockByIndex(3), std::out_of_range);

    CvbFile other;
    // Made for the other file and added to neither, so the lookup has to throw instead of
    // returning some index.
    CvbBlock stranger(other);
    EXPECT_TRUE(throws<std::runtime_error>([&] { file->lookupBlockIndex(&stranger); }, "Block not in file."));
}

// A crafted file of many blocks whose first one fails costs no memory for the others: a block is made only
// once it has passed its checks.
TEST(CvbFileLoading, MakesNoBlockBeforeItHasPassedItsChecks)
{
    if (!cvu::test::HeapPeakWatch::available())
        GTEST_SKIP() << "the heap is watched only in sanitized builds";
    constexpr std::int64_t BLOCKS = 20000;
    // Each block that is made keeps its header and more: far beyond this per block.
    constexpr std::int64_t BYTES_PER_BLOCK_LIMIT = 16;
    // One-byte payloads keep the file small while the number of blocks is large. The limit comes
    // to 20000 * 16 = 320000 bytes for the whole load.
    auto const bytes = plain_container(std::vector<QByteArray>(BLOCKS, "x"));
    for (auto const damage : {Damage::BLOCK_HEADER_CRC, Damage::BLOCK_DATA_CRC}) {
        auto storage = std::make_unique<cvu::test::ByteArrayFileSource>(cvu::test::damaged(bytes, damage, 0));
        CvbFile file;
        // Made after the storage and the file, so that their own memory is not taken for growth
        // caused by the load.
        cvu::test::HeapPeakWatch const watch;
        EXPECT_THROW(file.loadFromFileSource(std::move(storage)), std::runtime_error);
        EXPECT_LT(watch.peakGrowth(), BLOCKS * BYTES_PER_BLOCK_LIMIT);
        EXPECT_EQ(file.blockCount(), 0u);
    }
}

// A block finds its payload through its place in the file's list, so reading depends on the block
// still being listed, not merely on it being alive.
TEST(CvbFileLoading, KnowsThePlaceOfItsOwnListedBlocksOnly)
{
    auto const file = load(plain_container({pattern(10), {}, pattern(20, 3)}));
    // This shared pointer keeps the block alive across the second load, which is what lets the
    // test read from a block no longer listed.
    auto const kept = file->blockByIndex(2);
    std::uint8_t buffer[20];
    EXPECT_EQ(kept->readData(0, buffer, 20), 20u);
    EXPECT_EQ(QByteArray(reinterpret_cast<char*>(buffer), 20), pattern(20, 3));

    // Loading again lists new blocks; one of the old ones is in the file no more.
    file->loadFromFileSource(std::make_unique<cvu::test::ByteArrayFileSource>(two_blocks()));
    EXPECT_TRUE(throws<std::runtime_error>([&] { kept->readData(0, buffer, 1); }, "Block not in file."));
    EXPECT_EQ(file->lookupBlockIndex(file->blockByIndex(1).get()), 1u);

    CvbFile written;
    auto const first = written.addBlock();
    auto const second = written.addBlock();
    // The list is now first, second, first. The block at index 2 is the same object as the one at
    // 0, so looking it up gives 0.
    written.addBlock(first);
    EXPECT_EQ(written.lookupBlockIndex(first.get()), 0u)
        << "a block listed twice is found at its first place";
    EXPECT_EQ(written.lookupBlockIndex(written.blockByIndex(2).get()), 0u);
    EXPECT_EQ(written.lookupBlockIndex(second.get()), 1u);
}

TEST(CvbFileLoading, FindsBlocksByIdFromAStartIndex)
{
    CvbFile file;
    for (auto const& id : {block_type_id("PLLMCP01"), block_type_id("GRAPHAS1"), block_type_id("PLLMCP01")})
        file.addBlock()->header().setBlockId(id);
    auto const pod = block_type_id("PLLMCP01");
    // The start index itself is searched: from 0 the match is block 0, from 1 it is block 2. A
    // start at the end of the list, 3, gives null like an unknown id, not an exception.
    EXPECT_EQ(file.blockById(pod, 0), file.blockByIndex(0));
    EXPECT_EQ(file.blockById(pod, 1), file.blockByIndex(2));
    EXPECT_EQ(file.blockById(pod, 3), nullptr);
    EXPECT_EQ(file.blockById(block_type_id("PLLMOSA1"), 0), nullptr);
}

TEST(CvbFileReading, ClipsStoredPayloadReadsAtThePayloadEnd)
{
    auto const file = load(plain_container({pattern(50)}));
    std::uint8_t buffer[100];
    // From offset 10 only 40 of the 50 bytes are left, though 100 are asked for. An offset at the
    // end reads 0 bytes and is no error, while a block index past the end throws.
    EXPECT_EQ(file->readRawBlockData(0, 10, buffer, 100), 40u);
    EXPECT_EQ(QByteArray(reinterpret_cast<char*>(buffer), 40), pattern(50).mid(10));
    EXPECT_EQ(file->readRawBlockData(0, 50, buffer, 100), 0u);
    // Cut to 32 bits this offset would become 0 and the read would deliver 10 bytes, so the result
    // 0 shows that it is compared at full width.
    EXPECT_EQ(file->blockByIndex(0)->readData(std::uint64_t{1} << 32, buffer, 10), 0u);
    EXPECT_TRUE(throws<std::out_of_range>([&] { file->readRawBlockData(1, 0, buffer, 1); },
                                          "Block index out of range."));
    EXPECT_TRUE(throws<std::runtime_error>([&] { CvbFile().readRawBlockData(0, 0, buffer, 1); },
                                           "Cannot read raw blocks because there is no file storage"));
}

TEST(CvbFileReading, LoadsThroughBothFileStorages)
{
    QTemporaryDir folder;
    auto const path = folder.filePath("two.cvb");
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(two_blocks());
    // Closing flushes the buffered bytes; the two loads below open the file by its path and would
    // otherwise find it incomplete.
    out.close();

    CvbFile viaQt;
    viaQt.loadFromFileSource(std::make_unique<QFileSource>(path));
    CvbFile viaStd;
    EXPECT_TRUE(viaStd.loadFromFile(path.toStdString()));
    EXPECT_EQ(viaQt.blockCount(), 2u);
    EXPECT_EQ(viaStd.blockByIndex(1)->header(), viaQt.blockByIndex(1)->header());
}

// Weak pointers watch without owning. Were the block and its source to hold each other by shared
// pointers, neither would expire when the file goes at the end of the inner scope.
TEST(CvbFileLifetime, ABlockAndItsOwnSourceAreReleasedWithTheFile)
{
    std::weak_ptr<CvbBlock> block;
    std::weak_ptr<CvbBlock::DataSource> source;
    {
        auto const file = load(two_blocks());
        block = file->blockByIndex(0);
        source = file->blockByIndex(0)->dataSource();
    }
    EXPECT_TRUE(block.expired());
    EXPECT_TRUE(source.expired());
}

TEST(CvbFileWriting, SavesAnEmptyFileAsAValidMainHeader)
{
    auto const bytes = plain_container({});
    // Stops the test on a wrong size, because the copy below writes as many bytes as the file has
    // into an array that does not grow.
    ASSERT_EQ(bytes.size(), 256);
    MainHeader::Bytes raw;
    std::copy(bytes.begin(), bytes.end(), raw.begin());
    MainHeader const header(raw);
    EXPECT_EQ(header.magicNumber(), MAIN_HEADER_MAGIC);
    EXPECT_EQ(header.numberOfBlocks(), 0u);
    EXPECT_EQ(header.dataSize(), 256u);
    EXPECT_EQ(header.versionNumber(), 3u);
    EXPECT_EQ(header.headerCrc(), header.calculateCrc());
}

// The source hands out at most 1000 bytes per read, so 10000 take ten reads or more. A writer that
// took a short read for the end would store only the first 1000.
TEST(CvbFileWriting, WritesAPayloadDeliveredInShortChunksWhole)
{
    auto const file = load(plain_container({pattern(10000)}, 1000));
    EXPECT_EQ(file->blockByIndex(0)->header().dataSize(), 10000u);
}

TEST(CvbFileWriting, ReproducesALoadedFileByteForByteAlsoOntoItsOwnPath)
{
    QTemporaryDir folder;
    auto const original = cvu::test::ContainerBuilder()
                              .add({block_type_id("PLLMCP01"), cvu::test::revisioned_metadata_header({}),
                                    pattern(3000), cvu::test::pellam_block_key(block_type_id("PLLMCP01"))})
                              .add({block_type_id("GRAPHAS1"), cvu::test::short_metadata_header({}),
                                    pattern(70), cvu::test::pellam_block_key(block_type_id("GRAPHAS1"))})
                              .writeTo(folder.path(), "original.cvb");
    // An unopenable path reads as empty. The saves are asserted first, so that two empty results
    // do not pass for equal files.
    auto const read = [](QString const& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };

    CvbFile file;
    file.loadFromFileSource(std::make_unique<QFileSource>(original));
    auto const copy = folder.filePath("copy.cvb");
    ASSERT_TRUE(file.saveToFile(copy.toStdString()));
    EXPECT_EQ(read(copy), read(original));

    auto const before = read(original);
    // The loaded file still reads its payloads from this very path. Emptying the target before
    // they are copied would lose them, and the comparison with the bytes taken beforehand would
    // show it.
    ASSERT_TRUE(file.saveToFile(original.toStdString()));
    EXPECT_EQ(read(original), before);
}

// The two refusals differ in kind: a block made for another file is a programming error and
// throws, while a path that cannot be written makes saveToFile() return false.
TEST(CvbFileWriting, RefusesForeignBlocksAndUnwritablePaths)
{
    CvbFile file;
    CvbFile other;
    EXPECT_TRUE(throws<std::logic_error>([&] { file.addBlock(std::make_shared<CvbBlock>(other)); },
                                         "Attempt to add a block that belongs to another CvbFile."));
    EXPECT_FALSE(file.saveToFile("/nonexistent-folder/file.cvb"));
}

} // namespace
