#include "cvsw/security/sha256_compression.h"

#include <QByteArray>
#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace {

namespace compression = cvsw::security::sha256_compression;

// The digest of `message` with every block compressed by `compress` in one call.
QByteArray hex_digest(compression::Function compress, QByteArray message)
{
    auto const bitLength = static_cast<std::uint64_t>(message.size()) * 8;
    message.append('\x80');
    while (message.size() % 64 != 56)
        message.append('\0');
    for (int shift = 56; shift >= 0; shift -= 8)
        message.append(static_cast<char>(bitLength >> shift));
    std::uint32_t state[8];
    std::copy(std::begin(compression::INITIAL_STATE), std::end(compression::INITIAL_STATE), state);
    compress(state, reinterpret_cast<std::uint8_t const*>(message.constData()),
             static_cast<std::size_t>(message.size() / 64));
    QByteArray digest;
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
    auto const implementations = compression::available();
    if (implementations.size() < 2)
        GTEST_SKIP() << "this processor runs only the portable compression";
    std::mt19937 random(2024);
    std::vector<std::uint8_t> blocks(64 * 17);
    for (int trial = 0; trial < 500; ++trial) {
        std::uint32_t initial[8];
        for (auto& word : initial)
            word = static_cast<std::uint32_t>(random());
        for (auto& byte : blocks)
            byte = static_cast<std::uint8_t>(random());
        auto const count = 1 + static_cast<std::size_t>(random() % 17);

        std::uint32_t expected[8];
        std::copy(std::begin(initial), std::end(initial), expected);
        compression::portable(expected, blocks.data(), count);
        for (auto const& implementation : implementations) {
            std::uint32_t state[8];
            std::copy(std::begin(initial), std::end(initial), state);
            implementation.compress(state, blocks.data(), count);
            ASSERT_TRUE(std::equal(std::begin(state), std::end(state), std::begin(expected)))
                << implementation.name << ", trial " << trial << ", " << count << " blocks";
        }
    }
}

// The processor's own list of features, read apart from the program's cpuid test.
TEST(Sha256Compression, TheSha256ExtensionsAreChosenExactlyWhereTheProcessorHasThem)
{
    QFile cpuInfo(QStringLiteral("/proc/cpuinfo"));
    if (!cpuInfo.open(QIODevice::ReadOnly))
        GTEST_SKIP() << "no /proc/cpuinfo here";
    bool const listed = cpuInfo.readAll().contains(" sha_ni");
    EXPECT_EQ(compression::x86_sha_extensions() != nullptr, listed);
    EXPECT_EQ(compression::chosen(), listed ? compression::x86_sha_extensions() : compression::portable);
}

} // namespace
