/*
 * Checks the parsers and strict validators of detector location strings with two tables of cases.
 * In the first, the record type held by a variant selects the parser overload, so one loop serves
 * five kinds of location. The second calls two validators through a function pointer. Both loops
 * capture the messages of each case separately and compare them with the result, so a refusal must
 * give exactly the listed message, or none where the table lists none.
 */
#include "fwup/connection/detector_location.h"
#include "tests/support/message_capture.h"

#include <gtest/gtest.h>

#include <variant>

namespace fwup {
namespace {

using AnyLocationInfo = std::variant<HidLocationInfo, SerialLocationInfo, TcpLocationInfo,
                                     VorlatCommanderLocationInfo, TunnelInfo>;

// `expected` picks the parser; for a location that must be refused it is an empty record of that kind.
struct ParseCase {
    QString location;
    AnyLocationInfo expected;
    // When false, only the return value and the message are checked; whatever the parser left in
    // the record is not compared.
    bool valid;
    QString message; // the one debug message expected, or empty for none
};

// An empty `message` means no message at all.
void expect_only_message(cvu::test::MessageCapture const& capture, QString const& message)
{
    // Joining with '|' makes a failure print readable text, and an unexpected extra message fails
    // the check just as a missing one does.
    QStringList const expected = message.isEmpty() ? QStringList() : QStringList{message};
    EXPECT_EQ(capture.texts().join('|').toStdString(), expected.join('|').toStdString());
}

// The VK_M2M cases spell this UUID both with and without braces and expect the same value from
// each.
QUuid const DEVICE_UUID = QUuid::fromString(QStringLiteral("{6f1c1f4e-2a7b-4d5e-9c3a-1b2c3d4e5f60}"));

// For HID, SRL and TCP_CLIENT, the prefix of another kind is refused without a message, while the
// right prefix with bad contents gives one. Prefixes are matched in exact case, so "hid::" and
// "tnlv3::" count as other kinds.
TEST(DetectorLocationTest, ParsesAndRefusesEveryKind)
{
    // VID and PID are hexadecimal with or without 0x and must fit 16 bits: 10000 means 0x10000 and
    // is refused. Ports are decimal, so 0x50 is refused and 65535 is the largest taken. An empty
    // HID path is accepted, but a tunnel with nothing after its forwarding port is not. With two
    // tunnel prefixes only the outer one is taken off; the inner one stays in the remaining
    // location.
    std::vector<ParseCase> const cases = {
        // HID
        {"HID::0x1a2b::0x1111::IOService:/a/b", HidLocationInfo{0x1A2B, 0x1111, "IOService:/a/b"}, true, {}},
        {"HID::1A2B::1111::IOService:/a/b", HidLocationInfo{0x1A2B, 0x1111, "IOService:/a/b"}, true, {}},
        {"HID::0X00aB::0x1110::", HidLocationInfo{0x00AB, 0x1110, ""}, true, {}},
        {"HID::0x1a2b::0x1111", HidLocationInfo{}, false, "HID detector location information is Invalid"},
        {"HID::0x1a2b::0x1111::a::b", HidLocationInfo{}, false,
         "HID detector location information is Invalid"},
        {"HID::0xg1::0x1111::p", HidLocationInfo{}, false, "Cannot convert VID string to quint16."},
        {"HID::0x1a2b::0x11111::p", HidLocationInfo{}, false, "Cannot convert PID string to quint16."},
        {"HID::0x1a2b::-1::p", HidLocationInfo{}, false, "Cannot convert PID string to quint16."},
        {"hid::0x1a2b::0x1111::p", HidLocationInfo{}, false, {}},
        {"", HidLocationInfo{}, false, {}},
        // SRL
        {"SRL::0x1a2b::0x1301::ttyACM0::/dev/ttyACM0",
         SerialLocationInfo{0x1A2B, 0x1301, "ttyACM0", "/dev/ttyACM0"}, true, {}},
        {"SRL::0x1a2b::0x1301::ttyACM0", SerialLocationInfo{}, false,
         "Serial detector location information is Invalid"},
        {"SRL::10000::0x1301::a::b", SerialLocationInfo{}, false, "Cannot convert VID string to quint16."},
        {"SRL::0x1a2b::0x10000::a::b", SerialLocationInfo{}, false, "Cannot convert PID string to quint16."},
        {"HID::0x1a2b::0x1301::a", SerialLocationInfo{}, false, {}},
        // TCP_CLIENT
        {"TCP_CLIENT::192.168.1.10::5000", TcpLocationInfo{5000, QHostAddress("192.168.1.10")}, true, {}},
        {"TCP_CLIENT::255.0.0.1::65535", TcpLocationInfo{65535, QHostAddress("255.0.0.1")}, true, {}},
        // Octets are decimal even with a leading zero.
        {"TCP_CLIENT::192.168.001.010::80", TcpLocationInfo{80, QHostAddress("192.168.1.10")}, true, {}},
        {"TCP_CLIENT::256.1.1.1::5000", TcpLocationInfo{}, false, "Bad address supplied \"256.1.1.1\""},
        {"TCP_CLIENT::host.example::5000", TcpLocationInfo{}, false, "Bad address supplied \"host.example\""},
        {"TCP_CLIENT::::5000", TcpLocationInfo{}, false, "No address is provided!"},
        {"TCP_CLIENT::10.0.0.1::65536", TcpLocationInfo{}, false, "Cannot convert Port string to quint16"},
        {"TCP_CLIENT::10.0.0.1::0x50", TcpLocationInfo{}, false, "Cannot convert Port string to quint16"},
        {"TCP_CLIENT::10.0.0.1", TcpLocationInfo{}, false, "TCP location information is Invalid"},
        {"TCP::10.0.0.1::80", TcpLocationInfo{}, false, {}},
        // VK_M2M: the part count is checked before the kind, whatever the kind.
        {"VK_M2M::{6f1c1f4e-2a7b-4d5e-9c3a-1b2c3d4e5f60}::localhost::8123",
         VorlatCommanderLocationInfo{8123, "localhost", DEVICE_UUID}, true, {}},
        {"VK_M2M::6f1c1f4e-2a7b-4d5e-9c3a-1b2c3d4e5f60::10.1.1.1::1",
         VorlatCommanderLocationInfo{1, "10.1.1.1", DEVICE_UUID}, true, {}},
        {"VK_M2M::not-a-uuid::localhost::8123", VorlatCommanderLocationInfo{}, false,
         "Invalid device UUID string."},
        {"VK_M2M::{6f1c1f4e-2a7b-4d5e-9c3a-1b2c3d4e5f60}::localhost::65536", VorlatCommanderLocationInfo{},
         false, "Cannot convert port number string to quint16."},
        {"HID::0x1a2b::0x1111", VorlatCommanderLocationInfo{}, false,
         "VK_M2M detector location information is Invalid"},
        {"HID::0x1a2b::0x1111::p", VorlatCommanderLocationInfo{}, false, {}},
        // TNLV3
        {"TNLV3::1::OUT::0::HID::0x1a2b::0x1111::p",
         TunnelInfo{1, 0, TunnelFacet::OUT, "HID::0x1a2b::0x1111::p"}, true, {}},
        {TAMBER_TUNNEL_LOCATION_PREFIX + TAMBER_TUNNEL_LOCATION_PREFIX + "HID::0x1a2b::0x1111::p",
         TunnelInfo{1, 0, TunnelFacet::OUT, "TNLV3::1::OUT::0::HID::0x1a2b::0x1111::p"}, true, {}},
        {"TNLV3::65535::IN::300::x", TunnelInfo{65535, 300, TunnelFacet::IN, "x"}, true, {}},
        {"TNLV3::1::OUT::0::", TunnelInfo{}, false, {}},
        {"TNLV3::1::OUT::0", TunnelInfo{}, false, {}},
        {"TNLV3::1::OUT", TunnelInfo{}, false, "Tunnel location information is Invalid"},
        {"TNLV3::1::out::0::HID::0x1a2b::0x1111::p", TunnelInfo{}, false, "Invalid facet information"},
        {"TNLV3::65536::IN::0::x", TunnelInfo{}, false, "Invalid tunnel port information provided!"},
        {"TNLV3::0x1::IN::0::x", TunnelInfo{}, false, "Invalid tunnel port information provided!"},
        {"TNLV3::1::IN::65536::x", TunnelInfo{}, false, "Invalid forwarding port information provided!"},
        {"tnlv3::1::OUT::0::x", TunnelInfo{}, false, {}},
    };

    for (auto const& testCase : cases) {
        SCOPED_TRACE(testCase.location.toStdString());
        // The generic lambda is instantiated for each record type, which turns the kind stored in
        // the table at run time into a static type for overload resolution.
        std::visit(
            [&testCase](auto const& expected) {
                // The deduced type is a const reference, so it is decayed to get a record the
                // parser can write to. For a HID case this is a HidLocationInfo, and that type
                // alone picks the parser.
                std::decay_t<decltype(expected)> parsed;
                // Created before the call and anew for each case, so that messages of earlier
                // cases cannot be counted here.
                cvu::test::MessageCapture capture;

                EXPECT_EQ(try_split_detector_location_string(testCase.location, parsed), testCase.valid);

                // The expected record of a refused case is an empty placeholder that only carries
                // the type, so comparing it would prove nothing.
                if (testCase.valid) {
                    EXPECT_TRUE(parsed == expected);
                }
                expect_only_message(capture, testCase.message);
            },
            testCase.expected);
    }
}

// The validators are stricter than the parsers above. The HID one refuses 1a2b for want of 0x,
// 0x111 for its three digits, and the path IOService:/a/b, which the parser takes. The CVX one
// wants a path that starts with a slash, refuses "/c:/disk", and matches the extension in upper
// case only.
TEST(DetectorLocationTest, StrictValidatorsAcceptOnlyTheirForm)
{
    using Validator = QStringList (*)(QString const&);
    // The two functions share a name in different namespaces; giving both the type Validator lets
    // one table hold them.
    Validator const hidValidator = &hid::split_and_validate_detector_location_string;
    Validator const cvxValidator = &msd::split_and_validate_detector_location_string;
    struct ValidatorCase {
        Validator validate;
        QString location;
        QStringList parts;
        QString message;
    };
    // An accepted location returns all its parts, prefix included and spelling unchanged: 0X1A2B
    // keeps its capitals. A refused one returns an empty list and one message.
    std::vector<ValidatorCase> const cases = {
        {hidValidator, "HID::0X1A2B::0x1111::USB_1a2b_1111_14100000",
         {"HID", "0X1A2B", "0x1111", "USB_1a2b_1111_14100000"}, {}},
        {hidValidator, "HID::0x1a2b::0x1111::IOService:/a/b", {},
         "Platform-specific device path is not valid!"},
        {hidValidator, "HID::0x1a2b::0x1111", {}, "HID detector location information is Invalid"},
        {hidValidator, "SRL::0x1a2b::0x1111::USB_1a2b_1111_14100000", {},
         "This is not a valid HID detector!"},
        {hidValidator, "HID::1a2b::0x1111::USB_1a2b_1111_14100000", {}, "VID is not valid for this detector"},
        {hidValidator, "HID::0x1a2b::0x111::USB_1a2b_1111_14100000", {},
         "PID is not valid for this detector"},
        {cvxValidator, "CVX::/media/disk::FIRMWARE.CVX", {"CVX", "/media/disk", "FIRMWARE.CVX"}, {}},
        {cvxValidator, "CVX::/media/disk", {}, "Detector information not valid"},
        {cvxValidator, "CVY::/media/disk::FIRMWARE.CVX", {}, "This is not a valid CVX detector!"},
        {cvxValidator, "CVX::media/disk::FIRMWARE.CVX", {}, "Path to CVX file is not valid: \"media/disk\""},
        {cvxValidator, "CVX::/c:/disk::FIRMWARE.CVX", {}, "Path to CVX file is not valid: \"/c:/disk\""},
        {cvxValidator, "CVX::/media/disk::firmware.cvx", {}, "File is not a '.CVX' file: \"firmware.cvx\""},
    };

    for (auto const& testCase : cases) {
        SCOPED_TRACE(testCase.location.toStdString());
        // Must exist before the validator runs, since its message is compared further down.
        cvu::test::MessageCapture capture;

        // An empty list joins to an empty string, which is what the refused cases expect.
        EXPECT_EQ(testCase.validate(testCase.location).join('|').toStdString(),
                  testCase.parts.join('|').toStdString());

        expect_only_message(capture, testCase.message);
    }
}

} // namespace
} // namespace fwup
