/*
 * Checks how the HID, serial and TCP locators turn what they find, or are given, into location
 * strings. The HID tests plug entries into a fake bus, the serial ones hand in a function that
 * returns a port list, and the TCP one passes an address and a port; getConnectedDetectors() then
 * gives the strings. HID and serial strings are also parsed back, which ties the locators' format
 * to the parser's.
 */
#include "fwup/connection/detector_location.h"
#include "fwup/identification/hid_detector_locator.h"
#include "fwup/identification/serial_detector_locator.h"
#include "fwup/identification/tcp_detector_locator.h"
#include "tests/support/fake_hid_bus.h"
#include "tests/support/message_capture.h"

#include <gtest/gtest.h>

namespace fwup {
namespace {

using cvsw::vorlat::ScopedHidApiOverride;
using cvu::test::FakeHidBus;
using cvu::test::MessageCapture;

constexpr std::uint16_t VENDOR = 0xABCD;

TEST(HidDetectorLocatorTest, ListsEveryEntryOfItsIdsInBusOrder) {
    FakeHidBus bus;
    // Declared after the bus, so it is destroyed first and the override does not outlast the bus
    // it was given.
    ScopedHidApiOverride hidOverride(bus);
    bus.plug({QStringLiteral("/dev/hidraw0"), VENDOR, 0x1111, {}, 0, {}});
    bus.plug({QStringLiteral("/dev/hidraw1"), VENDOR, 0x1110, {}, 0, {}});
    // An entry without a path is still listed; its string simply ends after the last separator.
    bus.plug({QString(), VENDOR, 0x1111, {}, 1, {}});
    bus.plug({QStringLiteral("/dev/hidraw3"), 0x1234, 0x1111, {}, 0, {}});
    bus.plug({QStringLiteral("/dev/hidraw4"), 0x00AB, 0x1111, {}, 0, {}});
    // Its ids match the first locator below, so only the unplugging keeps hidraw5 out of the
    // result.
    auto unplugged = bus.plug({QStringLiteral("/dev/hidraw5"), VENDOR, 0x1111, {}, 0, {}});
    unplugged.unplug();

    // Ids are written in lower case and padded to four digits, so 0x00AB becomes 0x00ab further
    // down. hidraw1 is left out for its product id and hidraw3 for its vendor id.
    EXPECT_EQ(HidDetectorLocator(VENDOR, 0x1111).getConnectedDetectors(),
              (QStringList{"HID::0xabcd::0x1111::/dev/hidraw0", "HID::0xabcd::0x1111::"}));
    EXPECT_EQ(HidDetectorLocator(VENDOR, 0x1110).getConnectedDetectors(),
              QStringList{"HID::0xabcd::0x1110::/dev/hidraw1"});
    EXPECT_EQ(HidDetectorLocator(0x00AB, 0x1111).getConnectedDetectors(),
              QStringList{"HID::0x00ab::0x1111::/dev/hidraw4"});
    EXPECT_TRUE(HidDetectorLocator(VENDOR, 0x2222).getConnectedDetectors().isEmpty());
}

TEST(HidDetectorLocatorTest, ItsLocationsParseBackToTheDevice) {
    FakeHidBus bus;
    ScopedHidApiOverride hidOverride(bus);
    bus.plug({QStringLiteral("/dev/hidraw7"), VENDOR, 0x1110, {}, 0, {}});

    auto const locations = HidDetectorLocator(VENDOR, 0x1110).getConnectedDetectors();
    ASSERT_EQ(locations.size(), 1);
    HidLocationInfo info;
    ASSERT_TRUE(try_split_detector_location_string(locations[0], info));
    EXPECT_EQ(info, (HidLocationInfo{VENDOR, 0x1110, QStringLiteral("/dev/hidraw7")}));
}

// The result of a call depends on the calls before it, so one locator serves the whole test. A
// node that denies access is listed once, then held back until it may be opened or has gone and
// come back.
TEST(HidDetectorLocatorTest, ANodeThatMayNotBeOpenedIsListedOnceAndAgainWhenItMay)
{
    FakeHidBus bus;
    ScopedHidApiOverride hidOverride(bus);
    auto device = bus.plug({QStringLiteral("/dev/hidraw0"), VENDOR, 0x1111, {}, 0, {}});
    device.setDeniesPermission(true);
    HidDetectorLocator locator(VENDOR, 0x1111);
    QStringList const listed{"HID::0xabcd::0x1111::/dev/hidraw0"};

    EXPECT_EQ(locator.getConnectedDetectors(), listed);
    EXPECT_TRUE(locator.getConnectedDetectors().isEmpty());
    EXPECT_TRUE(locator.getConnectedDetectors().isEmpty());
    device.setDeniesPermission(false);
    EXPECT_EQ(locator.getConnectedDetectors(), listed);
    // Holding back applies to denied nodes only; one that may be opened is listed on each call.
    EXPECT_EQ(locator.getConnectedDetectors(), listed);

    // Plugged in again, still closed: tried once more.
    device.unplug();
    // Listing while the node is gone lets the locator notice its absence. The one plugged in next
    // has the same path and ids, so nothing else would tell them apart.
    EXPECT_TRUE(locator.getConnectedDetectors().isEmpty());
    bus.plug({QStringLiteral("/dev/hidraw0"), VENDOR, 0x1111, {}, 0, {}}).setDeniesPermission(true);
    EXPECT_EQ(locator.getConnectedDetectors(), listed);
    EXPECT_TRUE(locator.getConnectedDetectors().isEmpty());
}

TEST(SerialDetectorLocatorTest, ListsThePortsOfItsIdsInListOrder) {
    QList<SerialPortDescription> const ports{
        {QStringLiteral("ttyACM0"), QStringLiteral("/dev/ttyACM0"), VENDOR, 0x000F},
        {QStringLiteral("ttyACM1"), QStringLiteral("/dev/ttyACM1"), VENDOR, 0x0010},
        {QStringLiteral("ttyS0"), QStringLiteral("/dev/ttyS0"), 0, 0},
        {QStringLiteral("ttyACM2"), QStringLiteral("/dev/ttyACM2"), VENDOR, 0x000F},
    };
    // Holds ports by reference, so the locators that use it must not outlive this test.
    auto const list = [&ports] {
        return ports;
    };

    EXPECT_EQ(SerialDetectorLocator(VENDOR, 0x000F, list).getConnectedDetectors(),
              (QStringList{"SRL::0xabcd::0x000f::ttyACM0::/dev/ttyACM0",
                           "SRL::0xabcd::0x000f::ttyACM2::/dev/ttyACM2"}));
    // Ids of zero are matched like others and do not act as a wildcard: only ttyS0 is returned,
    // not the whole list.
    EXPECT_EQ(SerialDetectorLocator(0, 0, list).getConnectedDetectors(),
              QStringList{"SRL::0x0000::0x0000::ttyS0::/dev/ttyS0"});
    EXPECT_TRUE(SerialDetectorLocator(VENDOR, 0x0011, list).getConnectedDetectors().isEmpty());
}

TEST(SerialDetectorLocatorTest, ALocationParsesBackUnlessAPortFieldHoldsTheSeparator) {
    // Lists a single port under the given name and returns its location. The port's ids equal the
    // locator's, so the list is not empty and first() has an element to return.
    auto const locate = [](QString const& portName) {
        return SerialDetectorLocator(VENDOR, 0x0042,
                                     [portName] {
                                         return QList<SerialPortDescription>{
                                             {portName, QStringLiteral("/dev/") + portName, VENDOR, 0x0042}};
                                     })
            .getConnectedDetectors()
            .first();
    };
    MessageCapture capture;

    SerialLocationInfo info;
    ASSERT_TRUE(try_split_detector_location_string(locate(QStringLiteral("ttyUSB0")), info));
    EXPECT_EQ(info, (SerialLocationInfo{VENDOR, 0x0042, QStringLiteral("ttyUSB0"),
                                        QStringLiteral("/dev/ttyUSB0")}));
    // The name brings separators of its own: SRL::0xabcd::0x0042::odd::name::/dev/odd::name splits
    // into seven fields, where the ttyUSB0 location has five.
    EXPECT_FALSE(try_split_detector_location_string(locate(QStringLiteral("odd::name")), info));
}

TEST(TcpDetectorLocatorTest, AlwaysNamesItsOneDetectorAndReportsABadAddress) {
    struct Case {
        QString address;
        unsigned short port;
        QString location;
        QStringList messages;
    };
    // The address is passed on as written, even with leading zeros, and port 0 is accepted. A bad
    // address is listed all the same and only reported in a message; an empty one is reported
    // twice, first as missing and then as bad.
    for (auto const& [address, port, location, messages] : {
             Case{"192.0.2.10", 5000, "TCP_CLIENT::192.0.2.10::5000", {}},
             Case{"010.001.000.001", 0, "TCP_CLIENT::010.001.000.001::0", {}},
             Case{"",
                  5000,
                  "TCP_CLIENT::::5000",
                  {R"(No address is provided! "")", R"(Bad address supplied "")"}},
             Case{
                 "256.1.1.1", 65535, "TCP_CLIENT::256.1.1.1::65535", {R"(Bad address supplied "256.1.1.1")"}},
             Case{"localhost", 80, "TCP_CLIENT::localhost::80", {R"(Bad address supplied "localhost")"}},
         }) {
        SCOPED_TRACE(address.toStdString());
        // Set up before the locator is made, so that messages from its constructor would count
        // too.
        MessageCapture capture;
        TcpDetectorLocator locator(address, port);
        EXPECT_EQ(locator.getConnectedDetectors(), QStringList{location});
        // Compares the whole list, so a good address must cause no message. It is read before the
        // second listing, whose messages are not checked.
        EXPECT_EQ(capture.texts(), messages);
        EXPECT_EQ(locator.getConnectedDetectors(), QStringList{location});
    }
}

} // namespace
} // namespace fwup
