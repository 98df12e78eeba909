// Searching for a detector on a desktop full of other HID devices: an unchanged bus costs no enumeration,
// and every change is seen by the poll that follows it.
#include "cvsw/vorlat/hid/hid_device_directory.h"
#include "tests/fwup/families/pellam/pellam_system.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

namespace {

using cvu::test::PellamSystem;
using State = fwup::FirmwareUpdateStateMachine::State;

constexpr std::uint16_t OTHER_VENDOR = 0x046D;

// The Pellam family registered as start-up leaves it, with fifty devices of another vendor on the bus
// beside the detector; the machine is polled by each test.
struct PellamSearch : PellamSystem {
    PellamSearch()
        : PellamSystem(true, false)
    {
        for (int i = 0; i < 50; ++i)
            bus.plug({QStringLiteral("/dev/hidraw%1").arg(100 + i),
                      OTHER_VENDOR,
                      std::uint16_t(0xC000 + i),
                      {},
                      0,
                      {}});
        QObject::connect(&poll, &QTimer::timeout, &machine, [this] { ++polls; });
    }

    int polls = 0;
};

TEST_F(PellamSearch, FiftyOtherDevicesCostAtMostOneEnumerationInTenSecondsOfPolling)
{
    detector.vanish();
    machine.initiateUpdateProcess();
    auto const before = bus.enumerationCount();

    poll.start(POLL_INTERVAL_MS);
    QTest::qWait(10000);
    poll.stop();

    EXPECT_GE(polls, 50);
    EXPECT_LE(bus.enumerationCount() - before, 1);
    EXPECT_EQ(machine.currentState(), State::SEARCHING_FOR_DETECTOR);
}

struct ChangeCase {
    char const* name;
    std::function<void(PellamSearch&)> setUp;
    std::function<void(PellamSearch&)> change;
    State seen;
    bool identifiedAnew;
};

void PrintTo(ChangeCase const& change, std::ostream* out)
{
    *out << change.name;
}

struct PellamSearchChange : PellamSearch, testing::WithParamInterface<ChangeCase> {};

TEST_P(PellamSearchChange, IsSeenAtTheNextPollAtTheCostOfOneEnumeration)
{
    GetParam().setUp(*this);
    machine.initiateUpdateProcess();
    for (int i = 0; i < 5; ++i)
        machine.poll();
    auto const settled = bus.enumerationCount();
    for (int i = 0; i < 20; ++i)
        machine.poll();
    EXPECT_EQ(bus.enumerationCount(), settled) << "enumerated while nothing changed";
    auto const commands = detector.commandLog().size();

    GetParam().change(*this);
    machine.poll();

    EXPECT_EQ(machine.currentState(), GetParam().seen);
    if (GetParam().identifiedAnew) {
        EXPECT_GT(detector.commandLog().size(), commands) << "the detector was not identified anew";
    }
    EXPECT_EQ(bus.enumerationCount(), settled + 1);
}

INSTANTIATE_TEST_SUITE_P(
    EveryKind, PellamSearchChange,
    testing::Values(ChangeCase{"Plug", [](PellamSearch& s) { s.detector.vanish(); },
                               [](PellamSearch& s) { s.detector.reappear(QStringLiteral("/dev/hidraw5")); },
                               State::AWAIT_FIRMWARE_SELECTION, true},
                    ChangeCase{"Unplug", [](PellamSearch&) {}, [](PellamSearch& s) { s.detector.vanish(); },
                               State::SEARCHING_FOR_DETECTOR, false},
                    // Still awaiting the user's choice, identified again at the new path.
                    ChangeCase{"ReenumerationUnderANewPath", [](PellamSearch&) {},
                               [](PellamSearch& s) { s.detector.reappear(QStringLiteral("/dev/hidraw6")); },
                               State::AWAIT_FIRMWARE_SELECTION, true},
                    // A udev rule installed and triggered while the program searches.
                    ChangeCase{"PermissionGranted", [](PellamSearch& s) { s.detector.denyPermission(true); },
                               [](PellamSearch& s) { s.detector.denyPermission(false); },
                               State::AWAIT_FIRMWARE_SELECTION, true}),
    [](auto const& info) { return std::string(info.param.name); });

TEST_F(PellamSearch, AWatchThatCannotStartEnumeratesOnceOnEveryPoll)
{
    bus.setWatchable(false);
    detector.vanish();
    machine.initiateUpdateProcess();
    auto const before = bus.enumerationCount();

    poll.start(POLL_INTERVAL_MS);
    QTest::qWait(1000);
    poll.stop();

    EXPECT_GE(polls, 5);
    EXPECT_EQ(bus.enumerationCount() - before, polls);
    // As the window's next poll comes.
    QTest::qWait(cvsw::vorlat::HidDeviceDirectory::SHARED_ENUMERATION_MS);
    detector.reappear(QStringLiteral("/dev/hidraw5"));
    machine.poll();
    EXPECT_EQ(machine.currentState(), State::AWAIT_FIRMWARE_SELECTION);
}

} // namespace
