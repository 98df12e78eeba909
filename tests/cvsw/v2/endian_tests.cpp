/*
 * Checks a writer and a reader of big-endian integers. Each refuses an item that does not fit as a
 * whole and then stays failed, so callers can run a series of calls and test for failure once at
 * the end.
 */
#include "cvsw/v2/endian_extractor.h"
#include "cvsw/v2/endian_inserter.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(EndianInserterTest, WritesBigEndianAndStopsForGoodAtItsRoom) {
    Bytes bytes;
    // The second argument is the room in bytes; the first three puts use 1 + 2 + 4 of the 8.
    cvsw::EndianInserter out(bytes, 8);
    out.put(std::uint8_t{0x01});
    out.put(std::uint16_t{0x0203});
    out.put(std::uint32_t{0x04050607});
    EXPECT_EQ(bytes, (Bytes{0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07}));
    EXPECT_FALSE(out.overflow());

    out.put(std::uint16_t{0xAAAA}); // one byte of room left: nothing written
    EXPECT_TRUE(out.overflow());
    Bytes const more{0xBB};
    out.putBytes(more.data(), more.size()); // would fit, but overflow stays
    out.put(std::uint8_t{0xCC});
    EXPECT_EQ(bytes.size(), 7u);
    EXPECT_EQ(out.room(), 1u);
}

TEST(EndianExtractorTest, ReadsBigEndianAndFailsWithoutConsuming) {
    Bytes const bytes{0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};
    cvsw::BigEndianByteExtractor in(bytes.data(), bytes.size());
    std::uint8_t u8 = 0;
    std::uint16_t u16 = 0;
    std::uint32_t u32 = 0;
    EXPECT_TRUE(in.get(u8));
    EXPECT_TRUE(in.get(u16));
    EXPECT_TRUE(in.get(u32));
    EXPECT_EQ(std::tuple(u8, u16, u32), std::tuple(0x01, 0x0203, 0x04050607u));
    EXPECT_EQ(in.left(), 1u);

    // A marker value, to show that the failed read of two bytes from the one left stores nothing.
    u16 = 0x5555;
    EXPECT_FALSE(in.get(u16));
    EXPECT_EQ(u16, 0x5555); // target untouched
    EXPECT_EQ(in.left(), 1u);
    EXPECT_FALSE(in.get(u8)); // the byte is there, but the failure sticks
    EXPECT_TRUE(in.failed());
    // size() still gives the full length, whatever has been read.
    EXPECT_EQ(in.size(), bytes.size());
}

TEST(EndianExtractorTest, ByteRunsAreAllOrNothing) {
    Bytes const bytes{0x01, 0x02, 0x03};
    cvsw::BigEndianByteExtractor in(bytes.data(), bytes.size());
    // The 0xEE filling would reveal a partial copy of the three bytes at hand.
    Bytes target(4, 0xEE);
    EXPECT_FALSE(in.getBytes(target.data(), 4));
    EXPECT_EQ(target, Bytes(4, 0xEE));
    EXPECT_EQ(in.left(), 3u);
}

} // namespace
