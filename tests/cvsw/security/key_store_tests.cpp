/*
 * Checks a store that assembles 32-byte keys from bytes scattered over a memory block, as picked
 * by a table of 16-bit indexes. Contents builds a valid block and table; a test changes them first
 * and then calls store(), which constructs the store over them and runs initialise(). The outcome
 * of that self-check decides whether getKey gives assembled keys or empty ones with a warning.
 */
#include "cvsw/security/fixed_memory_block_key_defragmenter.h"
#include "cvsw/security/sha256.h"
#include "tests/support/message_capture.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace {

using cvsw::security::Sha256;
// With a fixed underlying type and no enumerators, any 32-bit number can be made an id, including
// those outside the table.
enum class TestKeyId : std::int32_t {};
using Store = cvsw::security::FixedMemoryBlockKeyDefragmenter<32, TestKeyId>;

// A 512-byte block closed by its digest; row i takes bytes 32 i + k % 480.
struct Contents {
    std::vector<unsigned char> memory = std::vector<unsigned char>(512);
    std::vector<std::uint16_t> indexes = std::vector<std::uint16_t>(Store::INDEX_COUNT);

    Contents()
    {
        // The values wrap at 256, so byte n holds n % 256 until seal() overwrites the last 32.
        std::iota(memory.begin(), memory.end(), 0);
        // The modulus 480 keeps the indexes off the digest. Entry 160, the first of row 5, gives
        // 1120 % 480 = 160. The pattern repeats after 480 entries, which is 15 rows, so rows 5 and
        // 20 would give the same key.
        for (std::size_t i = 0; i < indexes.size(); ++i)
            indexes[i] = static_cast<std::uint16_t>((i * 7) % 480);
        seal();
    }
    void seal()
    {
        // Covers the first 480 bytes only, so a later change to them breaks the seal unless this
        // runs again.
        auto const digest = Sha256::of({std::span(memory.data(), memory.size() - 32)});
        std::copy(digest.begin(), digest.end(), memory.end() - 32);
    }
    Store store(unsigned char const* base)
    {
        Store result(base, memory.size(), indexes.data());
        result.initialise();
        return result;
    }
    Store store() { return store(memory.data()); }
};

TEST(FixedMemoryBlockKeyDefragmenter, AssemblesEachKeyFromItsRow)
{
    Contents contents;
    // Gives row 9 the indexes of row 5, so both ids must yield one key. The digest does not cover
    // the indexes and stays valid.
    std::copy_n(contents.indexes.begin() + 5 * 32, 32, contents.indexes.begin() + 9 * 32);
    auto const store = contents.store();

    ASSERT_TRUE(store.isOperational());
    auto const key = store.getKey(TestKeyId{5});
    for (std::size_t k = 0; k < 32; ++k)
        EXPECT_EQ(key[k], contents.memory[contents.indexes[5 * 32 + k]]);
    EXPECT_EQ(store.getKey(TestKeyId{9}), key);
    EXPECT_NE(store.getKey(TestKeyId{6}), key);
}

TEST(FixedMemoryBlockKeyDefragmenter, FailsItsSelfCheckOnDamagedContents)
{
    struct Case {
        char const* name;
        void (*damage)(Contents&);
    };
    Case const cases[] = {
        {"a filler byte",
         [](Contents& c) {
             c.memory[100] ^= 1;
         }},
        {"an index equal to the memory size",
         [](Contents& c) {
             // 512 is the first position past the block. The digest still matches here, so only a
             // check of the indexes can catch it.
             c.indexes[1000] = 512;
         }},
    };
    for (auto const& c : cases) {
        Contents contents;
        c.damage(contents);
        EXPECT_FALSE(contents.store().isOperational()) << c.name;
    }
    Contents contents;
    EXPECT_FALSE(contents.store(nullptr).isOperational());
}

TEST(FixedMemoryBlockKeyDefragmenter, AnInvalidStoreHandsOutEmptyKeysAndSaysSo)
{
    Contents contents;
    contents.memory[0] ^= 1;
    auto const store = contents.store();
    {
        cvu::test::MessageCapture capture;
        EXPECT_EQ(store.getKey(TestKeyId{3}), Store::Key{});
        EXPECT_TRUE(capture.contains("Providing Empty Key Id: 3"));
    }
    // This switch is global, so it is set back straight after the lookup. The lookup uses EXPECT,
    // which lets the test go on to restore it even on failure.
    auto& warnings = cvsw::log::detail::LogCore::enabledLevels_[static_cast<int>(cvsw::log::Level::WARNING)];
    warnings = false;
    cvu::test::MessageCapture capture;
    EXPECT_EQ(store.getKey(TestKeyId{3}), Store::Key{});
    warnings = true;
    EXPECT_TRUE(capture.messages().empty());
}

TEST(FixedMemoryBlockKeyDefragmenter, RefusesIdsOutsideItsTable)
{
    Contents contents;
    auto const store = contents.store();
    // The numbers just below and just above the 32 rows, and one far beyond.
    for (std::int32_t id : {-1, 32, 1000}) {
        cvu::test::MessageCapture capture;
        EXPECT_EQ(store.getKey(TestKeyId{id}), Store::Key{}) << id;
        EXPECT_TRUE(capture.contains(QStringLiteral("Key Id out of range: %1").arg(id)));
    }
}

TEST(FixedMemoryBlockKeyDefragmenter, InitialisingAgainKeepsTheResult)
{
    Contents contents;
    auto store = contents.store();
    store.initialise();
    EXPECT_TRUE(store.isOperational());
}

} // namespace
