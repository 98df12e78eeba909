/*
 * Checks how rarely the directory has to enumerate a bus: the fixture fills a fake bus, a search
 * asks the directory for two product ids, and the bus's enumeration count shows what that cost.
 * While the bus can be watched, one enumeration serves until a change is reported; otherwise it
 * serves only for a short shared interval. The tests therefore depend on order, as each count
 * includes the enumerations made before it. The last test goes through the process-wide directory,
 * which follows the override in force.
 */
#include "cvsw/vorlat/hid/hid_device_directory.h"
#include "tests/support/fake_hid_bus.h"
#include "tests/support/message_capture.h"

#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

namespace cvsw::vorlat {
namespace {

using cvu::test::FakeHidBus;
using cvu::test::MessageCapture;

constexpr std::uint16_t VENDOR = 0x1A2B;
constexpr std::uint16_t OTHER_VENDOR = 0x046D;

// Keeps the order of the listing, so the comparisons below check order as well as content.
QStringList paths(std::vector<HidDeviceInfo> const& devices)
{
    QStringList list;
    for (auto const& device : devices)
        list.append(device.path);
    return list;
}

// Fifty devices of another vendor, as a desktop has keyboards, mice and headsets, and two of the vendor's.
struct HidDeviceDirectoryTest : testing::Test {
    HidDeviceDirectoryTest()
    {
        // These take /dev/hidraw10 to /dev/hidraw59, clear of the low numbers that the tests plug
        // themselves.
        for (int i = 0; i < 50; ++i)
            bus.plug({QStringLiteral("/dev/hidraw%1").arg(i + 10),
                      OTHER_VENDOR,
                      std::uint16_t(0xC000 + i),
                      {},
                      0,
                      {}});
        bus.plug({QStringLiteral("/dev/hidraw0"), VENDOR, 0x1111, {}, 0, {}});
        bus.plug({QStringLiteral("/dev/hidraw1"), VENDOR, 0x1110, {}, 0, {}});
    }

    // The two product ids' listings, as the two locators ask in one search.
    QStringList search()
    {
        // The paths of 0x1111 come first whatever the plugging order, so a later /dev/hidraw2 with
        // that id is listed before /dev/hidraw1.
        return paths(directory.devices(VENDOR, 0x1111)) + paths(directory.devices(VENDOR, 0x1110));
    }

    FakeHidBus bus;
    // Declared after the bus it is built on, so that it is destroyed before it.
    HidDeviceDirectory directory{bus};
};

TEST_F(HidDeviceDirectoryTest, AnswersFromOneEnumerationOfTheVendorUntilTheBusReportsAChange)
{
    // A hundred searches are two hundred listings, all answered from the first enumeration.
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(search(), (QStringList{"/dev/hidraw0", "/dev/hidraw1"}));
    EXPECT_EQ(bus.enumerationCount(), 1);
    // Product id 0 matches every product of the vendor, and this too is answered without a new
    // enumeration.
    EXPECT_EQ(paths(directory.devices(VENDOR, 0)), (QStringList{"/dev/hidraw0", "/dev/hidraw1"}));
    EXPECT_EQ(bus.enumerationCount(), 1);

    auto plugged = bus.plug({QStringLiteral("/dev/hidraw2"), VENDOR, 0x1111, {}, 0, {}});
    EXPECT_EQ(search(), (QStringList{"/dev/hidraw0", "/dev/hidraw2", "/dev/hidraw1"}));
    EXPECT_EQ(bus.enumerationCount(), 2);
    // A change of permission counts as a change of the bus, although no device came or went.
    plugged.setDeniesPermission(true);
    search();
    EXPECT_EQ(bus.enumerationCount(), 3);
    plugged.unplug();
    EXPECT_EQ(search(), (QStringList{"/dev/hidraw0", "/dev/hidraw1"}));
    EXPECT_EQ(bus.enumerationCount(), 4);
    // Another vendor's device coming costs one enumeration too, but nothing more.
    bus.plug({QStringLiteral("/dev/hidraw3"), OTHER_VENDOR, 0xD000, {}, 0, {}});
    search();
    search();
    EXPECT_EQ(bus.enumerationCount(), 5);
}

TEST_F(HidDeviceDirectoryTest, WithoutAWatchEverySearchEnumeratesOnceForBothProductIds)
{
    bus.setWatchable(false);

    EXPECT_EQ(search(), (QStringList{"/dev/hidraw0", "/dev/hidraw1"}));
    EXPECT_EQ(bus.enumerationCount(), 1);
    // One millisecond past the shared interval, so the earlier enumeration is too old to answer
    // from.
    QTest::qWait(HidDeviceDirectory::SHARED_ENUMERATION_MS + 1);
    search();
    EXPECT_EQ(bus.enumerationCount(), 2);

    // A watch that stops is no longer trusted with an enumeration made while it watched.
    bus.setWatchable(true);
    QTest::qWait(HidDeviceDirectory::SHARED_ENUMERATION_MS + 1);
    search();
    EXPECT_EQ(bus.enumerationCount(), 3);
    bus.setWatchable(false);
    // Enumeration 3 was made under the watch and would have stayed good without limit; with the
    // watch gone it ages like any other.
    QTest::qWait(HidDeviceDirectory::SHARED_ENUMERATION_MS + 1);
    search();
    EXPECT_EQ(bus.enumerationCount(), 4);
}

TEST_F(HidDeviceDirectoryTest, SaysOnceWhichWayItLearnsOfChanges)
{
    // Must exist before the first search, which is when the first note is written.
    MessageCapture capture;
    search();
    search();
    bus.setWatchable(false);
    search();
    search();

    auto const notes = capture.texts().filter(QStringLiteral("HID devices are"));
    // Four searches give two notes, one for each way of learning; the size is asserted because
    // both are indexed below.
    ASSERT_EQ(notes.size(), 2) << notes.join('\n').toStdString();
    EXPECT_TRUE(notes[0].contains(QStringLiteral("enumerated only when they change")));
    EXPECT_TRUE(notes[1].contains(QStringLiteral("the fake bus may not be watched")));
    EXPECT_TRUE(notes[1].contains(QStringLiteral("enumerated on every search")));
}

TEST(HidDeviceDirectoryOverrideTest, EachOverrideListsThroughADirectoryOfItsOwn)
{
    FakeHidBus first;
    first.plug({QStringLiteral("/dev/hidraw0"), VENDOR, 0x1111, {}, 0, {}});
    {
        // The block ends this override before the second one begins.
        ScopedHidApiOverride override(first);
        EXPECT_EQ(paths(hid_device_directory().devices(VENDOR, 0x1111)), QStringList{"/dev/hidraw0"});
    }
    // A bus made in its place, perhaps at its address, is not answered from the first one's enumeration.
    FakeHidBus second;
    ScopedHidApiOverride override(second);
    // An answer left over from the first bus would list /dev/hidraw0 here.
    EXPECT_TRUE(hid_device_directory().devices(VENDOR, 0x1111).empty());
    EXPECT_EQ(second.enumerationCount(), 1);
}

} // namespace
} // namespace cvsw::vorlat
