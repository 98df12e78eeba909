#include "cvsw/vorlat/crc.h"
#include "cvsw/vorlat/dle16_escaped_codec.h"
#include "cvsw/vorlat/mcobs1_codec.h"
#include "cvsw/vorlat/seven_e_demarcated_codec.h"
#include "tests/support/plain_frames.h"
#include "tests/support/vorlat_test_doubles.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <utility>

namespace {

using namespace cvsw::vorlat;
using cvu::test::Bytes;
using cvu::test::ReceivedFrame;
using cvu::test::operator+;

// One link's worth of codec, frame buffer, notifier and portal.
struct Link {
    explicit Link(std::unique_ptr<Codec> c)
        : codec(std::move(c))
    {
    }

    void feed(Bytes const& wire) { feedChunk(wire.data(), wire.size()); }

    void feedInPieces(Bytes const& wire, std::function<std::size_t()> const& nextPieceSize)
    {
        for (std::size_t position = 0; position < wire.size();) {
            std::size_t const piece = std::min(nextPieceSize(), wire.size() - position);
            feedChunk(wire.data() + position, piece);
            position += piece;
        }
    }

    Bytes encode(std::uint8_t type, Bytes const& payload)
    {
        BasicStdVectorBuffer<> output;
        codec->encode(notifier, type, cvu::test::buffer_of(payload), output);
        return cvu::test::bytes_of(output);
    }

    std::uint32_t codecCount(std::uint8_t counter) const { return notifier.codecCounter(counter); }

    std::unique_ptr<Codec> codec;
    BasicStdVectorBuffer<> ownFrame;
    Buffer* frame = &ownFrame;
    cvu::test::CountingNotifier notifier;
    cvu::test::RecordingPortal portal;

private:
    void feedChunk(std::uint8_t const* bytes, std::size_t size)
    {
        BasicStdVectorBuffer<> input;
        append_bytes(notifier, input, bytes, size);
        codec->decode(notifier, input, *frame, portal);
    }
};

struct CodecKind {
    std::string name;
    std::function<std::unique_ptr<Codec>()> make;
    friend void PrintTo(CodecKind const& kind, std::ostream* out) { *out << kind.name; }
};

std::vector<CodecKind> const CODECS = {
    {"SevenE",
     [] {
         return std::make_unique<SevenEDemarcatedCodec>(0xFFFF);
     }},
    {"Dle16",
     [] {
         return std::make_unique<Dle16EscapedCodec>();
     }},
    {"Mcobs1",
     [] {
         return std::make_unique<Mcobs1Codec>();
     }},
};

TEST(CrcTest, CheckValues)
{
    Bytes const check{'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    EXPECT_EQ(crc8_maxim_dow(check.data(), check.size()), 0xA1);
    EXPECT_EQ(crc16_spi_fujitsu(check.data(), check.size()), 0xE5CC);
}

// The CRCs take eight bytes at a time; every length, running value and split must give the bit-by-bit
// result.
TEST(CrcTest, AgreeWithTheBitwiseDefinitionsWhateverTheLengthAndSplit)
{
    auto const crc8 = [](std::uint8_t crc, std::uint8_t const* bytes, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
            crc ^= bytes[i];
            for (int bit = 0; bit < 8; ++bit)
                crc = static_cast<std::uint8_t>((crc & 1) ? (crc >> 1) ^ 0x8C : crc >> 1);
        }
        return crc;
    };
    auto const crc16 = [](std::uint16_t crc, std::uint8_t const* bytes, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
            crc = static_cast<std::uint16_t>(crc ^ (bytes[i] << 8));
            for (int bit = 0; bit < 8; ++bit)
                crc = static_cast<std::uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
        }
        return crc;
    };
    std::mt19937 random(11);
    Bytes bytes(2000);
    for (auto& byte : bytes)
        byte = static_cast<std::uint8_t>(random());
    for (std::size_t count : {0, 1, 7, 8, 9, 15, 16, 17, 63, 64, 65, 1024, 1999}) {
        auto const split = count == 0 ? 0 : random() % count;
        auto const* const data = bytes.data() + 1;
        auto const start8 = static_cast<std::uint8_t>(random());
        auto const start16 = static_cast<std::uint16_t>(random());
        EXPECT_EQ(crc8_maxim_dow(data, count, start8), crc8(start8, data, count)) << count;
        EXPECT_EQ(crc8_maxim_dow(data + split, count - split, crc8_maxim_dow(data, split, start8)),
                  crc8(start8, data, count))
            << count << " split at " << split;
        EXPECT_EQ(crc16_spi_fujitsu(data, count, start16), crc16(start16, data, count)) << count;
        EXPECT_EQ(crc16_spi_fujitsu(data + split, count - split, crc16_spi_fujitsu(data, split, start16)),
                  crc16(start16, data, count))
            << count << " split at " << split;
    }
}

TEST(BasicStdVectorBufferTest, ClampsOverlongCommitAndConsume)
{
    cvu::test::CountingNotifier notifier;
    BasicStdVectorBuffer<> buffer;
    std::uint8_t* place = buffer.prepare(notifier, 2);
    place[0] = 1;
    place[1] = 2;
    buffer.commit(notifier, 3);
    EXPECT_EQ(buffer.size(), 2u);
    EXPECT_EQ(notifier.events(layer::BUFFER, buffer_event::COMMITTED_BEYOND_PREPARED), 1u);

    buffer.consume(notifier, 1);
    EXPECT_EQ(cvu::test::bytes_of(buffer), Bytes{2});
    buffer.consume(notifier, 5);
    EXPECT_EQ(buffer.size(), 0u);
    EXPECT_EQ(notifier.events(layer::BUFFER, buffer_event::CONSUMED_BEYOND_HELD), 1u);
}

struct EncodingExample {
    std::string name;
    std::size_t codecIndex;
    int framesBefore; // advance the send sequence number
    std::uint8_t type;
    Bytes payload;
    Bytes wire;
    friend void PrintTo(EncodingExample const& example, std::ostream* out) { *out << example.name; }
};

class EncodingExampleTest : public testing::TestWithParam<EncodingExample> {};

TEST_P(EncodingExampleTest, EncodesAndDecodesWholeAndOneBytePerCall)
{
    auto const& example = GetParam();
    Link sender(CODECS[example.codecIndex].make());
    for (int i = 0; i < example.framesBefore; ++i)
        sender.encode(0x01, {});
    EXPECT_EQ(sender.encode(example.type, example.payload), example.wire);

    ReceivedFrame const expected{example.type, example.payload};
    Link whole(CODECS[example.codecIndex].make());
    whole.feed(example.wire);
    EXPECT_EQ(whole.portal.frames, std::vector{expected});

    Link bytewise(CODECS[example.codecIndex].make());
    bytewise.feedInPieces(example.wire, [] { return 1; });
    EXPECT_EQ(bytewise.portal.frames, std::vector{expected});
}

INSTANTIATE_TEST_SUITE_P(
    Examples, EncodingExampleTest,
    testing::Values(
        EncodingExample{
            "SevenE", 0, 0, 0xFF, {0x02, 0x00, 0x14}, {0x7E, 0x00, 0xB3, 0xFF, 0x00, 0x03, 0x02, 0x00, 0x14}},
        EncodingExample{"SevenESequence5",
                        0,
                        5,
                        0xFF,
                        {0x42, 0x00, 0x14},
                        {0x7E, 0x05, 0x82, 0xFF, 0x00, 0x03, 0x42, 0x00, 0x14}},
        EncodingExample{"Dle",
                        1,
                        0,
                        0xFF,
                        {0x02, 0x00, 0x14},
                        {0x10, 0x02, 0x00, 0xFF, 0x00, 0x03, 0x02, 0x00, 0x14, 0xC2, 0x88, 0x10, 0x03}},
        EncodingExample{"DleEscapes",
                        1,
                        0x10,
                        0xFF,
                        {0x10, 0x02},
                        {0x10, 0x02, 0x10, 0x10, 0xFF, 0x00, 0x02, 0x10, 0x10, 0x02, 0xE6, 0x30, 0x10, 0x03}},
        EncodingExample{
            "Cobs", 2, 0, 0xFF, {0x02, 0x00, 0x14}, {0x04, 0x03, 0xFF, 0x02, 0x04, 0x14, 0x68, 0x6A, 0x00}},
        EncodingExample{"CobsEmpty", 2, 0, 0xFF, {}, {0x01, 0x04, 0xFF, 0x9A, 0x30, 0x00}}),
    [](auto const& info) { return info.param.name; });

TEST(Mcobs1CodecTest, LongPayloadUsesTwoLengthBytes)
{
    Link link(std::make_unique<Mcobs1Codec>());
    Bytes const wire = link.encode(0x01, Bytes(200, 0x01));
    ASSERT_EQ(wire.size(), 207u);
    EXPECT_EQ(Bytes(wire.begin(), wire.begin() + 4), (Bytes{0xCE, 0x81, 0x48, 0x01}));
}

TEST(Mcobs1CodecTest, RunOf254NonZeroBytesMakesAFullBlock)
{
    Link link(std::make_unique<Mcobs1Codec>());
    Bytes const payload(300, 0x55);
    Bytes const wire = link.encode(0x01, payload);
    EXPECT_EQ(wire.front(), Mcobs1Codec::FULL_BLOCK_CODE);
    EXPECT_EQ(wire.size(), payload.size() + 7 + 1); // two length bytes, one extra code byte

    link.feed(wire);
    EXPECT_EQ(link.portal.frames, (std::vector<ReceivedFrame>{{0x01, payload}}));
}

// Payloads that touch every escape, block and length boundary of the three framings.
std::vector<Bytes> boundary_payloads()
{
    std::vector<Bytes> payloads{{}, {0x00}, Bytes(10, 0x00), {0x7E, 0x7E}, {0x10}, {0x10, 0x02, 0x10, 0x03}};
    for (std::size_t size : {1u, 127u, 128u, 252u, 253u, 254u, 255u, 508u, 1024u}) {
        Bytes payload(size);
        for (std::size_t i = 0; i < size; ++i)
            payload[i] = static_cast<std::uint8_t>(i % 7 == 3 ? 0 : i * 31 + 1);
        payloads.push_back(payload);
    }
    // Runs without zeros: the COBS raw frame of 249 such bytes fills one block exactly.
    for (std::size_t size : {248u, 249u, 250u, 254u})
        payloads.push_back(Bytes(size, 0xFF));
    // Long runs of the bytes the framings escape (zero padding, doubled DLEs), alone and mixed.
    for (std::uint8_t escaped : {0x00, 0x10})
        payloads.push_back(Bytes(600, escaped));
    Bytes mixed(300);
    for (std::size_t i = 0; i < mixed.size(); ++i)
        mixed[i] = std::array<std::uint8_t, 5>{0x00, 0x10, 0x10, 0x01, 0x00}[i % 5];
    payloads.push_back(mixed);
    return payloads;
}

class EveryCodecTest : public testing::TestWithParam<CodecKind> {};

TEST_P(EveryCodecTest, StreamOfFramesSurvivesAnySplit)
{
    Link sender(GetParam().make());
    Bytes wire{0x00}; // a stray byte before the first frame: every codec ignores it
    std::vector<ReceivedFrame> sent;
    std::uint8_t type = 0;
    for (auto const& payload : boundary_payloads()) {
        sent.push_back({type, payload});
        wire = wire + sender.encode(type, payload);
        type = static_cast<std::uint8_t>(type + 0x11);
    }

    std::mt19937 random(42);
    for (int trial = 0; trial < 20; ++trial) {
        Link receiver(GetParam().make());
        std::uniform_int_distribution<std::size_t> pieceSize(1, trial < 10 ? 3 : 700);
        receiver.feedInPieces(wire, [&] { return pieceSize(random); });
        ASSERT_EQ(receiver.portal.frames, sent) << "trial " << trial;
        EXPECT_EQ(receiver.codecCount(codec_counter::FRAME_STARTED), sent.size());
        for (auto counter :
             {codec_counter::FRAME_DROPPED, codec_counter::SEQUENCE_ERROR, codec_counter::CRC_ERROR})
            EXPECT_EQ(receiver.codecCount(counter), 0u) << "counter " << int(counter);
    }
}

// The frames of the payloads, damaged by a few bytes changed or put in, in `trials` ways.
std::vector<Bytes> damaged_streams(Link& sender, std::vector<Bytes> const& payloads, int trials)
{
    Bytes clean;
    for (auto const& payload : payloads)
        clean = clean + sender.encode(0xFF, payload);

    std::mt19937 random(5);
    std::uniform_int_distribution<std::size_t> position(0, clean.size() - 1);
    // Bytes that every framing treats specially, and any other.
    std::uint8_t const specials[] = {0x00, 0x01, 0x02, 0x03, 0x10, 0x7E, 0xFF};
    std::vector<Bytes> streams;
    for (int trial = 0; trial < trials; ++trial) {
        Bytes wire = clean;
        for (int damage = 0; damage < 1 + trial % 8; ++damage) {
            auto const at = position(random);
            auto const value =
                random() % 2 ? specials[random() % std::size(specials)] : static_cast<std::uint8_t>(random());
            if (random() % 3 == 0)
                wire.insert(wire.begin() + static_cast<std::ptrdiff_t>(at), value);
            else
                wire[at] = value;
        }
        streams.push_back(wire);
    }
    return streams;
}

// What a decoder made of a stream: the frames it delivered and everything it reported.
using Outcome =
    std::tuple<std::vector<ReceivedFrame>, std::map<cvu::test::CountingNotifier::Key, std::uint32_t>,
               std::map<cvu::test::CountingNotifier::Key, std::uint32_t>>;

Outcome decode_stream(CodecKind const& kind, Bytes const& wire, std::function<std::size_t()> const& pieceSize,
                      std::size_t frameRoom)
{
    cvu::test::LimitedBuffer frame(frameRoom);
    Link link(kind.make());
    link.frame = &frame;
    link.feedInPieces(wire, pieceSize);
    return {link.portal.frames, link.notifier.allEvents(), link.notifier.allCounters()};
}

// A decoder keeps its state between calls, also through damage: a damaged stream, with a roomy or a small
// frame buffer, gives the same frames and the same reports in one call as one byte per call.
TEST_P(EveryCodecTest, DamagedStreamsDecodeAlikeWhateverTheSplit)
{
    Link sender(GetParam().make());
    auto const streams = damaged_streams(sender, boundary_payloads(), 60);
    for (std::size_t trial = 0; trial < streams.size(); ++trial) {
        // A third of the trials with a frame buffer too small for the longer frames.
        std::size_t const frameRoom = trial % 3 == 0 ? 200 : SIZE_MAX;
        EXPECT_EQ(decode_stream(
                      GetParam(), streams[trial], [] { return SIZE_MAX; }, frameRoom),
                  decode_stream(
                      GetParam(), streams[trial], [] { return 1; }, frameRoom))
            << "trial " << trial;
    }
}

TEST_P(EveryCodecTest, CrcMismatchDeliversNothingAndNextFrameArrives)
{
    Link sender(GetParam().make());
    Bytes broken = sender.encode(0xFF, {0x02, 0x00, 0x14});
    Bytes const good = sender.encode(0xFF, {0x82, 0x00, 0x14});
    // Flip a payload byte that no framing treats specially.
    auto const payloadByte = std::find(broken.begin(), broken.end(), 0x14);
    ASSERT_NE(payloadByte, broken.end());
    *payloadByte = 0x15;

    Link receiver(GetParam().make());
    receiver.feed(broken + good);
    EXPECT_EQ(receiver.portal.frames, (std::vector<ReceivedFrame>{{0xFF, {0x82, 0x00, 0x14}}}));
    EXPECT_EQ(receiver.codecCount(codec_counter::CRC_ERROR), 1u);
}

TEST_P(EveryCodecTest, FullFrameBufferDropsTheFrameAndRecovers)
{
    Link sender(GetParam().make());
    Bytes const tooLong = sender.encode(0xFF, {0x7E, 0x7E, 0x7E, 0x7E});
    Bytes const fits = sender.encode(0xFF, {0x01, 0x02});

    Link receiver(GetParam().make());
    cvu::test::LimitedBuffer small(3);
    receiver.frame = &small;
    receiver.feed(tooLong + fits);
    EXPECT_EQ(receiver.portal.frames, (std::vector<ReceivedFrame>{{0xFF, {0x01, 0x02}}}));
    EXPECT_EQ(receiver.codecCount(codec_counter::FRAME_DROPPED), 1u);
}

TEST_P(EveryCodecTest, RefusesOverlongPayloadAndFullOutput)
{
    Link link(GetParam().make());
    EXPECT_TRUE(link.encode(0xFF, Bytes(65536, 0x01)).empty());

    cvu::test::LimitedBuffer full(4);
    link.codec->encode(link.notifier, 0xFF, cvu::test::buffer_of({0x01}), full);
    EXPECT_EQ(full.size(), 0u);
    EXPECT_EQ(link.codecCount(codec_counter::ENCODE_REFUSED), 2u);
}

INSTANTIATE_TEST_SUITE_P(AllCodecs, EveryCodecTest, testing::ValuesIn(CODECS),
                         [](auto const& info) { return info.param.name; });

struct EscapingCodec {
    CodecKind kind;
    std::uint8_t escaped;
    // What the CRC covers before the payload.
    Bytes (*crcHead)(std::uint8_t type, std::size_t length);
    Bytes (*wire)(std::uint8_t sequence, std::uint8_t type, Bytes const& payload);
    friend void PrintTo(EscapingCodec const& codec, std::ostream* out) { *out << codec.kind.name; }
};

std::vector<EscapingCodec> const ESCAPING_CODECS = {
    {CODECS[1], Dle16EscapedCodec::DLE, cvu::test::dle_crc_head, cvu::test::dle_frame},
    {CODECS[2], Mcobs1Codec::DELIMITER, cvu::test::cobs_crc_head, cvu::test::cobs_frame},
};

// Payloads whose CRC begins with the escaped byte, right after a payload that ends in it or in another
// byte: where a COBS block ends with the payload, its implied zero is the CRC's, and a doubled DLE of the
// CRC follows the payload's. Each is `base` and three bytes, the last `last` and the two before it chosen
// to that end.
std::vector<Bytes> payloads_meeting_their_crc(EscapingCodec const& codec, std::uint8_t type)
{
    Bytes mixed(300);
    for (std::size_t i = 0; i < mixed.size(); ++i)
        mixed[i] = static_cast<std::uint8_t>(i % 3 ? codec.escaped : 0x41);
    std::vector<Bytes> bases{mixed};
    for (std::size_t size : {0u, 124u, 250u, 251u, 600u})
        bases.push_back(Bytes(size, codec.escaped));
    std::vector<Bytes> payloads;
    for (auto const& base : bases)
        for (std::uint8_t last : {codec.escaped, std::uint8_t{0x41}}) {
            auto const head = codec.crcHead(type, base.size() + 3);
            auto const baseCrc =
                crc16_spi_fujitsu(base.data(), base.size(), crc16_spi_fujitsu(head.data(), head.size()));
            for (unsigned chosen = 0; chosen < 0x10000; ++chosen) {
                Bytes const end{static_cast<std::uint8_t>(chosen >> 8), static_cast<std::uint8_t>(chosen),
                                last};
                if (crc16_spi_fujitsu(end.data(), end.size(), baseCrc) >> 8 == codec.escaped) {
                    payloads.push_back(base + end);
                    break;
                }
            }
        }
    return payloads;
}

// Payloads with the escaped byte in among the others in every way that the codecs' words meet it: the 256
// ways eight bytes can each be escaped or not, one after the other, behind 0 to 7 plain bytes so that
// they meet the words at every alignment; runs of escaped and of plain bytes of every length from one to
// beyond a word against each other; plain runs that fill a COBS block to around its 254 bytes before
// escapes follow; and escaped bytes beyond what a word's lanes count before they are summed (2040).
std::vector<Bytes> interleaved_payloads(std::uint8_t escaped)
{
    auto const plain = [escaped](std::size_t i) {
        auto const byte = static_cast<std::uint8_t>(i * 37 + 1);
        return byte == escaped ? std::uint8_t{0x41} : byte;
    };
    std::vector<Bytes> payloads;
    for (std::size_t offset = 0; offset < 8; ++offset) {
        Bytes payload;
        for (std::size_t i = 0; i < offset; ++i)
            payload.push_back(plain(i));
        for (unsigned lanes = 0; lanes < 256; ++lanes)
            for (std::size_t lane = 0; lane < 8; ++lane)
                payload.push_back(lanes >> lane & 1 ? escaped : plain(payload.size()));
        payloads.push_back(payload);
    }
    for (std::size_t escapes = 1; escapes <= 12; ++escapes)
        for (std::size_t plains = 0; plains <= 12; ++plains) {
            Bytes payload;
            while (payload.size() < 100) {
                payload.insert(payload.end(), escapes, escaped);
                for (std::size_t i = 0; i < plains; ++i)
                    payload.push_back(plain(payload.size()));
            }
            payloads.push_back(payload);
        }
    for (std::size_t fill = 240; fill <= 256; ++fill) {
        Bytes payload;
        for (std::size_t period : {2, 4, 3}) {
            for (std::size_t i = 0; i < fill; ++i)
                payload.push_back(plain(payload.size()));
            for (std::size_t i = 0; i < 32; ++i)
                payload.push_back(i % period == 0 ? escaped : plain(payload.size()));
        }
        payloads.push_back(payload);
    }
    payloads.push_back(Bytes(4100, escaped));
    return payloads;
}

// Each damaged stream, a third of them with a frame buffer too small for the longer frames, gives in one call
// and in random pieces what it gives one byte per call.
void expect_damaged_streams_decode_as_the_byte_path(CodecKind const& kind, std::vector<Bytes> const& streams,
                                                    std::mt19937& random, std::size_t smallestPiece,
                                                    std::size_t largestPiece)
{
    std::uniform_int_distribution<std::size_t> anyPiece(smallestPiece, largestPiece);
    for (std::size_t trial = 0; trial < streams.size(); ++trial) {
        std::size_t const frameRoom = trial % 3 == 0 ? 200 : SIZE_MAX;
        auto const reference = decode_stream(
            kind, streams[trial], [] { return 1; }, frameRoom);
        EXPECT_EQ(decode_stream(
                      kind, streams[trial], [] { return SIZE_MAX; }, frameRoom),
                  reference)
            << "trial " << trial;
        EXPECT_EQ(decode_stream(
                      kind, streams[trial], [&] { return anyPiece(random); }, frameRoom),
                  reference)
            << "trial " << trial;
    }
}

class EscapingCodecTest : public testing::TestWithParam<EscapingCodec> {};

// The DLE and COBS decoders take payload in runs, straight into the frame buffer, when two or more bytes are
// at hand and the buffer has room for the rest of the payload; fed one byte per call they are their plain
// byte-by-byte state machine. The runs must take and refuse exactly what that does, on frames where the
// escaping meets the CRC too, whole and damaged, in one call and in pieces of any size.
TEST_P(EscapingCodecTest, PayloadRunsTakeAndRefuseWhatTheBytePathDoes)
{
    auto payloads = boundary_payloads();
    auto const meeting = payloads_meeting_their_crc(GetParam(), 0xFF);
    EXPECT_EQ(meeting.size(), 12u);
    payloads.insert(payloads.end(), meeting.begin(), meeting.end());
    Link sender(GetParam().kind.make());
    auto streams = damaged_streams(sender, payloads, 90);

    Link clean(GetParam().kind.make());
    std::vector<ReceivedFrame> sent;
    for (auto const& payload : payloads) {
        clean.feed(clean.encode(0xFF, payload));
        sent.push_back({0xFF, payload});
    }
    EXPECT_EQ(clean.portal.frames, sent);

    std::mt19937 random(17);
    expect_damaged_streams_decode_as_the_byte_path(GetParam().kind, streams, random, 2, 300);
}

// The decoders take words of payload, and blocks or runs of them, by shapes and tables of escapes; where
// escapes come in among the other bytes, in every pattern a word of them can have and at every alignment,
// frames decode as the byte path decodes them whole, split at any position, and damaged.
TEST_P(EscapingCodecTest, InterleavedEscapesDecodeAsTheBytePathDoesWhereverTheWireIsSplit)
{
    auto const payloads = interleaved_payloads(GetParam().escaped);
    std::mt19937 random(38);
    std::uniform_int_distribution<std::size_t> anyPiece(1, 64);
    for (std::size_t i = 0; i < payloads.size(); ++i) {
        auto const wire = GetParam().wire(0, 0xFF, payloads[i]);
        auto const reference = decode_stream(
            GetParam().kind, wire, [] { return 1; }, SIZE_MAX);
        ASSERT_EQ(std::get<0>(reference), (std::vector<ReceivedFrame>{{0xFF, payloads[i]}}))
            << "payload " << i;
        EXPECT_EQ(decode_stream(
                      GetParam().kind, wire, [] { return SIZE_MAX; }, SIZE_MAX),
                  reference)
            << "payload " << i;
        // Every split of the shorter frames in two, and the longer ones in pieces of any size.
        if (wire.size() <= 600) {
            for (std::size_t split = 1; split < wire.size(); ++split) {
                bool first = true;
                auto const inTwo = [&] {
                    return std::exchange(first, false) ? split : SIZE_MAX;
                };
                EXPECT_EQ(decode_stream(GetParam().kind, wire, inTwo, SIZE_MAX), reference)
                    << "payload " << i << " split at " << split;
            }
        } else {
            for (int trial = 0; trial < 20; ++trial)
                EXPECT_EQ(decode_stream(
                              GetParam().kind, wire, [&] { return anyPiece(random); }, SIZE_MAX),
                          reference)
                    << "payload " << i << " trial " << trial;
        }
    }

    Link sender(GetParam().kind.make());
    expect_damaged_streams_decode_as_the_byte_path(GetParam().kind, damaged_streams(sender, payloads, 12),
                                                   random, 1, 64);
}

// Short frames of escapes in the patterns the decoders take a word at a time, with any one of their bytes
// replaced by a byte the framing treats specially, decode as the byte path decodes them, whole and split
// at the damaged byte: wherever a word, block or run ends, a stray delimiter, escape or code is met as the
// byte path meets it.
TEST_P(EscapingCodecTest, FramesDamagedAtAnyByteDecodeAsTheBytePathDoes)
{
    std::uint8_t const escaped = GetParam().escaped;
    std::vector<Bytes> payloads(5, Bytes(48, 0x41));
    for (std::size_t i = 0; i < 48; ++i) {
        payloads[0][i] = i % 2 ? payloads[0][i] : escaped;
        payloads[1][i] = i % 4 ? payloads[1][i] : escaped;
        payloads[2][i] = escaped;
        payloads[3][i] = i % 2 ? escaped : static_cast<std::uint8_t>(i / 2 * 11);
        payloads[4][i] = i % 11 < 3 ? escaped : payloads[4][i];
    }
    Bytes const next = GetParam().wire(1, 0xFF, {0x42, escaped, 0x43});
    for (std::size_t i = 0; i < payloads.size(); ++i) {
        auto const wire = GetParam().wire(0, 0xFF, payloads[i]) + next;
        for (std::size_t at = 0; at < wire.size(); ++at)
            for (std::uint8_t value : {std::uint8_t{0x00}, std::uint8_t{0x01}, std::uint8_t{0x02},
                                       std::uint8_t{0x03}, std::uint8_t{0x10}, std::uint8_t{0xFF}}) {
                if (wire[at] == value)
                    continue;
                Bytes damaged = wire;
                damaged[at] = value;
                auto const reference = decode_stream(
                    GetParam().kind, damaged, [] { return 1; }, SIZE_MAX);
                EXPECT_EQ(decode_stream(
                              GetParam().kind, damaged, [] { return SIZE_MAX; }, SIZE_MAX),
                          reference)
                    << "payload " << i << ", byte " << at << " made " << int(value);
                bool first = true;
                auto const splitThere = [&] {
                    return std::exchange(first, false) ? at : SIZE_MAX;
                };
                EXPECT_EQ(decode_stream(GetParam().kind, damaged, splitThere, SIZE_MAX), reference)
                    << "payload " << i << ", byte " << at << " made " << int(value) << ", split there";
            }
    }
}

// The encoders write words of payload, and escaped bytes in them, by tables; the frames must be exactly
// the framings' own.
TEST_P(EscapingCodecTest, EncodesEveryPayloadAsTheFramingDefinesIt)
{
    auto payloads = boundary_payloads();
    auto const meeting = payloads_meeting_their_crc(GetParam(), 0x42);
    payloads.insert(payloads.end(), meeting.begin(), meeting.end());
    auto const interleaved = interleaved_payloads(GetParam().escaped);
    payloads.insert(payloads.end(), interleaved.begin(), interleaved.end());
    std::mt19937 random(3);
    Bytes noise(1024);
    for (auto& byte : noise)
        byte = static_cast<std::uint8_t>(random());
    payloads.push_back(noise);
    payloads.push_back(Bytes(1024, GetParam().escaped));

    Link sender(GetParam().kind.make());
    for (std::size_t i = 0; i < payloads.size(); ++i)
        EXPECT_EQ(sender.encode(0x42, payloads[i]),
                  GetParam().wire(static_cast<std::uint8_t>(i), 0x42, payloads[i]))
            << "payload " << i << " of " << payloads[i].size() << " bytes";
}

INSTANTIATE_TEST_SUITE_P(DleAndCobs, EscapingCodecTest, testing::ValuesIn(ESCAPING_CODECS),
                         [](auto const& info) { return info.param.kind.name; });

// 0x7E frame with a given sequence number, frame type 0xFF and payload.
Bytes seven_e_frame(std::uint8_t sequence, Bytes const& payload)
{
    return cvu::test::seven_e_frame(sequence, 0xFF, payload);
}

TEST(SevenEDemarcatedCodecTest, LengthAboveLimitIsDroppedAndHuntResumes)
{
    Link link(std::make_unique<SevenEDemarcatedCodec>(256));
    link.feed(seven_e_frame(1, Bytes(257, 0x01)) + seven_e_frame(2, {0x0A}));
    EXPECT_EQ(link.portal.frames, (std::vector<ReceivedFrame>{{0xFF, {0x0A}}}));
    EXPECT_EQ(link.codecCount(codec_counter::FRAME_DROPPED), 1u);
    EXPECT_EQ(link.codecCount(codec_counter::FRAME_DELIVERED), 1u);
}

TEST(SevenEDemarcatedCodecTest, EmptyFrameIsDeliveredRightAfterItsLength)
{
    Link link(std::make_unique<SevenEDemarcatedCodec>(256));
    link.feed(seven_e_frame(0, {}));
    EXPECT_EQ(link.portal.frames, (std::vector<ReceivedFrame>{{0xFF, {}}}));
    link.feed(seven_e_frame(1, {0x33}));
    EXPECT_EQ(link.portal.frames.size(), 2u);
}

TEST(SevenEDemarcatedCodecTest, SequenceGapsAreCountedAndFramesStillDelivered)
{
    struct Case {
        std::vector<std::uint8_t> sequence;
        std::uint32_t errors;
    };
    for (auto const& [sequence, errors] : {Case{{1, 2, 4}, 1}, Case{{254, 255, 0}, 1}, Case{{0, 5, 6}, 0}}) {
        Link link(std::make_unique<SevenEDemarcatedCodec>(256));
        for (auto number : sequence)
            link.feed(seven_e_frame(number, {number}));
        EXPECT_EQ(link.portal.frames.size(), sequence.size());
        EXPECT_EQ(link.codecCount(codec_counter::SEQUENCE_ERROR), errors) << int(sequence.front());
    }
}

TEST(SevenEDemarcatedCodecTest, CrcMismatchAndNoRoomAreNotified)
{
    Link link(std::make_unique<SevenEDemarcatedCodec>(256));
    Bytes broken = seven_e_frame(1, {0x01});
    broken[2] ^= 0xFF;
    link.feed(broken);
    EXPECT_EQ(link.notifier.events(layer::CODEC, codec_event::CRC_MISMATCH), 1u);
    EXPECT_EQ(link.codecCount(codec_counter::FRAME_DROPPED), 1u);

    cvu::test::LimitedBuffer none(0);
    link.frame = &none;
    // The skipped payload is all 0x7E: none of it may open a frame.
    link.feed(seven_e_frame(2, Bytes(6, 0x7E)));
    EXPECT_EQ(link.notifier.events(layer::CODEC, codec_event::NO_ROOM), 1u);
    EXPECT_EQ(link.codecCount(codec_counter::FRAME_STARTED), 2u);

    // Only this codec also notifies a frame it cannot encode.
    EXPECT_TRUE(link.encode(0xFF, Bytes(65536, 0x01)).empty());
    EXPECT_EQ(link.notifier.events(layer::CODEC, codec_event::NO_ROOM), 2u);
    EXPECT_EQ(link.codecCount(codec_counter::ENCODE_REFUSED), 1u);
}

TEST(Dle16EscapedCodecTest, FirstFrameIsExpectedWithSequenceZero)
{
    Link link(std::make_unique<Dle16EscapedCodec>());
    Link sender(std::make_unique<Dle16EscapedCodec>());
    link.feed(sender.encode(0xFF, {0x01}));
    EXPECT_EQ(link.codecCount(codec_counter::SEQUENCE_ERROR), 0u);

    Link late(std::make_unique<Dle16EscapedCodec>());
    late.feed(sender.encode(0xFF, {0x02})); // sequence number 1
    EXPECT_EQ(late.codecCount(codec_counter::SEQUENCE_ERROR), 1u);
    EXPECT_EQ(late.portal.frames.size(), 1u);
}

TEST(Dle16EscapedCodecTest, FramingErrorsDropTheFrame)
{
    Bytes const good{0x10, 0x02, 0x00, 0xFF, 0x00, 0x03, 0x02, 0x00, 0x14, 0xC2, 0x88, 0x10, 0x03};
    struct Case {
        std::string name;
        Bytes wire;
    };
    std::vector<Case> const cases{
        // The DLE STX inside the frame is consumed with it: the bytes after it are hunted through.
        {"StartInsideFrame", {0x10, 0x02, 0x00, 0xFF, 0x10, 0x02, 0x00, 0x01, 0x05}},
        {"EscapedByteInsideFrame", {0x10, 0x02, 0x00, 0x10, 0x41}},
        // Within a payload, whose plain bytes are taken as a run.
        {"StartInsidePayload", {0x10, 0x02, 0x00, 0xFF, 0x00, 0x08, 0x41, 0x42, 0x43, 0x10, 0x02, 0x44}},
        {"EscapedByteInsidePayload", {0x10, 0x02, 0x00, 0xFF, 0x00, 0x08, 0x41, 0x42, 0x10, 0x41}},
        {"NoEnd", {0x10, 0x02, 0x00, 0xFF, 0x00, 0x00, 0xAB, 0xCD, 0x10, 0x10}},
    };
    for (auto const& [name, wire] : cases) {
        Link link(std::make_unique<Dle16EscapedCodec>());
        link.feed(wire + good);
        EXPECT_EQ(link.portal.frames, (std::vector<ReceivedFrame>{{0xFF, {0x02, 0x00, 0x14}}})) << name;
        EXPECT_EQ(link.codecCount(codec_counter::FRAME_DROPPED), 1u) << name;
    }
}

TEST(Mcobs1CodecTest, BrokenFramesAreDroppedAndDecodingResumes)
{
    Bytes const good{0x04, 0x03, 0xFF, 0x02, 0x04, 0x14, 0x68, 0x6A, 0x00};
    struct Case {
        std::string name;
        Bytes wire;
    };
    std::vector<Case> const cases{
        {"ZeroInsideBlock", {0x04, 0x03, 0x00}},
        {"ZeroInsideBlockOfPayload", {0x0A, 0x08, 0xFF, 0x41, 0x42, 0x00}},
        {"EndsBeforeComplete", {0x03, 0x05, 0xFF, 0x00}},
        // The last block claims one byte more than the frame needs: discarded up to the next zero.
        {"BlockBeyondFrame", {0x04, 0x03, 0xFF, 0x02, 0x06, 0x14, 0x68, 0x6A, 0x33, 0x01, 0x00}},
        {"SecondLengthByteHasBit7", {0x04, 0x81, 0x80, 0xFF, 0x00}},
    };
    for (auto const& [name, wire] : cases) {
        Link link(std::make_unique<Mcobs1Codec>());
        link.feed(wire + good);
        EXPECT_EQ(link.portal.frames, (std::vector<ReceivedFrame>{{0xFF, {0x02, 0x00, 0x14}}})) << name;
        EXPECT_EQ(link.codecCount(codec_counter::FRAME_DROPPED), 1u) << name;
    }
}

} // namespace
