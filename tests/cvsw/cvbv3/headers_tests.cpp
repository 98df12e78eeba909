/*
 * Tests the container's checksum, the raw layout and bounds of its two header types, and the bit
 * mask built from a JSON list of hardware versions. The checksum is compared with known values and
 * with a bit-by-bit reference; the headers are checked through their raw bytes, so that the stored
 * layout is fixed and not just the accessors.
 */
#include "cvsw/cvbv3/block_registry.h"
#include "cvsw/cvbv3/compatible_hw_flags.h"
#include "cvsw/cvbv3/container_crc.h"
#include "cvsw/cvbv3/headers.h"
#include "tests/cvsw/cvbv3/cvbv3_test_helpers.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

using namespace cvsw::cvbv3;
using cvbv3_test::throws;

// Views the characters without their terminator and without copying, so the string has to outlive
// the span.
std::span<std::uint8_t const> text(char const* s)
{
    return {reinterpret_cast<std::uint8_t const*>(s), std::strlen(s)};
}

TEST(ContainerCrc, IsTheCrc32WithoutItsInversions)
{
    EXPECT_EQ(container_crc(text("abc")), 0xCA6598D0u);
    EXPECT_EQ(container_crc(text("123456789")), 0x2DFD2D88u);
    // The register starts at 0 and is not inverted at the end, so empty input and any run of zero
    // bytes both give 0. The usual CRC-32 would tell runs of different lengths apart.
    EXPECT_EQ(container_crc({}), 0u);
    std::uint8_t const zeros[300] = {};
    EXPECT_EQ(container_crc(zeros), 0u);
}

// Long inputs fold many bytes at a time where the processor can; the result must be the bit-by-bit one
// for every length, alignment, running value and split.
TEST(ContainerCrc, AgreesWithTheBitwiseDefinitionWhateverTheLengthAndSplit)
{
    // The reference: reflected polynomial, lowest bit first, with the running value passed in and
    // returned unchanged in form, so that calls can be chained.
    auto const bitwise = [](std::uint32_t crc, std::uint8_t const* data, std::size_t length) {
        for (std::size_t i = 0; i < length; ++i) {
            crc ^= data[i];
            for (int bit = 0; bit < 8; ++bit)
                crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
        }
        return crc;
    };
    std::mt19937 random(7);
    // Three spare bytes let the data start at offset 3 below, off the alignment of the allocation,
    // while still leaving 100003 bytes for the longest case.
    std::vector<std::uint8_t> bytes(100003 + 3);
    for (auto& byte : bytes)
        byte = static_cast<std::uint8_t>(random());
    std::vector<std::size_t> lengths{1000, 4099, 100003};
    // Every length up to 200 covers the short inputs and the remainders around any wider step; the
    // three lengths above cover long runs.
    for (std::size_t length = 0; length <= 200; ++length)
        lengths.push_back(length);
    for (auto const length : lengths) {
        auto const* const data = bytes.data() + 3;
        auto const start = static_cast<std::uint32_t>(random());
        auto const expected = bitwise(start, data, length);
        EXPECT_EQ(container_crc_update(start, data, length), expected) << length;
        // An empty input has no split point, and `random() % 0` would be undefined. Otherwise the
        // split lies in 0 to length - 1, so the first part may be empty.
        auto const split = length == 0 ? 0 : random() % length;
        EXPECT_EQ(
            container_crc_update(container_crc_update(start, data, split), data + split, length - split),
            expected)
            << length << " split at " << split;
    }
}

TEST(Headers, DefaultsCarryMagicAndVersionAndFieldsLieInPlace)
{
    MainHeader main;
    EXPECT_EQ(main.magicNumber(), MAIN_HEADER_MAGIC);
    EXPECT_EQ(main.versionNumber(), 3u);
    // Numbers are stored little-endian: of 0x01020304 the byte 0x04 lies at offset 8 and 0x01 at
    // offset 11. A block id, by contrast, keeps the order of its characters.
    main.setDataSize(0x01020304);
    EXPECT_EQ(main.rawData()[8], 0x04);
    EXPECT_EQ(main.rawData()[11], 0x01);
    EXPECT_EQ(main.rawData()[76], 3);

    BlockHeader block;
    EXPECT_EQ(block.magicNumber(), BLOCK_HEADER_MAGIC);
    block.setBlockId(block_type_id("PLLMCP01"));
    EXPECT_EQ(block.rawData()[4], 'P');
    EXPECT_EQ(block.rawData()[11], '1');
    EXPECT_EQ(BlockHeader(block.rawData()), block);
}

TEST(Headers, RawFieldAccessStaysInsideTheHeader)
{
    BlockHeader block;
    // Writing returns the offset just behind the four-byte field, 84 + 4 = 88, which is also the
    // size of the block header. A field at 85 would end one byte outside and is refused.
    EXPECT_EQ(block.toRawData(84, 7), 88u);
    EXPECT_EQ(block.fromRawData(84), 7u);
    EXPECT_TRUE(throws<std::out_of_range>([&] { block.fromRawData(85); }, "Offset out of range."));
    MainHeader main;
    EXPECT_EQ(main.toRawData(252, 1), 256u);
    EXPECT_TRUE(throws<std::out_of_range>([&] { main.toRawData(253, 1); }, "Offset out of range."));
    // Adding 4 to this offset would wrap around to 2 and look valid, so the bounds check has to
    // withstand overflow.
    EXPECT_TRUE(throws<std::out_of_range>([&] { main.fromRawData(SIZE_MAX - 1); }, "Offset out of range."));
}

TEST(Headers, BuildDescriptionTakesUpTo64CharactersWithoutTerminator)
{
    BlockHeader block;
    // All 64 bytes may be text, so a reader must not count on a terminator. The field ends right
    // before the CRC at offset 84, which an extra zero byte would overwrite.
    block.setBuildDescription(std::string(64, 'd'));
    EXPECT_EQ(block.buildDescription()[63], 'd');
    EXPECT_EQ(block.rawData()[84], 0) << "the CRC field is untouched";
    // Writing a shorter text over the full one shows that the rest of the field is cleared and no
    // old characters remain.
    block.setBuildDescription(std::string("ab"));
    EXPECT_EQ(block.buildDescription()[2], 0) << "zero-filled after the text";
    EXPECT_TRUE(throws<std::length_error>([&] { block.setBuildDescription(std::string(65, 'd')); },
                                          "String longer than build description."));
}

TEST(CompatibleHardwareFlags, SetsOneBitPerVersion)
{
    auto const array = [](char const* json) {
        return QJsonValue(QJsonDocument::fromJson(json).array());
    };
    // Version n sets bit n, so 1 and 3 give 2 + 8 = 10. Valid versions run from 1 to 31; 0, 32,
    // fractions, strings and numbers too large for an integer are all refused with the same
    // message.
    EXPECT_EQ(build_compatible_hw_flags(array("[1, 3]")), 10u);
    EXPECT_EQ(build_compatible_hw_flags(array("[]")), 0u);
    EXPECT_EQ(build_compatible_hw_flags(array("[31]")), 0x80000000u);
    for (auto const* bad : {"[0]", "[32]", "[2.5]", "[\"3\"]", "[1e300]"})
        EXPECT_TRUE(throws<std::runtime_error>([&] { build_compatible_hw_flags(array(bad)); },
                                               "Hardware version out of range."))
            << bad;
    EXPECT_TRUE(throws<std::runtime_error>([] { build_compatible_hw_flags(QJsonValue(3)); },
                                           "Compatible hardware versions field is not an array."));
}

} // namespace
