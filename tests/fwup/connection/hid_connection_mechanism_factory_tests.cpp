/*
 * Tests the factory that turns a HID location into an open mechanism, using a fake HID bus. The
 * fixture puts that bus in place of the HID API for the life of a test, so a plugged device can be
 * opened through the location that names it. The tests follow a mechanism from the choice of codec
 * through sharing and release to the failure of its device. Messages are captured from the start
 * of each test, so an exact comparison needs the earlier ones cleared first.
 */
#include "cvsw/vorlat/dle16_escaped_codec.h"
#include "cvsw/vorlat/mcobs1_codec.h"
#include "cvsw/vorlat/seven_e_demarcated_codec.h"
#include "fwup/connection/hid_connection_mechanism_factory.h"
#include "tests/fwup/connection/connection_test_support.h"
#include "tests/support/fake_hid_bus.h"
#include "tests/support/message_capture.h"
#include "tests/support/vorlat_test_doubles.h"

#include <gtest/gtest.h>

#include <functional>

namespace fwup {
namespace {

using test::codec_is;

using cvsw::vorlat::ScopedHidApiOverride;
using cvu::test::FakeHidBus;
using cvu::test::MessageCapture;

// Ids are written in base 16 without padding. The path is filled in last, so a percent marker
// inside it is not taken for a placeholder.
QString hid_location(std::uint16_t vendorId, std::uint16_t productId, QString const& path)
{
    return QStringLiteral("HID::0x%1::0x%2::%3").arg(vendorId, 0, 16).arg(productId, 0, 16).arg(path);
}

class HidConnectionMechanismFactoryTest : public ::testing::Test {
protected:
    // Keeps the device's handle so that unplugAll can reach it later, and returns the location
    // that names the device.
    QString plug(std::uint16_t productId, QString const& path = QStringLiteral("/dev/hidraw0"))
    {
        devices.push_back(bus.plug({path, MAKER_VENDOR_ID, productId, {}, 0, {}}));
        return hid_location(MAKER_VENDOR_ID, productId, path);
    }

    void unplugAll()
    {
        for (auto& device : devices)
            device.unplug();
    }

    std::uint16_t const MAKER_VENDOR_ID = cvu::test::FakeVorlatDevice::vendorId();
    // The order of these members matters: the override refers to the bus, so the bus is built
    // first and destroyed after it, and the factory goes before both.
    FakeHidBus bus;
    ScopedHidApiOverride hidOverride{bus};
    HidConnectionMechanismFactory factory;
    std::vector<cvu::test::FakeHidDevice> devices;
    MessageCapture capture;
};

TEST_F(HidConnectionMechanismFactoryTest, ChoosesTheCodecByProductId)
{
    struct Case {
        std::uint16_t productId;
        std::function<bool(cvsw::vorlat::Codec const*)> expected;
    };
    for (auto const& [productId, expected] : {
             Case{0x1111, codec_is<cvsw::vorlat::Mcobs1Codec>},
             Case{0x1110, codec_is<cvsw::vorlat::Mcobs1Codec>},
             Case{0x10A0, codec_is<cvsw::vorlat::SevenEDemarcatedCodec>},
             Case{0x10D8, codec_is<cvsw::vorlat::Dle16EscapedCodec>},
         }) {
        // Devices of earlier rounds stay plugged in, so the decimal product id gives each its own
        // path: 0x1111 becomes /dev/hidraw4369.
        SCOPED_TRACE(productId);
        auto const mechanism =
            factory.tryCreate(plug(productId, QStringLiteral("/dev/hidraw%1").arg(productId)));
        ASSERT_NE(mechanism, nullptr);
        EXPECT_TRUE(expected(mechanism->codec.get()));
        EXPECT_TRUE(mechanism->isOpen());
    }
}

TEST_F(HidConnectionMechanismFactoryTest, RefusesOtherDevicesAndLocationsWithAReason)
{
    struct Case {
        QString location;
        QString message;
    };
    // This device is really on the bus, so its refusal must come from the vendor id and not from a
    // missing device.
    bus.plug({QStringLiteral("/dev/hidraw1"), 0x1234, 0x1111, {}, 0, {}});
    // Messages give ids in decimal, so both 0x1234 as product and 0x1234 as vendor appear as 4660.
    for (auto const& [location, message] : {
             Case{plug(0x1234), QStringLiteral("No codec set for device with PID: 4660")},
             Case{hid_location(0x1234, 0x1111, QStringLiteral("/dev/hidraw1")),
                  QStringLiteral("Unexpected VID: 4660")},
             Case{QStringLiteral("HID::0x1a2b::0x1111"),
                  QStringLiteral("HID detector location information is Invalid")},
             Case{QStringLiteral("SRL::0x1a2b::0x1111::ttyACM0::/dev/ttyACM0"), QString()},
         }) {
        SCOPED_TRACE(location.toStdString());
        capture.clear();

        EXPECT_EQ(factory.tryCreate(location), nullptr);

        EXPECT_EQ(capture.texts(), message.isEmpty() ? QStringList() : QStringList{message});
    }
    // Each refusal is decided from the location alone, before the bus is asked to open anything.
    EXPECT_TRUE(bus.pathOpenRequests().isEmpty());
}

TEST_F(HidConnectionMechanismFactoryTest, SharesTheMechanismOfALocationWhileItIsHeld)
{
    auto const location = plug(0x1111);
    auto first = factory.tryCreate(location);

    EXPECT_EQ(factory.tryCreate(location), first);
    // Drops the last reference held by the test. If the factory kept an owning one, the next call
    // would not need to open the device again.
    first.reset();
    auto const second = factory.tryCreate(location);

    ASSERT_NE(second, nullptr);
    // Three calls make two opens: the first and the third, as the second got the mechanism already
    // held.
    EXPECT_EQ(bus.pathOpenRequests().size(), 2);
}

TEST_F(HidConnectionMechanismFactoryTest, DeviceThatCannotBeOpenedGivesNoMechanism)
{
    auto const location = plug(0x1111);
    auto busy = bus.plug({QStringLiteral("/dev/hidraw2"), MAKER_VENDOR_ID, 0x1111, {}, 0, {}});
    busy.setRefusesOpen(true);

    EXPECT_EQ(factory.tryCreate(hid_location(MAKER_VENDOR_ID, 0x1111, QStringLiteral("/dev/hidraw2"))),
              nullptr);

    EXPECT_TRUE(capture.contains(QStringLiteral("device is busy")));
    // A failed open of one path must not stop the factory from opening another device with the
    // same ids.
    EXPECT_NE(factory.tryCreate(location), nullptr);
}

// A search tries each listed device on every change of the list: the user is told once per device.
TEST_F(HidConnectionMechanismFactoryTest, DeviceListedButClosedToTheUserIsNamedInOneWarningEach)
{
    auto const location = [this](QString const& path, bool deniesPermission) {
        auto device = bus.plug({path, MAKER_VENDOR_ID, 0x1111, {}, 0, {}});
        device.setDeniesPermission(deniesPermission);
        devices.push_back(device);
        return hid_location(MAKER_VENDOR_ID, 0x1111, path);
    };
    auto const first = location(QStringLiteral("/dev/hidraw3"), true);
    auto const second = location(QStringLiteral("/dev/hidraw4"), true);
    auto const busy = location(QStringLiteral("/dev/hidraw5"), false);
    // Acts through the stored copy of the handle, which has to steer the same device on the bus as
    // the one plug returned.
    devices.back().setRefusesOpen(true);

    // Nine attempts in all, three for each device, so a warning given on every attempt would
    // appear six times instead of twice.
    for (int search = 0; search < 3; ++search)
        for (auto const& each : {first, second, busy})
            EXPECT_EQ(factory.tryCreate(each), nullptr);

    // Only warnings are collected, so the busy device may be reported at another level but must
    // not add a warning.
    QStringList warnings;
    for (auto const& message : capture.messages())
        if (message.type == QtWarningMsg)
            warnings << message.text;
    EXPECT_EQ(warnings,
              (QStringList{"No permission to open the detector at \"/dev/hidraw3\" - see \"Access to "
                           "detectors on Linux\" in the README",
                           "No permission to open the detector at \"/dev/hidraw4\" - see \"Access to "
                           "detectors on Linux\" in the README"}));
}

TEST_F(HidConnectionMechanismFactoryTest, MechanismWhoseDeviceFailedIsNotHandedOutAgain)
{
    auto const location = plug(0x1111);
    auto const failed = factory.tryCreate(location);
    ASSERT_NE(failed, nullptr);
    cvu::test::CountingNotifier notifier;
    auto outbound = cvu::test::buffer_of({0x01});
    unplugAll();
    // Writing to the unplugged device makes the endpoint fail, which must show as a closed
    // mechanism before the factory is asked again.
    failed->endpoint->write(notifier, outbound);
    ASSERT_FALSE(failed->isOpen());

    // The failed mechanism is still held here, so finding it by location is not enough: the
    // factory must also notice that it is closed.
    EXPECT_EQ(factory.tryCreate(location), nullptr);
    // Same product and default path as before, so the old location string names the new device.
    plug(0x1111);
    auto const fresh = factory.tryCreate(location);

    ASSERT_NE(fresh, nullptr);
    // The comparison is sound because the failed mechanism is still alive and its address cannot
    // have been reused.
    EXPECT_NE(fresh, failed);
    EXPECT_TRUE(fresh->isOpen());
}

} // namespace
} // namespace fwup
