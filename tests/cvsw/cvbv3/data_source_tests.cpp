/*
 * Tests the plain data sources: reading a fixed count from a source that stalls, the raw payload
 * of a loaded block, the wrapper that drops a leading header, and the file-backed sources. Data
 * sources are started first and then read in chunks; a restart must deliver the same bytes again.
 */
#include "cvsw/cvbv3/file_source.h"
#include "cvsw/cvbv3/raw_block_data_source.h"
#include "cvsw/cvbv3/skip_header_data_source.h"
#include "tests/cvsw/cvbv3/cvbv3_test_helpers.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using namespace cvsw::cvbv3;
using cvbv3_test::pattern;
using cvbv3_test::read_all;
using cvbv3_test::throws;

// Delivers `bytes` once, then nothing, without ever reporting its end.
class StallingSource : public CvbBlock::DataSource {
public:
    explicit StallingSource(std::uint32_t bytes)
        : bytes_(bytes)
    {}
    void beginReadData() override {}
    void endReadData() override {}
    // Only the count matters here, so the buffer is left unwritten and callers must not look at
    // its content.
    std::uint32_t readChunk(std::uint8_t*, std::uint32_t count) override
    {
        ++calls;
        auto const given = std::min(count, bytes_);
        bytes_ -= given;
        return given;
    }
    std::uint32_t chunkSizeHint() const override { return 0; }
    bool endOfData() const override { return false; }

    int calls = 0;

private:
    std::uint32_t bytes_;
};

TEST(ReadNBytes, GivesUpAfterFiveEmptyReadsOfAStalledSource)
{
    auto const source = std::make_shared<StallingSource>(10);
    std::uint8_t buffer[64];
    EXPECT_EQ(CvbBlock::read_n_bytes_from_data_source(source, buffer, 64, 5), 10u);
    // One read delivers the 10 bytes, then five empty ones reach the limit passed as the last
    // argument: 1 + 5 = 6 calls.
    EXPECT_EQ(source->calls, 6);
    EXPECT_EQ(CvbBlock::read_n_bytes_from_data_source(source, buffer, 0, 5), 0u);
}

// A loaded file with one unencrypted payload, read through the block's raw source.
class RawSource : public ::testing::Test {
protected:
    // Saves the payload and loads it back, so the block under test is backed by a real file. The
    // returned source is read after this function ends, which is why the folder and the loaded
    // file are members of the fixture.
    std::shared_ptr<RawBlockDataSource> sourceOver(QByteArray const& payload)
    {
        CvbFile writer;
        writer.addBlock()->setDataSource(std::make_shared<cvu::test::ByteArrayDataSource>(payload));
        auto const path = folder.filePath("raw.cvb").toStdString();
        // An `ASSERT_` macro cannot be used here, because it returns without a value and this
        // function has to return a source.
        EXPECT_TRUE(writer.saveToFile(path));
        file.loadFromFile(path);
        return std::make_shared<RawBlockDataSource>(file.blockByIndex(0));
    }

    QTemporaryDir folder;
    CvbFile file;
};

TEST_F(RawSource, DeliversAnEmptyPayloadAsItsEnd)
{
    auto const source = sourceOver({});
    source->beginReadData();
    EXPECT_TRUE(source->endOfData());
    std::uint8_t byte;
    EXPECT_EQ(source->readChunk(&byte, 1), 0u);
}

TEST_F(RawSource, DeliversThePayloadInChunksAndAgainAfterARestart)
{
    auto const source = sourceOver(pattern(100));
    source->beginReadData();
    std::uint8_t buffer[32];
    // 100 = 3 * 32 + 4. The end is reported directly after the last 4 bytes, without needing an
    // extra empty read, and not before any of the four reads.
    for (std::uint32_t expected : {32u, 32u, 32u, 4u}) {
        EXPECT_FALSE(source->endOfData());
        EXPECT_EQ(source->readChunk(buffer, 32), expected);
    }
    EXPECT_TRUE(source->endOfData());
    EXPECT_EQ(source->readChunk(buffer, 32), 0u);

    source->beginReadData();
    EXPECT_EQ(read_all(*source, 7), pattern(100));
}

TEST(SkipHeaderSource, DropsTheHeaderEachTimeItStarts)
{
    // Input in pieces of at most 10 bytes spreads the 53-byte header over several reads, so
    // skipping it has to loop.
    auto const below = std::make_shared<cvu::test::ByteArrayDataSource>(pattern(100), 10);
    SkipHeaderDataSource skip(53, below);
    // The second pass shows that a start also restarts the source below and drops the header anew,
    // rather than continuing where the first pass stopped.
    for (int pass = 0; pass < 2; ++pass) {
        skip.beginReadData();
        EXPECT_EQ(read_all(skip, 32), pattern(100).mid(53));
    }
    SkipHeaderDataSource none(0, below);
    none.beginReadData();
    EXPECT_EQ(read_all(none, 32), pattern(100));
}

TEST(SkipHeaderSource, RefusesASourceShorterThanTheHeaderAndWorksWithout)
{
    // 40 bytes cannot cover a header of 53, and this is reported on start, before any read.
    SkipHeaderDataSource skip(53, std::make_shared<cvu::test::ByteArrayDataSource>(pattern(40)));
    EXPECT_TRUE(throws<std::runtime_error>([&] { skip.beginReadData(); },
                                           "Insufficient data to skip metadata header."));

    // Without a source below, the start does not throw; the wrapper is simply empty and at its
    // end.
    SkipHeaderDataSource empty(53, nullptr);
    empty.beginReadData();
    std::uint8_t byte;
    EXPECT_EQ(empty.readChunk(&byte, 1), 0u);
    EXPECT_TRUE(empty.endOfData());
}

TEST(FileSources, ReportMissingFilesAndCacheTheStdSize)
{
    EXPECT_TRUE(
        throws<std::runtime_error>([] { QFileSource("/nonexistent/file.cvb"); }, "File does not exist"));
    EXPECT_TRUE(throws<std::runtime_error>([] { StdIfstreamSource("/nonexistent/file.cvb"); },
                                           "Could not open file"));

    QTemporaryDir folder;
    QFile file(folder.filePath("bytes"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(pattern(300));
    // Closing writes out the buffered bytes, so the sources opened below see all 300.
    file.close();
    StdIfstreamSource source(file.fileName().toLocal8Bit().constData());
    EXPECT_EQ(source.size(), 300);
    // Moves to a known position after the first size query. If the second query had to seek to
    // find the size, `tell()` would no longer give 0.
    source.seek(0);
    EXPECT_EQ(source.size(), 300);
    EXPECT_EQ(source.tell(), 0) << "the second size() did not seek";
    char buffer[400];
    // Asking for 400 of 300 bytes throws instead of returning a short count.
    EXPECT_THROW(source.read(buffer, 400), std::ios_base::failure);

    QFileSource qtSource(file.fileName());
    qtSource.skip(500);
    EXPECT_EQ(qtSource.tell(), 500) << "skipping past the end is allowed";
}

} // namespace
