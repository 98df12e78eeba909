/*
 * Checks the two ways of using Sha256: feeding bytes through update and taking digest, and handing
 * over a ready-padded block with processBlock and reading the state with writeDigest. Expected
 * values come from published vectors and from Qt's own SHA-256.
 */
#include "cvsw/security/sha256.h"

#include <QByteArray>
#include <QCryptographicHash>

#include <gtest/gtest.h>

namespace {

using cvsw::security::Sha256;

QByteArray hex_digest(QByteArray const& message)
{
    Sha256 context;
    context.update(reinterpret_cast<std::uint8_t const*>(message.constData()),
                   static_cast<std::size_t>(message.size()));
    auto const digest = context.digest();
    return QByteArray(reinterpret_cast<char const*>(digest.data()), digest.size()).toHex();
}

TEST(Sha256, GivesThePublishedVectors)
{
    struct Case {
        QByteArray message;
        char const* digest;
    };
    Case const cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {QByteArray(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (auto const& c : cases)
        EXPECT_EQ(hex_digest(c.message), QByteArray(c.digest)) << c.message.left(20).constData();
}

TEST(Sha256, MatchesQtForEveryLengthUpTo200FedInUnevenPieces)
{
    // Grows by one byte at the end of each round, so it holds exactly `length` bytes. The first
    // round calls no update at all and checks the digest of nothing.
    QByteArray message;
    for (int length = 0; length <= 200; ++length) {
        Sha256 context;
        // Fetched anew in each round, since append may move the buffer.
        auto const* bytes = reinterpret_cast<std::uint8_t const*>(message.constData());
        // Pieces of 1, 2, 3, ... bytes cross the 64-byte block boundary at every offset.
        for (int offset = 0, piece = 1; offset < length; offset += piece, ++piece)
            context.update(bytes + offset, static_cast<std::size_t>(std::min(piece, length - offset)));
        auto const digest = context.digest();
        EXPECT_EQ(QByteArray(reinterpret_cast<char const*>(digest.data()), digest.size()),
                  QCryptographicHash::hash(message, QCryptographicHash::Sha256))
            << "length " << length;
        message.append(static_cast<char>(length * 7 + 3));
    }
}

// The login response pads its last block itself and reads the state with writeDigest.
TEST(Sha256, ProcessBlockAndWriteDigestServeACallerThatPadsItself)
{
    QByteArray const message(40, 'x');
    Sha256 context;
    // The zeros also serve as the padding between the 0x80 marker and the length.
    std::uint8_t block[64] = {};
    std::copy(message.begin(), message.end(), block);
    block[40] = 0x80;
    // The length fills bytes 56 to 63, most significant first, and 320 is 0x0140.
    block[62] = 0x01; // 320 bits
    block[63] = 0x40;
    context.processBlock(block);

    // Four bytes longer than requested, so that a write past the 16th shows.
    std::uint8_t output[20] = {};
    EXPECT_EQ(context.writeDigest(output, 16), output + 16);
    auto const expected = QCryptographicHash::hash(message, QCryptographicHash::Sha256);
    EXPECT_EQ(QByteArray(reinterpret_cast<char const*>(output), 16), expected.left(16));
    EXPECT_EQ(output[16], 0) << "writes no more than asked";
}

} // namespace
