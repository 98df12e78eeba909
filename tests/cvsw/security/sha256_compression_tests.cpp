/*
 * Runs each SHA-256 compression listed by available() against published digests and then against
 * the portable one on random input. The low-level functions take whole blocks and update a state
 * in place, so hex_digest does the padding and the tests copy the starting states before each
 * call. The last test compares the implementation chosen at run time with what the operating
 * system reports.
 */
#include "cvsw/security/sha256_compression.h"

#include <QByteArray>
#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <type_traits>
#include <vector>

namespace {

namespace compression = cvsw::security::sha256_compression;

// The digest of `message` with every block compressed by `compress` in one call.
QByteArray hex_digest(compression::Function compress, QByteArray message)
{
    // Taken before the padding, since the length field must describe the message alone.
    auto const bitLength = static_cast<std::uint64_t>(message.size()) * 8;
    message.append('\x80');
    // Stops at 56 so that the 8 length bytes complete a block. A 3-byte message gets 0x80 and 52
    // zeros, making one block; a 56-byte message has no room left for the length and grows to two.
    while (message.size() % 64 != 56)
        message.append('\0');
    // The length goes in most significant byte first, as SHA-256 requires.
    for (int shift = 56; shift >= 0; shift -= 8)
        message.append(static_cast<char>(bitLength >> shift));
    std::uint32_t state[8];
    std::copy(std::begin(compression::INITIAL_STATE), std::end(compression::INITIAL_STATE), state);
    compress(state, reinterpret_cast<std::uint8_t const*>(message.constData()),
             static_cast<std::size_t>(message.size() / 64));
    QByteArray digest;
    // Shifting each word out from the top gives big-endian digest bytes whatever the byte order of
    // the host.
    for (auto const word : state)
        for (int shift = 24; shift >= 0; shift -= 8)
            digest.append(static_cast<char>(word >> shift));
    return digest.toHex();
}

TEST(Sha256Compression, EveryImplementationGivesThePublishedVectors)
{
    struct Case {
        QByteArray message;
        char const* digest;
    };
    // The million-byte message fills exactly 15625 blocks, so its padding takes one more and a
    // single call compresses 15626.
    Case const cases[] = {
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmn"
         "opqrstnopqrstu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        {QByteArray(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (auto const& implementation : compression::available())
        for (auto const& c : cases)
            EXPECT_EQ(hex_digest(implementation.compress, c.message), QByteArray(c.digest))
                << implementation.name << ": " << c.message.left(20).constData();
}

TEST(Sha256Compression, TheImplementationsAgreeOnRandomStatesAndBlocks)
{
    // The fixed seed makes a failing trial number reproducible.
    std::mt19937 random(2024);
    auto const randomise = [&random](auto& values) {
        // Each draw is cut to the element's width: a state word keeps 32 bits, a block byte the
        // low 8.
        for (auto& value : values)
            value = static_cast<std::remove_reference_t<decltype(value)>>(random());
    };
    for (int trial = 0; trial < 300; ++trial) {
        // Up to 17 separate blocks (four-at-a-time work and what is left over), beside a chain of up to 9
        // blocks or none, so that the chain runs out before, with or after the separate ones.
        auto const count = static_cast<std::size_t>(random() % 18);
        auto const chainCount = static_cast<std::size_t>(random() % 10);
        std::vector<compression::State> initial(count);
        std::vector<compression::Block> blocks(count);
        for (std::size_t i = 0; i < count; ++i) {
            randomise(initial[i]);
            randomise(blocks[i]);
        }
        compression::State chainStart;
        std::vector<compression::Block> chainBlocks(chainCount);
        randomise(chainStart);
        for (auto& block : chainBlocks)
            randomise(block);
        // The chain is read as one run of bytes. With no chain blocks this pointer may be null, so
        // an implementation must not read through it when the count is 0.
        auto const* const chainBytes = reinterpret_cast<std::uint8_t const*>(chainBlocks.data());

        // The portable compression, one block after the other into one state, and each into its own.
        auto chained = chainStart;
        compression::portable().compress(chained.data(), chainBytes, chainCount);
        auto separate = initial;
        for (std::size_t i = 0; i < count; ++i)
            compression::portable().compress(separate[i].data(), blocks[i].data(), 1);

        // Each implementation starts from fresh copies, because a call overwrites the states it is
        // given.
        for (auto const& implementation : compression::available()) {
            auto state = chainStart;
            implementation.compress(state.data(), chainBytes, chainCount);
            ASSERT_EQ(state, chained) << implementation.name << ", trial " << trial;
            auto states = initial;
            // The call above has already advanced this state, so the chain must be put back to its
            // start.
            state = chainStart;
            implementation.compressSeparately(states.data(), blocks.data(), count,
                                              {state.data(), chainBytes, chainCount});
            ASSERT_EQ(states, separate) << implementation.name << " separately, trial " << trial;
            ASSERT_EQ(state, chained) << implementation.name << " beside the separate ones, trial " << trial;
        }
    }
}

// The processor's own list of features, read apart from the program's cpuid test.
TEST(Sha256Compression, TheSha256ExtensionsAreChosenExactlyWhereTheProcessorHasThem)
{
    QFile cpuInfo(QStringLiteral("/proc/cpuinfo"));
    // Systems without this file give nothing to compare with, so the test is skipped there.
    if (!cpuInfo.open(QIODevice::ReadOnly))
        GTEST_SKIP() << "no /proc/cpuinfo here";
    // The leading space makes the match begin at the start of a flag name.
    bool const listed = cpuInfo.readAll().contains(" sha_ni");
    EXPECT_EQ(compression::x86_sha_extensions().has_value(), listed);
    EXPECT_STREQ(compression::chosen().name, listed ? "x86 SHA extensions" : "portable");
}

} // namespace
