/*
 * Pins the byte layout of control messages by encoding records and decoding hand-written bytes.
 * The first byte holds the mode in its top two bits and the group in the lower six, so 0x82 is INF
 * for group 2; a two-byte id follows, high byte first. decode passes the header's mode on to the
 * reader, because the mode decides which fields follow. An ERR message carries an error part ahead
 * of the body and may be cut short, where an INF body may not.
 */
#include "cvsw/vorlat/control/command_ids.h"
#include "cvsw/vorlat/control/control_message.h"
#include "tests/support/sample_commands.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace cvsw::vorlat::control;
using cvu::test::ChunkCommand;
using cvu::test::SessionCommand;
using cvu::test::WordsCommand;
using Bytes = std::vector<std::uint8_t>;

template <typename Cmd> Bytes encode(Cmd const& command) {
    Bytes bytes;
    cvsw::EndianInserter out(bytes);
    encode_command(command, out);
    return bytes;
}

// Decodes a whole message as the control centre does: header split off, reader over the rest.
template <typename Cmd> std::unique_ptr<Cmd> decode(Bytes const& message) {
    // The message must hold at least HEADER_SIZE bytes; with fewer, the unsigned subtraction would
    // wrap to a huge length.
    cvsw::BigEndianByteExtractor in(message.data() + HEADER_SIZE, message.size() - HEADER_SIZE);
    return decode_command<Cmd>(in, mode_of_header(message[0]));
}

template <typename Cmd> Cmd make(Mode mode) {
    Cmd command;
    command.mode = mode;
    return command;
}

TEST(ControlMessageTest, NewRecordHasNoErrorPart) {
    WordsCommand const command;
    EXPECT_EQ(command.group, 2);
    EXPECT_EQ(command.id, command_id::PRODUCT_TYPE);
    EXPECT_EQ(command.errorCode, ErrorCode::NONE);
    EXPECT_EQ(command.requestMode, Mode::ERR);
    EXPECT_EQ(command.effectiveMode(), Mode::GET);
    EXPECT_EQ(encode(command), (Bytes{0x02, 0x00, 0x14}));
}

TEST(ControlMessageTest, ErrorReplyRoundTrips) {
    // Behind the id come error code 4, request mode 0 (GET) and four data bytes. No body follows,
    // since the request was a GET.
    Bytes const wire{0xC2, 0x00, 0x14, 0x04, 0x00, 0x01, 0x02, 0x03, 0x04};
    auto const reply = decode<WordsCommand>(wire);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->mode, Mode::ERR);
    EXPECT_EQ(reply->errorCode, ErrorCode::UNAUTHORISED);
    EXPECT_EQ(reply->requestMode, Mode::GET);
    EXPECT_EQ(reply->errorData, (std::array<std::uint8_t, 4>{0x01, 0x02, 0x03, 0x04}));
    EXPECT_EQ(encode(*reply), wire);
}

TEST(ControlMessageTest, ShortErrorReplyKeepsDefaultsForWhatIsMissing) {
    struct Case {
        Bytes wire;
        ErrorCode code;
        Mode requestMode;
        std::uint16_t first; // of an INF body behind the error part
    };
    // The wire lengths 3, 4, 7 and 12 differ, so the size printed on failure tells which case
    // broke. The third stops two bytes into the error data, yet code and request mode survive.
    for (auto const& [wire, code, requestMode, first] : {
             Case{{0xC2, 0x00, 0x14}, ErrorCode::NONE, Mode::ERR, 0},
             Case{{0xC2, 0x00, 0x14, 0x07}, ErrorCode::TIMEOUT, Mode::ERR, 0},
             Case{{0xC2, 0x00, 0x14, 0x04, 0x02, 0x01, 0x02}, ErrorCode::UNAUTHORISED, Mode::INF, 0},
             // Error part complete, INF body cut short: still delivered, with what was read.
             Case{{0xC2, 0x00, 0x14, 0x08, 0x02, 0, 0, 0, 0, 0x00, 0x73, 0x00},
                  ErrorCode::FAILED,
                  Mode::INF,
                  0x73},
         }) {
        auto const reply = decode<WordsCommand>(wire);
        ASSERT_TRUE(reply) << wire.size();
        EXPECT_EQ(reply->errorCode, code) << wire.size();
        EXPECT_EQ(reply->requestMode, requestMode) << wire.size();
        EXPECT_EQ(reply->first, first) << wire.size();
        // In the last case a single byte is left for second, which stays 0.
        EXPECT_EQ(reply->second, 0) << wire.size();
    }
}

TEST(ControlMessageTest, BodyIsReadForItsModeAndShortBodiesAreDropped) {
    auto const full =
        decode<WordsCommand>({0x82, 0x00, 0x14, 0x00, 0x73, 0x00, 0x01, 0x00, 0x02, 0xEE, 0xEE});
    ASSERT_TRUE(full);
    EXPECT_EQ(std::tuple(full->first, full->second, full->third), std::tuple(115, 1, 2));

    // The third word has one of its two bytes. Unlike an ERR reply, an INF message then yields no
    // record at all.
    EXPECT_FALSE(decode<WordsCommand>({0x82, 0x00, 0x14, 0x00, 0x73, 0x00, 0x01, 0x00}));
    EXPECT_TRUE(decode<WordsCommand>({0x02, 0x00, 0x14})); // GET carries no body
}

TEST(ControlMessageTest, LengthPrefixedVectors) {
    ChunkCommand chunk = make<ChunkCommand>(Mode::SET);
    // On the wire 258 becomes 01 02 and 1024 becomes 00 00 04 00; the data bytes follow a two-byte
    // count, 00 02.
    chunk.fileId = 258;
    chunk.offset = 1024;
    chunk.data.bytes = {0xAA, 0xBB};
    EXPECT_EQ(encode(chunk),
              (Bytes{0x42, 0x00, 0x4E, 0x01, 0x02, 0x00, 0x00, 0x04, 0x00, 0x00, 0x02, 0xAA, 0xBB}));

    ChunkCommand query = make<ChunkCommand>(Mode::GET);
    query.fileId = 7;
    EXPECT_EQ(encode(query), (Bytes{0x02, 0x00, 0x4E, 0x00, 0x07}));

    auto const reply =
        decode<ChunkCommand>({0x82, 0x00, 0x4E, 0x00, 0x07, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00});
    ASSERT_TRUE(reply);
    EXPECT_EQ(std::tuple(reply->fileId, reply->offset, reply->data.bytes.size()), std::tuple(7, 4096u, 0u));

    // The session vector is counted in one byte, 03, where the chunk data uses two.
    SessionCommand session = make<SessionCommand>(Mode::INF);
    session.session.bytes = {0x01, 0x02, 0x03};
    Bytes const wire = encode(session);
    EXPECT_EQ(wire, (Bytes{0x82, 0x00, 0x51, 0x03, 0x01, 0x02, 0x03}));
    EXPECT_EQ(decode<SessionCommand>(wire)->session, session.session);
}

TEST(ControlMessageTest, VectorLongerThanTheBytesLeftFailsZeroFilled) {
    // The count 00 0A asks for 10 bytes but four remain. The vector still ends up 10 long and
    // zeroed, with none of the partial data, so the reader's failed state is what tells this from
    // real zeros.
    Bytes const body{0x00, 0x0A, 0x01, 0x02, 0x03, 0x04};
    cvsw::BigEndianByteExtractor in(body.data(), body.size());
    LpdVector<unsigned short> vector;
    vector.get(in);
    EXPECT_TRUE(in.failed());
    EXPECT_EQ(vector.bytes, Bytes(10, 0x00));

    // So an INF reply announcing 10 data bytes and carrying 4 never decodes.
    EXPECT_FALSE(decode<ChunkCommand>({0x82, 0x00, 0x4E, 0x00, 0x07, 0, 0, 0, 0, 0x00, 0x0A, 1, 2, 3, 4}));
}

TEST(ControlMessageTest, Names) {
    EXPECT_STREQ(to_cstr(Mode::GET), "GET");
    EXPECT_STREQ(to_cstr(Mode::ERR), "ERR");
    // Two bits cannot hold a mode of 4, so this value comes from a cast and never from a header.
    EXPECT_STREQ(to_cstr(static_cast<Mode>(4)), "?INVALID_CONTROL_MODE?");
    EXPECT_STREQ(to_cstr(ErrorCode::NONE), "NONE");
    EXPECT_STREQ(to_cstr(ErrorCode::UNAUTHORISED), "UNAUTHORISED");
    EXPECT_STREQ(to_cstr(ErrorCode::UNSUPPORTED_OPERATION), "UNSUPPORTED_OPERATION");
    EXPECT_STREQ(to_cstr(static_cast<ErrorCode>(11)), "?INVALID_VORLAT_ERROR?");
    EXPECT_STREQ(to_cstr(static_cast<ErrorCode>(255)), "?INVALID_VORLAT_ERROR?");
}

} // namespace
