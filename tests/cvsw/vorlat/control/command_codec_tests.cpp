/*
 * Checks the byte layout of control commands in both directions and the name lookups for user
 * roles and product types. Commands are built in memory and encoded, then compared with literal
 * byte lists; separately, literal messages are decoded and their fields compared. Because neither
 * direction feeds the other, a mistake mirrored in encoder and decoder still shows up. Messages
 * open with three header bytes whose first byte carries the mode: 0x02 for GET, 0x42 for SET, 0x82
 * for INF and 0xC2 for an error reply. Decoding yields a null pointer when a message is refused,
 * so tests mostly assert the pointer before reading fields.
 */
#include "cvsw/vorlat/control/device_information_commands.h"
#include "cvsw/vorlat/control/feature_unlocks_command.h"
#include "cvsw/vorlat/control/file_transfer_commands.h"
#include "cvsw/vorlat/control/installation_commands.h"
#include "cvsw/vorlat/control/login_commands.h"
#include "cvsw/vorlat/control/product_type_command.h"
#include "cvsw/vorlat/control/readiness_commands.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace {

using namespace cvsw::vorlat::control;
using Bytes = std::vector<std::uint8_t>;

// A plain function pointer, so free encoder functions and explicit instantiations of encoder
// templates can both be passed.
template <typename Cmd> using Encoder = void (*)(Cmd const&, cvsw::EndianInserter&);

// Cmd is deduced from the encoder and from the command, so pairing an encoder with the wrong
// command type fails to compile. The result includes the header, since the encoder writes the
// whole message.
template <typename Cmd> Bytes encode(Encoder<Cmd> encoder, Cmd const& command) {
    Bytes bytes;
    cvsw::EndianInserter out(bytes);
    encoder(command, out);
    return bytes;
}

// Starts from a default-constructed command, so fields that fill leaves alone keep their defaults.
// The mode is set before fill runs, which means fill could still override it.
template <typename Cmd> Cmd make(Mode mode, std::function<void(Cmd&)> const& fill = {}) {
    Cmd command;
    command.mode = mode;
    // An empty std::function throws when called, so the default argument has to be tested first.
    if (fill)
        fill(command);
    return command;
}

// Splits the message as a receiver would: the mode comes from byte 0 and the extractor sees only
// the body behind the header. The message must hold at least HEADER_SIZE bytes, because the
// subtraction is unsigned and would wrap. The command id bytes are not consulted; the caller picks
// the type through Cmd.
template <typename Cmd> std::unique_ptr<Cmd> decode(Bytes const& message) {
    cvsw::BigEndianByteExtractor in(message.data() + HEADER_SIZE, message.size() - HEADER_SIZE);
    return decode_command<Cmd>(in, mode_of_header(message[0]));
}

// The member order matters: the tables use aggregate initialisation and the loops unpack the
// members by position.
struct EncodeCase {
    std::string name;
    Bytes encoded;
    Bytes expected;
};

TEST(CommandCodecTest, RequestsAndRepliesEncodeToTheirBytes) {
    using FilePut = FilePutLpdChunkCommand;
    // Each encoder runs while this table is being built, so the loop below only compares finished
    // byte vectors.
    std::vector<EncodeCase> const cases{
        {"product type GET", encode(encodeProductTypeCommand, ProductTypeCommand{}), {0x02, 0x00, 0x14}},
        {"product type INF",
         encode(encodeProductTypeCommand, make<ProductTypeCommand>(Mode::INF,
                                                                   [](auto& c) {
                                                                       // Each value takes two bytes, high byte first: 115
                                                                       // is 0x0073 and goes out as 0x00, 0x73.
                                                                       c.productType = 115;
                                                                       c.word2 = 1;
                                                                       c.word3 = 2;
                                                                   })),
         {0x82, 0x00, 0x14, 0x00, 0x73, 0x00, 0x01, 0x00, 0x02}},
        {"software version GET",
         encode(encodeSoftwareVersionCommand, SoftwareVersionCommand{}),
         {0x02, 0x00, 0x03}},
        {"hardware version GET",
         encode(encodeHardwareVersionCommand, HardwareVersionCommand{}),
         {0x02, 0x00, 0x23}},
        {"verification code GET",
         encode(encodeUserVerificationCodeCommand, UserVerificationCodeCommand{}),
         {0x02, 0x00, 0x38}},
        {"serial number GET", encode(encodeSerialNumberCommand, SerialNumberCommand{}), {0x02, 0x00, 0x11}},
        {"software version INF",
         encode(encodeSoftwareVersionCommand, make<SoftwareVersionCommand>(Mode::INF,
                                                                           [](auto& c) {
                                                                               c.major = 1;
                                                                               c.minor = 2;
                                                                               c.patch = 3;
                                                                               // The build number is two bytes wide, unlike the
                                                                               // single-byte parts before it. Its two halves differ
                                                                               // so that swapped byte order would be noticed.
                                                                               c.build = 0x0405;
                                                                           })),
         {0x82, 0x00, 0x03, 0x01, 0x02, 0x03, 0x04, 0x05}},
        {"product model GET", encode(encodeProductModelCommand, ProductModelCommand{}), {0x02, 0x00, 0x6E}},
        {"validity GET",
         encode(encodeUpgradeableComponentValidityCommand, UpgradeableComponentValidityCommand{}),
         {0x02, 0x00, 0x6F}},
        {"validity INF, bool written as 1",
         encode(encodeUpgradeableComponentValidityCommand,
                make<UpgradeableComponentValidityCommand>(Mode::INF,
                                                          [](auto& c) {
                                                              // The flag fills one byte, and the two masks follow
                                                              // as four bytes each, high byte first, so 5 becomes
                                                              // 0, 0, 0, 5.
                                                              c.complete = true;
                                                              c.validFlags = 5;
                                                              c.validMask = 0x01020304;
                                                          })),
         {0x82, 0x00, 0x6F, 0x01, 0, 0, 0, 5, 0x01, 0x02, 0x03, 0x04}},
        {"file offset query",
         encode(encodeFilePutLpdCommand<LpdVector<unsigned short>>,
                make<FilePut>(Mode::GET, [](auto& c) { c.fileId = 7; })),
         {0x02, 0x00, 0x4E, 0x00, 0x07}},
        {"file chunk",
         encode(encodeFilePutLpdCommand<LpdVector<unsigned short>>,
                make<FilePut>(Mode::SET,
                              [](auto& c) {
                                  // 258 is 0x0102 and gives 0x01, 0x02; the offset 1024 is
                                  // 0x00000400 in four bytes. The data is preceded by its length
                                  // in two bytes, 0x00, 0x02, matching the unsigned short in the
                                  // encoder's template argument. A GET sends the file id alone.
                                  c.fileId = 258;
                                  c.offset = 1024;
                                  c.data.bytes = {0xAA, 0xBB};
                              })),
         {0x42, 0x00, 0x4E, 0x01, 0x02, 0x00, 0x00, 0x04, 0x00, 0x00, 0x02, 0xAA, 0xBB}},
        {"reset to bootloader",
         encode(encodeSoftwareResetToBootloaderCommand, make<SoftwareResetToBootloaderCommand>(Mode::SET)),
         {0x42, 0x00, 0x13}},
        {"reset",
         encode(encodeSoftwareResetCommand, make<SoftwareResetCommand>(Mode::SET)),
         {0x42, 0x00, 0x05}},
        {"upgrade indication GET",
         encode(encodeIndicateFirmwareUpgradeCommand, IndicateFirmwareUpgradeCommand{}),
         {0x02, 0x00, 0x72}},
        {"upgrade indication SET on",
         encode(encodeIndicateFirmwareUpgradeCommand,
                make<IndicateFirmwareUpgradeCommand>(Mode::SET, [](auto& c) { c.indicate = true; })),
         {0x42, 0x00, 0x72, 0x01}},
        {"upgrade indication SET off",
         encode(encodeIndicateFirmwareUpgradeCommand, make<IndicateFirmwareUpgradeCommand>(Mode::SET)),
         {0x42, 0x00, 0x72, 0x00}},
        {"settings record GET",
         encode(encodeStoreUserSettingsRecordCommand,
                make<StoreUserSettingsRecordCommand>(Mode::GET,
                                                     [](auto& c) {
                                                         // The GET carries the version too, so its body is
                                                         // the same as that of the SET below and only the
                                                         // mode byte differs.
                                                         c.version = {6, 1, 0};
                                                     })),
         {0x02, 0x00, 0x69, 0x06, 0x01, 0x00}},
        {"settings record SET",
         encode(encodeStoreUserSettingsRecordCommand,
                make<StoreUserSettingsRecordCommand>(Mode::SET,
                                                     [](auto& c) {
                                                         c.version = {6, 1, 0};
                                                     })),
         {0x42, 0x00, 0x69, 0x06, 0x01, 0x00}},
    };
    // EXPECT rather than ASSERT lets the remaining cases run after a mismatch, and the name tells
    // which one failed.
    for (auto const& [name, encoded, expected] : cases)
        EXPECT_EQ(encoded, expected) << name;
}

TEST(CommandCodecTest, RepliesDecodeTheirBodies) {
    auto const productType =
        decode<ProductTypeCommand>({0x82, 0x00, 0x14, 0x00, 0x73, 0x00, 0x01, 0x00, 0x02});
    ASSERT_TRUE(productType);
    EXPECT_EQ(std::tuple(productType->productType, productType->word2, productType->word3),
              std::tuple(115, 1, 2));

    // The body needs five bytes and six are given. The build is 0x0007, and the trailing 0xEE must
    // be ignored rather than cause a refusal, so longer replies still decode.
    auto const version =
        decode<SoftwareVersionCommand>({0x82, 0x00, 0x03, 0x06, 0x01, 0x02, 0x00, 0x07, 0xEE});
    ASSERT_TRUE(version);
    EXPECT_EQ(std::tuple(version->major, version->minor, version->patch, version->build),
              std::tuple(6, 1, 2, 7));

    // 0x000186A0 in the next check is 65536 + 34304 + 160 = 100000, which confirms a four-byte
    // value read high byte first.
    EXPECT_EQ(decode<HardwareVersionCommand>({0x82, 0x00, 0x23, 0x05})->hardwareVersion, 5);
    EXPECT_EQ(
        decode<UserVerificationCodeCommand>({0x82, 0x00, 0x38, 0x00, 0x01, 0x86, 0xA0})->userVerificationCode,
        100000u);

    // Sixteen falling values, 0xF0 down to 0xE1, are all different, so a shifted or reordered copy
    // cannot pass unnoticed.
    Bytes serialReply{0x82, 0x00, 0x11};
    for (std::uint8_t byte = 0; byte < 16; ++byte)
        serialReply.push_back(static_cast<std::uint8_t>(0xF0 - byte));
    auto const serial = decode<SerialNumberCommand>(serialReply);
    ASSERT_TRUE(serial);
    EXPECT_EQ(Bytes(serial->serialNumber.begin(), serial->serialNumber.end()),
              Bytes(serialReply.begin() + 3, serialReply.end()));

    // The first body byte is 2, not 1, and must still read as true, although the encoder writes
    // true as 1.
    auto const validity =
        decode<UpgradeableComponentValidityCommand>({0x82, 0x00, 0x6F, 0x02, 0, 0, 0, 5, 0, 0, 0, 7});
    ASSERT_TRUE(validity);
    EXPECT_EQ(std::tuple(validity->complete, validity->validFlags, validity->validMask),
              std::tuple(true, 5u, 7u));

    // The INF body is three bytes long, while the SET form carries a single byte.
    auto const indication = decode<IndicateFirmwareUpgradeCommand>({0x82, 0x00, 0x72, 0x00, 0x05, 0x01});
    ASSERT_TRUE(indication);
    EXPECT_EQ(std::tuple(indication->indicate, indication->upgradeAllowed, indication->upgradeIndicated),
              std::tuple(false, true, true));

    // Two more bytes follow the three version bytes in a reply, filling supported and status.
    auto const record =
        decode<StoreUserSettingsRecordCommand>({0x82, 0x00, 0x69, 0x06, 0x01, 0x00, 0x01, 0x02});
    ASSERT_TRUE(record);
    EXPECT_EQ(record->version, (RecordVersion{6, 1, 0}));
    EXPECT_TRUE(record->supported);
    EXPECT_EQ(record->status, StoreUserSettingsRecordCommand::STORED);

    // The offset 0x00001000 is 4096. A zero length is valid and gives empty data, as in an answer
    // to an offset query.
    auto const offset =
        decode<FilePutLpdChunkCommand>({0x82, 0x00, 0x4E, 0x00, 0x07, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00});
    ASSERT_TRUE(offset);
    EXPECT_EQ(std::tuple(offset->fileId, offset->offset, offset->data.bytes.size()),
              std::tuple(7, 4096u, 0u));
}

// Most bodies here stop one or a few bytes early, and each must give a null pointer instead of a
// partly filled command. Compare the error replies in the next test, where a missing body is
// accepted.
TEST(CommandCodecTest, RepliesShortOfTheirBodyAreDropped) {
    EXPECT_FALSE(decode<ProductTypeCommand>({0x82, 0x00, 0x14, 0x00, 0x73, 0x00, 0x01}));
    EXPECT_FALSE(decode<SoftwareVersionCommand>({0x82, 0x00, 0x03, 0x06, 0x01, 0x02, 0x00}));
    EXPECT_FALSE(decode<HardwareVersionCommand>({0x82, 0x00, 0x23}));
    EXPECT_FALSE(decode<UserVerificationCodeCommand>({0x82, 0x00, 0x38, 0x00, 0x01, 0x86}));
    // Fifteen of the sixteen serial number bytes.
    EXPECT_FALSE(decode<SerialNumberCommand>(
        Bytes{0x82, 0x00, 0x11, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}));
    EXPECT_FALSE(decode<ProductModelCommand>({0x82, 0x00, 0x6E}));
    EXPECT_FALSE(decode<UpgradeableComponentValidityCommand>({0x82, 0x00, 0x6F, 0x01, 0, 0, 0, 5}));
    EXPECT_FALSE(decode<IndicateFirmwareUpgradeCommand>({0x82, 0x00, 0x72, 0x00, 0x01}));
    EXPECT_FALSE(decode<IndicateFirmwareUpgradeCommand>({0x42, 0x00, 0x72})); // a SET without its byte
    EXPECT_FALSE(decode<StoreUserSettingsRecordCommand>({0x82, 0x00, 0x69, 0x06, 0x01, 0x00, 0x01}));
    // A GET is checked as well: only two of its three version bytes are present.
    EXPECT_FALSE(decode<StoreUserSettingsRecordCommand>({0x02, 0x00, 0x69, 0x06, 0x01}));
    // The length field says 10 (0x000A) but only four data bytes follow, so the prefix is checked
    // against what is really left.
    EXPECT_FALSE(
        decode<FilePutLpdChunkCommand>({0x82, 0x00, 0x4E, 0x00, 0x07, 0, 0, 0, 0, 0x00, 0x0A, 1, 2, 3, 4}));
}

// After the header, an error reply has the error code, the mode of the failed request and four
// more bytes; the command's own body comes after those and may be partial or absent. The mode is a
// plain number here, 1 for SET and 2 for INF, equal to the top two bits of the header bytes 0x42
// and 0x82.
TEST(CommandCodecTest, ErrorRepliesKeepWhatArrived) {
    auto const version =
        decode<SoftwareVersionCommand>({0xC2, 0x00, 0x03, 0x04, 0x02, 0x00, 0x00, 0x00, 0x00});
    ASSERT_TRUE(version);
    EXPECT_EQ(version->errorCode, ErrorCode::UNAUTHORISED);
    EXPECT_EQ(version->requestMode, Mode::INF);

    // The version arrived and is kept, while the two fields behind it are missing and stay false
    // and 0.
    auto const record =
        decode<StoreUserSettingsRecordCommand>({0xC2, 0x00, 0x69, 0x08, 0x02, 0, 0, 0, 0, 0x06, 0x01, 0x00});
    ASSERT_TRUE(record);
    EXPECT_EQ(record->version, (RecordVersion{6, 1, 0}));
    EXPECT_FALSE(record->supported);
    EXPECT_EQ(record->status, 0);

    auto const chunk = decode<FilePutLpdChunkCommand>({0xC2, 0x00, 0x4E, 0x04, 0x01, 0, 0, 0, 0});
    ASSERT_TRUE(chunk);
    EXPECT_EQ(chunk->errorCode, ErrorCode::UNAUTHORISED);
    EXPECT_EQ(chunk->requestMode, Mode::SET);

    // A serial number cut short keeps the bytes that did arrive.
    auto const serial = decode<SerialNumberCommand>({0xC2, 0x00, 0x11, 0x08, 0x02, 0, 0, 0, 0, 0xAB, 0xCD});
    // The thirdbyte did not arrive, so that element has to read as zero.
    ASSERT_TRUE(serial);
    EXPECT_EQ(std::tuple(serial->serialNumber[0], serial->serialNumber[1], serial->serialNumber[2]),
              std::tuple(0xAB, 0xCD, 0x00));
}

// Covers encoding, decoding and refusal of short bodies for the login commands and the feature
// unlocks. Their variable-length fields use a one-byte length, where file chunks use two.
TEST(CommandCodecTest, LoginCommandsTravelAsTheirBodiesSay) {
    std::vector<EncodeCase> const cases{
        {"status GET", encode(encodeUserLoginStatusCommand, UserLoginStatusCommand{}), {0x02, 0x00, 0x52}},
        {"session GET",
         encode(encodeUserLoginSessionCommand<LpdVector<unsigned char>>,
                make<ByteLoginSessionCommand>(Mode::GET, [](auto& c) { c.hashAlgorithm = 1; })),
         {0x02, 0x00, 0x51, 0x01}},
        {"login SET",
         encode(encodeUserLoginCommand<LpdVector<unsigned char>>,
                make<ByteLoginCommand>(Mode::SET,
                                       [](auto& c) {
                                           // The body is session id 9, role 1 for OPERATOR, length
                                           // 2 and then the two response bytes.
                                           c.sessionId = 9;
                                           c.user = UserRole::OPERATOR;
                                           c.response.bytes = {0xAB, 0xCD};
                                       })),
         {0x42, 0x00, 0x50, 0x09, 0x01, 0x02, 0xAB, 0xCD}},
        {"logout SET",
         encode(encodeUserLogoutCommand,
                make<UserLogoutCommand>(Mode::SET, [](auto& c) { c.users = user_mask(UserRole::OPERATOR); })),
         {0x42, 0x00, 0x53, 0x02}},
        {"feature unlocks GET",
         encode(encodeFeatureUnlocksCommand, FeatureUnlocksCommand{}),
         {0x02, 0x00, 0x4B}},
    };
    for (auto const& [name, encoded, expected] : cases)
        EXPECT_EQ(encoded, expected) << name;

    auto const status = decode<UserLoginStatusCommand>({0x82, 0x00, 0x52, 0x01, 0x06, 0x07});
    ASSERT_TRUE(status);
    EXPECT_EQ(std::tuple(status->hashAlgorithm, status->loggedInUsers, status->reserved),
              std::tuple(1, 6, 7));

    // The length byte 0xFF is 255, the most a one-byte prefix can express, so this is the largest
    // session data possible.
    Bytes sessionReply{0x82, 0x00, 0x51, 0x01, 0x2A, 0xFF};
    for (int i = 0; i < 255; ++i)
        sessionReply.push_back(static_cast<std::uint8_t>(i));
    auto const session = decode<ByteLoginSessionCommand>(sessionReply);
    ASSERT_TRUE(session);
    EXPECT_EQ(session->sessionId, 0x2A);
    // Skips three header bytes, the hash algorithm, the session id and the length byte.
    EXPECT_EQ(session->sessionData.bytes, Bytes(sessionReply.begin() + 6, sessionReply.end()));
    // Empty session data is a valid reply, distinct from the null pointer of a refused one.
    auto const emptySession = decode<ByteLoginSessionCommand>({0x82, 0x00, 0x51, 0x01, 0x2A, 0x00});
    ASSERT_TRUE(emptySession);
    EXPECT_TRUE(emptySession->sessionData.bytes.empty());

    auto const login = decode<ByteLoginCommand>({0x82, 0x00, 0x50, 0x09, 0x01, 0x01, 0xEE});
    ASSERT_TRUE(login);
    EXPECT_EQ(std::tuple(login->sessionId, login->user, login->response.bytes),
              std::tuple(9, UserRole::OPERATOR, Bytes{0xEE}));
    // A logout reply needs two body bytes; the same message with one is refused further down.
    EXPECT_TRUE(decode<UserLogoutCommand>({0x82, 0x00, 0x53, 0x00, 0x00}));

    // Two four-byte values: 0, 0, 0, 15 is 15 and 0, 0, 1, 5 is 0x105.
    auto const unlocks = decode<FeatureUnlocksCommand>({0x82, 0x00, 0x4B, 0, 0, 0, 15, 0, 0, 1, 5});
    ASSERT_TRUE(unlocks);
    EXPECT_EQ(std::tuple(unlocks->unlockFlags, unlocks->unlockMask), std::tuple(15u, 0x105u));

    EXPECT_FALSE(decode<UserLoginStatusCommand>({0x82, 0x00, 0x52, 0x01, 0x06}));
    // The length byte promises three data bytes and two follow.
    EXPECT_FALSE(decode<ByteLoginSessionCommand>({0x82, 0x00, 0x51, 0x01, 0x2A, 0x03, 1, 2}));
    // The message ends before the length byte of the response.
    EXPECT_FALSE(decode<ByteLoginCommand>({0x82, 0x00, 0x50, 0x09, 0x01}));
    EXPECT_FALSE(decode<UserLogoutCommand>({0x82, 0x00, 0x53, 0x00}));
    EXPECT_FALSE(decode<FeatureUnlocksCommand>({0x82, 0x00, 0x4B, 0, 0, 0, 15, 0, 0, 1}));
}

TEST(UserRoleTest, Names) {
    EXPECT_STREQ(to_cstr(UserRole::OPERATOR), "OPERATOR");
    EXPECT_STREQ(to_cstr(UserRole::PRODUCT_SPECIFIC_B), "PRODUCT_SPECIFIC_B");
    // A value without a name gives a printable fallback string, not a null pointer.
    EXPECT_STREQ(to_cstr(static_cast<UserRole>(8)), "?INVALID_USER?");
}

TEST(ProductTypeIdTest, Names) {
    EXPECT_STREQ(cvsw::vorlat::to_cstr(0), "RESERVED");
    EXPECT_STREQ(cvsw::vorlat::to_cstr(114), "PELLAM_CONTROL_POD_BOOTLOADER");
    EXPECT_STREQ(cvsw::vorlat::to_cstr(115), "PELLAM_CONTROL_POD");
    EXPECT_STREQ(cvsw::vorlat::to_cstr(161), "NORDIC_BLUETOOTH_LE_GATEWAY");
    EXPECT_STREQ(cvsw::vorlat::to_cstr(174), "QUELLA_CONTROL_BOX_DIAGNOSTIC");
    // The first fourteen are gaps inside the range 0 to 174; 175 and 65535 lie beyond the last
    // named id, 65535 being the largest 16-bit value.
    for (cvsw::vorlat::ProductTypeId const unnamed :
         {30, 33, 34, 42, 45, 51, 53, 54, 55, 94, 120, 163, 171, 172, 175, 65535})
        EXPECT_STREQ(cvsw::vorlat::to_cstr(unnamed), "?INVALID_PRODUCT_TYPE_ID?") << unnamed;
    int named = 0;
    // Counts the named ids, each true comparison adding 1. The std::string wrapper makes !=
    // compare text, since two char pointers would be compared by address.
    for (int id = 0; id <= 174; ++id)
        named += std::string(cvsw::vorlat::to_cstr(static_cast<cvsw::vorlat::ProductTypeId>(id))) !=
                 "?INVALID_PRODUCT_TYPE_ID?";
    // There are 175 ids from 0 to 174 and 14 of them are gaps, leaving 161. Naming one of the gaps
    // means taking it out of the list above and lowering the 14.
    EXPECT_EQ(named, 175 - 14);
}

} // namespace
