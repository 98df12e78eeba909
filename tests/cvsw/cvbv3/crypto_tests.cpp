/*
 * Checks the payload encryption and decryption sources against each other and against payloads
 * assembled by hand from the header formulas. A payload is a 128-byte crypto header followed by
 * 32-byte cipher blocks, the last of which ends in a pad count. The helpers give both sides the
 * same secret and an equal response generator, then start the source, since starting is what
 * produces or verifies the crypto header before chunks are read. Errors about the header or the
 * setup are expected from the start, errors about the blocks, the padding or the plaintext digest
 * only while reading.
 */
#include "cvsw/cvbv3/decrypt_data_source.h"
#include "cvsw/cvbv3/encrypt_data_source.h"
#include "cvsw/cvbv3/payload_crypto.h"
#include "cvsw/security/sha256.h"
#include "tests/cvsw/cvbv3/cvbv3_test_helpers.h"
#include "tests/support/message_capture.h"

#include <gtest/gtest.h>

namespace {

using namespace cvsw::cvbv3;
using namespace cvsw::cvbv3::payload_crypto;
using cvbv3_test::pattern;
using cvbv3_test::read_all;
using cvbv3_test::throws;
using cvu::test::ByteArrayDataSource;

// Consecutive byte values, so a secret used at a wrong offset or in a wrong order gives different
// digests instead of passing by chance.
Secret const SECRET = [] {
    Secret s;
    for (std::size_t i = 0; i < s.size(); ++i)
        s[i] = static_cast<std::uint8_t>(0x80 + i);
    return s;
}();

// Makes a new object on each call. The encrypting and decrypting sides therefore hold different
// generators and agree only because label and fixed secret are equal; a test about registration
// has to keep the pointer it registered.
std::shared_ptr<AuthResponseGenerator> generator(std::string const& label = "test label")
{
    return std::make_shared<FixedSecretAuthResponseGenerator>(label, "20200101_TESTSECRET01");
}

QByteArray encrypt(QByteArray const& plaintext, std::uint32_t maxChunk = UINT32_MAX)
{
    EncryptDataSource source(std::make_shared<ByteArrayDataSource>(plaintext, maxChunk));
    source.setSecret(SECRET);
    source.registerAuthGenerator(generator());
    // The header carries a digest of the whole plaintext yet comes first in the output, so
    // starting already reads the input to its end; the reads that follow go through it a second
    // time.
    source.beginReadData();
    return read_all(source, 4096);
}

// Returns the source configured but not started, so that a test can expect `beginReadData` itself
// to throw.
std::shared_ptr<DecryptDataSource> decrypter(QByteArray const& payload, Secret const& secret = SECRET,
                                             std::uint32_t maxChunk = UINT32_MAX)
{
    auto source =
        std::make_shared<DecryptDataSource>(std::make_shared<ByteArrayDataSource>(payload, maxChunk));
    source->setSecret(secret);
    source->registerAuthGenerator(generator());
    return source;
}

// An encrypted payload of exactly these plaintext blocks, the last one carrying the pad count, with a
// crypto header whose digests hold, built from the formulas rather than by the encrypting source.
QByteArray craft_payload(std::vector<Block> const& blocks)
{
    Header header{};
    // Fixed bytes in place of random ones keep the crafted payload the same on every run.
    for (std::size_t i = 0; i < RANDOM_LENGTH; ++i)
        header[RANDOM_OFFSET + i] = static_cast<std::uint8_t>(3 * i);
    // The digest covers the plaintext blocks with their padding and pad count, then the secret.
    // Changing that order would give a header that the decrypting source refuses at the end of the
    // data.
    cvsw::security::Sha256 digest;
    for (auto const& block : blocks)
        digest.update(block);
    digest.update(SECRET);
    auto const plaintextDigest = digest.digest();
    // The digest is stored XORed with the random bytes, so XORing with the same bytes again gives
    // it back to the reader.
    for (std::size_t i = 0; i < BLOCK_LENGTH; ++i)
        header[i] = header[RANDOM_OFFSET + i] ^ plaintextDigest[i];
    // The challenge is derived from the header, so this has to follow the steps that fill in the
    // random bytes and the masked digest. The response then feeds both its own digest and the
    // initial counter.
    auto const response = generator()->getResponse(challenge_for(header));
    auto const responseDigest = response_digest(response, SECRET);
    std::copy(responseDigest.begin(), responseDigest.end(), header.begin() + RESPONSE_DIGEST_OFFSET);

    QByteArray payload(reinterpret_cast<char const*>(header.data()), header.size());
    Keystream keystream;
    keystream.start(initial_counter(header, response, SECRET));
    // Takes each block by value because `apply` encrypts in place. One keystream runs through all
    // blocks in order, so the position of a block decides how it is encrypted.
    for (auto block : blocks) {
        keystream.apply(block);
        payload.append(reinterpret_cast<char const*>(block.data()), block.size());
    }
    return payload;
}

// Bytes 1 to 31 hold their position plus one and the pad count replaces the last byte, so any
// delivered prefix can be predicted.
Block final_block(std::uint8_t padCount)
{
    Block block;
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<std::uint8_t>(i + 1);
    block[31] = padCount;
    return block;
}

QByteArray decrypt(std::shared_ptr<DecryptDataSource> const& source, std::uint32_t chunk = 32)
{
    source->beginReadData();
    return read_all(*source, chunk);
}

TEST(PayloadCrypto, RoundTripsEveryLengthWhateverTheChunkSizes)
{
    // Reads of whole blocks are decrypted in the reader's buffer, a limited number at a time.
    for (qsizetype length : {0, 1, 31, 32, 33, 100, 1000, 4097, 40000}) {
        auto const plaintext = pattern(length);
        // Input pieces of 5 bytes here and 13 below do not divide 32, so both sources have to
        // assemble each block from several reads.
        auto const payload = encrypt(plaintext, 5);
        // Padding is added even to whole blocks: 31 bytes give 31 / 32 + 1 = 1 block and 160 bytes
        // in all, 32 bytes give 2 blocks and 192 bytes, and an empty plaintext still takes one
        // block.
        EXPECT_EQ(payload.size(), 128 + 32 * (length / 32 + 1)) << length;
        // Covers requests smaller than a block, of exactly one block, of many blocks with a
        // remainder (1000 = 31 * 32 + 8), and larger than the longest payload.
        for (std::uint32_t chunk : {1u, 7u, 32u, 1000u, 65536u})
            EXPECT_EQ(decrypt(decrypter(payload, SECRET, 13), chunk), plaintext) << length << " in " << chunk;
    }
}

TEST(PayloadCrypto, EncryptsFromFreshRandomBytesOnEveryStart)
{
    EncryptDataSource source(std::make_shared<ByteArrayDataSource>(pattern(40)));
    source.setSecret(SECRET);
    source.registerAuthGenerator(generator());
    source.beginReadData();
    std::uint8_t buffer[1000];
    // Room for 1000 bytes still yields only the header, so a caller must not take a short read for
    // the end of the data.
    EXPECT_EQ(source.readChunk(buffer, 1000), 128u) << "the crypto header comes alone";
    auto const first = QByteArray(reinterpret_cast<char*>(buffer), 128) + read_all(source, 1000);
    // Restarting the same source draws new random bytes. Header and cipher blocks both change,
    // because the initial counter is derived from the header, while each result still decrypts by
    // itself.
    source.beginReadData();
    auto const second = read_all(source, 1000);

    EXPECT_NE(first.left(128), second.left(128));
    EXPECT_NE(first.mid(128), second.mid(128));
    EXPECT_EQ(decrypt(decrypter(first)), pattern(40));
    EXPECT_EQ(decrypt(decrypter(second)), pattern(40));
}

TEST(PayloadCrypto, TheFinalBlockYieldsAllButItsPadCount)
{
    struct Case {
        std::uint8_t padCount;
        qsizetype delivered;
    };
    // A count of 0 delivers the full block including the count byte itself, which is why the
    // 32-byte case ends in a zero. The encrypting source pads an aligned plaintext with a further
    // block instead.
    for (auto const c : {Case{32, 0}, Case{1, 31}, Case{0, 32}}) {
        auto const plaintext = decrypt(decrypter(craft_payload({final_block(c.padCount)})), 1000);
        EXPECT_EQ(plaintext.size(), c.delivered) << int(c.padCount);
        // `fromRawData` does not copy; the temporary block lives until the end of this full
        // expression, which is long enough for the comparison.
        EXPECT_EQ(plaintext, QByteArray::fromRawData(reinterpret_cast<char const*>(final_block(0).data()), 32)
                                 .left(c.delivered));
    }
    // 33 is the first count larger than a block. The digests of the crafted header hold, so the
    // start succeeds and the count is refused only once the block is read.
    auto const source = decrypter(craft_payload({final_block(33)}));
    source->beginReadData();
    cvu::test::MessageCapture capture;
    EXPECT_TRUE(throws<std::runtime_error>([&] { read_all(*source, 1); }, "Invalid padding length."));
    EXPECT_TRUE(capture.contains("Invalid padding length - corrupt data source? 33"));
}

TEST(PayloadCrypto, RefusesPayloadsOfTheWrongShape)
{
    auto const oneBlock = craft_payload({final_block(0)});
    struct Case {
        char const* name;
        QByteArray payload;
        // Tells whether `beginReadData` must throw or must succeed and leave the error to the
        // reads.
        bool failsOnStart;
        char const* message;
        char const* logged;
    };
    // 100 bytes cannot fill the 128-byte header. Eight bytes after a full block are reported by
    // their number. A header alone passes its own check, but its digest was made over a block that
    // never arrives, so the comparison at the end fails.
    Case const cases[] = {
        {"100 bytes", pattern(100), true, "Unable to read crypto header block.",
         "Unable to read crypto header block from input source."},
        {"a partial block", oneBlock + pattern(8), false, "Input source not a multiple of 32 bytes.",
         "Invalid input source - must be multiple of 32 bytes: 8"},
        {"no cipher block", oneBlock.left(128), false, "Payload digest mis-matched.",
         "Decrypted payload does not match its digest."},
    };
    for (auto const& c : cases) {
        for (std::uint32_t chunk : {1u, 32u, 1000u}) {
            cvu::test::MessageCapture capture;
            // Each chunk size gets its own source, so no state of a failed pass reaches the next
            // one.
            auto const source = decrypter(c.payload);
            if (c.failsOnStart) {
                EXPECT_TRUE(throws<std::runtime_error>([&] { source->beginReadData(); }, c.message))
                    << c.name;
            } else {
                source->beginReadData();
                EXPECT_TRUE(throws<std::runtime_error>([&] { read_all(*source, chunk); }, c.message))
                    << c.name << " in " << chunk;
            }
            EXPECT_TRUE(capture.contains(c.logged)) << c.name << " in " << chunk;
        }
    }
    // With nothing behind the header the source is at its end right after the start. `read_all`
    // asks for bytes before it looks at the end, which is how the same payload reaches the digest
    // check above.
    auto const empty = decrypter(oneBlock.left(128));
    empty->beginReadData();
    EXPECT_TRUE(empty->endOfData());
}

TEST(PayloadCrypto, ChecksTheSecretAndThePlaintextAgainstTheCryptoHeader)
{
    auto const payload = encrypt(pattern(300));
    auto wrongSecret = SECRET;
    // One flipped bit is enough: the response digest covers the secret, so the mismatch shows on
    // start, before any plaintext is delivered.
    wrongSecret[7] ^= 1;
    EXPECT_TRUE(throws<std::runtime_error>([&] { decrypter(payload, wrongSecret)->beginReadData(); },
                                           "Crypto header response digest mis-matched."));

    // 300 bytes take 10 blocks, the last holding 12 data bytes and 20 of padding. The offsets hit
    // the first block, the data of the last block and its pad count. Flipping 0x10 turns the count
    // 20 into 4, which is still in range, so only the digest can reveal it.
    for (qsizetype offset : {128 + 5, 128 + 32 * 9 + 3, 128 + 32 * 9 + 31}) {
        auto altered = payload;
        altered[offset] = static_cast<char>(altered[offset] ^ 0x10);
        auto const source = decrypter(altered);
        source->beginReadData();
        EXPECT_THROW(read_all(*source, 64), std::runtime_error) << offset;
    }
}

TEST(PayloadCrypto, ReadsNothingForAnEmptyRequest)
{
    auto const source = decrypter(encrypt(pattern(50)));
    source->beginReadData();
    std::uint8_t byte;
    // A zero-byte request must neither write to the buffer nor use up data; the full 50 bytes have
    // to follow it.
    EXPECT_EQ(source->readChunk(&byte, 0), 0u);
    EXPECT_EQ(read_all(*source, 50), pattern(50));
}

TEST(PayloadCrypto, KeepsOneGeneratorAndNeedsOne)
{
    auto const payload = encrypt(pattern(50));
    auto const source = decrypter(payload);
    auto const other = generator("another label");
    {
        cvu::test::MessageCapture capture;
        // A second registration is refused and leaves the first generator in place; removing one
        // that was not registered is refused as well. Decrypting afterwards proves it, as the
        // payload was made with the first label.
        EXPECT_FALSE(source->registerAuthGenerator(other));
        EXPECT_TRUE(capture.contains("AuthResponseGenerator already registered."));
        EXPECT_FALSE(source->deregisterAuthGenerator(other));
        EXPECT_TRUE(capture.contains("AuthResponseGenerator mis-match"));
    }
    EXPECT_EQ(decrypt(source), pattern(50)) << "the first generator stays";

    auto const mine = generator();
    // Built without `decrypter` because removal needs the very pointer that was registered. Once
    // it is gone, the source cannot start.
    DecryptDataSource fresh(std::make_shared<ByteArrayDataSource>(payload));
    fresh.setSecret(SECRET);
    ASSERT_TRUE(fresh.registerAuthGenerator(mine));
    EXPECT_TRUE(fresh.deregisterAuthGenerator(mine));
    cvu::test::MessageCapture capture;
    EXPECT_TRUE(throws<std::runtime_error>([&] { fresh.beginReadData(); }, "No ResponseGenerator present."));
    EXPECT_TRUE(capture.contains("No response generator present."));
}

TEST(PayloadCrypto, RefusesToWorkWithoutASource)
{
    DecryptDataSource decrypting(nullptr);
    EncryptDataSource encrypting(nullptr);
    // The casts give both list elements one type, so the same checks run on both sources through
    // their base class. Ending a pass needs an input just as starting one does.
    for (CvbBlock::DataSource* source :
         {static_cast<CvbBlock::DataSource*>(&decrypting), static_cast<CvbBlock::DataSource*>(&encrypting)}) {
        EXPECT_TRUE(
            throws<std::runtime_error>([&] { source->beginReadData(); }, "No input source configured."));
        EXPECT_TRUE(
            throws<std::runtime_error>([&] { source->endReadData(); }, "No input source configured."));
    }
    EncryptDataSource noGenerator(std::make_shared<ByteArrayDataSource>(pattern(10)));
    EXPECT_TRUE(
        throws<std::runtime_error>([&] { noGenerator.beginReadData(); }, "No ResponseGenerator present."));
}

// Delivers one plaintext per pass, the next one on each start; a pass may stall instead of ending.
class ChangingSource : public CvbBlock::DataSource {
public:
    explicit ChangingSource(std::vector<QByteArray> passes, bool stall = false)
        : passes_(std::move(passes))
        , stall_(stall)
    {
    }
    void beginReadData() override
    {
        // The last plaintext repeats once the list is used up. The list must not be empty, or
        // `size() - 1` would wrap around and the index would be out of range.
        current_ = std::make_unique<ByteArrayDataSource>(passes_[std::min(pass_++, passes_.size() - 1)]);
        current_->beginReadData();
    }
    void endReadData() override {}
    std::uint32_t readChunk(std::uint8_t* buffer, std::uint32_t count) override
    {
        return current_->readChunk(buffer, count);
    }
    std::uint32_t chunkSizeHint() const override { return 0; }
    // A stalled pass delivers its bytes and then returns zero without reporting an end, which a
    // reader can only detect by counting empty reads.
    bool endOfData() const override { return !stall_ && current_->endOfData(); }

private:
    std::vector<QByteArray> passes_;
    bool stall_;
    std::size_t pass_ = 0;
    // Null until the first `beginReadData`; `readChunk` dereferences it unchecked, so a start has
    // to come first.
    std::unique_ptr<ByteArrayDataSource> current_;
};

TEST(PayloadCrypto, EncryptionNoticesAPlaintextThatStallsOrChanges)
{
    // The digest pass needs the real end of the plaintext, so a stall already fails the start.
    EncryptDataSource stalled(std::make_shared<ChangingSource>(std::vector{pattern(40)}, true));
    stalled.registerAuthGenerator(generator());
    EXPECT_TRUE(throws<std::runtime_error>([&] { stalled.beginReadData(); },
                                           "Problem reading data from the input source."));

    // The digest pass sees 40 bytes and settles on 64 - 40 = 24 bytes of padding; the encrypting
    // pass sees 38 and needs 26. Both lengths take two blocks, so the block count alone would not
    // reveal the change.
    EncryptDataSource shrinking(std::make_shared<ChangingSource>(std::vector{pattern(40), pattern(38)}));
    shrinking.registerAuthGenerator(generator());
    shrinking.beginReadData();
    cvu::test::MessageCapture capture;
    EXPECT_TRUE(
        throws<std::runtime_error>([&] { read_all(shrinking, 1000); }, "Padding byte count mismatch."));
    EXPECT_TRUE(capture.contains("Initialised padding length: 24 vs expected: 26"));
}

// Byte 0 is the least significant: 0xFF there becomes 0x00 and carries 1 into byte 1. A carry out
// of the last byte is dropped, so all ones become all zeros.
TEST(PayloadCrypto, TheCounterCountsUpLittleEndianAndWraps)
{
    Block allOnes;
    allOnes.fill(0xFF);
    increment_counter(allOnes);
    EXPECT_EQ(allOnes, Block{});

    Block carry{};
    carry[0] = 0xFF;
    increment_counter(carry);
    EXPECT_EQ(carry[0], 0x00);
    EXPECT_EQ(carry[1], 0x01);
}

TEST(PayloadCrypto, AnEmptyLabelAndSecretAnswerTheDigestOfTheChallenge)
{
    Challenge challenge;
    // Distinct bytes make a reordered or shortened challenge show up in the digest.
    for (std::size_t i = 0; i < challenge.size(); ++i)
        challenge[i] = static_cast<std::uint8_t>(i);
    EXPECT_EQ(FixedSecretAuthResponseGenerator("", "").getResponse(challenge),
              cvsw::security::Sha256::of({challenge}));
}

} // namespace
