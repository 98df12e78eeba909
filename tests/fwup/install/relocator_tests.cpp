/*
 * Runs the two component relocators against an emulated detector on a fake bus. The indirect one
 * reopens a tunnel to a known location and reports what answers there; the direct one searches the
 * bus for a pod by serial and, once expectSystem() has been called, by identity and USB port. A
 * test drives a relocator through relocate(), which turns the event loop until a callback has
 * written to a Found, and then checks type, location and number of reports. The relocators work on
 * timers and bus events, so nothing progresses between two statements unless a test waits. Timers
 * started beforehand bring the emulated units back in the middle of a search.
 */
#include "fwup/contracts/system_identity.h"
#include "fwup/identification/pellam_detector_identifier.h"
#include "fwup/install/direct_connection_component_relocator.h"
#include "fwup/install/indirect_connection_component_relocator.h"
#include "tests/fwup/install/install_fixture.h"
#include "tests/support/message_capture.h"

#include <QTimer>

#include <gtest/gtest.h>

namespace {

using cvu::test::EmulatedControlPod;
using cvu::test::EmulatedPellamDetector;
using cvu::test::MessageCapture;
using cvu::test::RunRecord;
namespace product_type = cvsw::vorlat::product_type;

QString const TUNNEL_PREFIX = QStringLiteral("TNLV3::1::OUT::0::");

// Gathers what a relocator reports. The callbacks hold a pointer to this object, so it must stay
// where it is until the run has ended or been cancelled. Reports are appended and counted instead
// of overwritten, so that a second one shows.
struct Found {
    std::vector<std::pair<cvsw::vorlat::ProductTypeId, QString>> found;
    int failed = 0;
    bool ended() const { return !found.empty() || failed > 0; }
    auto onFound()
    {
        return [this](cvsw::vorlat::ProductTypeId type, QString location) {
            found.emplace_back(type, location);
        };
    }
    auto onFailure()
    {
        return [this] {
            ++failed;
        };
    }
};

struct RelocatorTest : cvu::test::DetectorFixture {
    // Runs one relocation to its end and returns the record. A run that reports nothing within the
    // limit fails the test, and the record comes back empty.
    Found relocate(fwup::IComponentRelocator& relocator, QString const& location, QString const& serial,
                   int limitMs = cvu::test::INSTALL_WAIT_LIMIT_MS)
    {
        Found result;
        relocator.relocate(location, serial, result.onFound(), result.onFailure());
        EXPECT_TRUE(QTest::qWaitFor([&] { return result.ended(); }, limitMs));
        // The run has already ended here; the extra 50 ms let a wrongly repeated report arrive,
        // which the size checks of the callers then catch.
        QTest::qWait(50);
        return result;
    }
    // The pod leaves the bus as after a reset and comes back under a new path a little later.
    void resetThePod()
    {
        detector.vanish();
        // The timer fires while relocate() turns the event loop, so a search begun right after
        // this call finds no pod for about its first 300 ms.
        QTimer::singleShot(300, [this] { detector.reappear("/dev/hidraw7"); });
    }
    // Built anew at each call, because the detector's location changes when it reappears under
    // another path.
    QString tunnel() const { return TUNNEL_PREFIX + detector.location(); }
};

TEST_F(RelocatorTest, TheIndirectRelocatorReopensTheTunnelAndReportsWhatAnswers)
{
    fwup::IndirectConnectionComponentRelocator relocator(30, 2000);
    auto const location = tunnel();
    auto const result = relocate(relocator, location, QString());
    ASSERT_EQ(result.found.size(), 1u);
    // The relocator must hand back the tunnel's location as it was given, not the location of the
    // pod that the tunnel runs through.
    EXPECT_EQ(result.found[0], std::pair(product_type::NORDIC_BLUETOOTH_LE_GATEWAY, location));
}

TEST_F(RelocatorTest, TheIndirectRelocatorWaitsForAUnitThatRestarts)
{
    fwup::IndirectConnectionComponentRelocator relocator(30, 200);
    auto const location = tunnel();
    // A silent spell, as while the module restarts.
    detector.tamber().setSilent(true);
    QTimer::singleShot(1500, [this] { detector.tamber().setSilent(false); });
    auto const result = relocate(relocator, location, QString());
    // The attempts that fell into the 1.5 s of silence must not be reported as failures:
    // relocate() would have stopped at the first one, with nothing found.
    EXPECT_EQ(result.found.size(), 1u);
}

TEST_F(RelocatorTest, TheIndirectRelocatorGivesUpOnASilentUnitAndLeavesNothingBehind)
{
    fwup::IndirectConnectionComponentRelocator relocator(2, 100);
    detector.tamber().setSilent(true);
    // tunnel() still leads to a pod that is present; it is the Tamber module behind it that does
    // not answer.
    EXPECT_EQ(relocate(relocator, tunnel(), QString()).failed, 1);

    // The capture starts after the first run, so the message checked below can come only from the
    // attempt on a path that does not exist.
    MessageCapture messages;
    EXPECT_EQ(relocate(relocator, "HID::0x1a2b::0x1111::/dev/none", QString()).failed, 1);
    EXPECT_TRUE(messages.contains("Failed to establish a connection to"));

    detector.tamber().setSilent(false);
    // The same relocator is used a third time: neither of the two failed runs may leave it busy or
    // keep the old connection in the way.
    EXPECT_EQ(relocate(relocator, tunnel(), QString()).found.size(), 1u);
}

// Shared by both relocators. The location and serial passed in must lead to a unit that answers,
// since the third run has to find it. The function returns void because ASSERT_TRUE leaves it with
// a plain return.
template <typename Relocator>
void expect_busy_refusal_and_cancel(Relocator& relocator, QString const& location, QString const& serial)
{
    MessageCapture messages;
    Found first;
    Found second;
    relocator.relocate(location, serial, first.onFound(), first.onFailure());
    relocator.relocate(location, serial, second.onFound(), second.onFailure());
    // No event loop has turned since the second call, so the refusal must reach its caller before
    // relocate() returns.
    EXPECT_EQ(second.failed, 1);
    EXPECT_TRUE(messages.contains("Attempt to Connect while busy connecting"));
    // A missing found callback is a caller's error and throws even while the relocator is busy.
    // Were the call treated as one more busy refusal, first.failed would rise and the check on
    // first at the end would fail as well.
    EXPECT_THROW(relocator.relocate(location, serial, {}, first.onFailure()), std::invalid_argument);

    // The first run is still open here. After cancel() the relocator has to accept a new run at
    // once, without the event loop turning in between.
    relocator.cancel();
    Found third;
    relocator.relocate(location, serial, third.onFound(), third.onFailure());
    ASSERT_TRUE(QTest::qWaitFor([&] { return third.ended(); }, cvu::test::INSTALL_WAIT_LIMIT_MS));
    // Leaves time for a late outcome of the cancelled run, or a second one of the third run,
    // before the counts are checked.
    QTest::qWait(100);
    EXPECT_EQ(third.found.size(), 1u);
    // The cancelled run's outcome reached nobody.
    EXPECT_FALSE(first.ended());
    EXPECT_EQ(second.failed, 1);
}

TEST_F(RelocatorTest, TheIndirectRelocatorRefusesWhileBusyAndCancelsWithoutATrace)
{
    fwup::IndirectConnectionComponentRelocator relocator(30, 2000);
    expect_busy_refusal_and_cancel(relocator, tunnel(), QString());
}

TEST_F(RelocatorTest, TheDirectRelocatorFollowsThePodToItsNewPath)
{
    fwup::DirectConnectionComponentRelocator relocator(30, 250);
    resetThePod();
    // The stale location matches nothing on the bus, so the pod can be found by its serial alone.
    auto const result = relocate(relocator, "HID::stale", POD_SERIAL);
    ASSERT_EQ(result.found.size(), 1u);
    EXPECT_EQ(result.found[0].first, product_type::PELLAM_CONTROL_POD);
    // Read after the run, so this is the path under which the pod came back and not the one it had
    // when the test began.
    EXPECT_EQ(result.found[0].second, detector.location());
    EXPECT_TRUE(result.found[0].second.endsWith("/dev/hidraw7"));
}

TEST_F(RelocatorTest, TheDirectRelocatorReportsTheBootloaderWhenThePodComesBackInIt)
{
    fwup::DirectConnectionComponentRelocator relocator(5, 50);
    // The serial stays the same in the bootloader; the relocator has to tell the two states apart
    // by the product type it reports.
    detector.pod().setFirmware(EmulatedControlPod::Firmware::BOOTLOADER);
    auto const result = relocate(relocator, QString(), POD_SERIAL);
    ASSERT_EQ(result.found.size(), 1u);
    EXPECT_EQ(result.found[0].first, product_type::PELLAM_CONTROL_POD_BOOTLOADER);
}

TEST_F(RelocatorTest, TheDirectRelocatorSearchesItsRetriesThenFails)
{
    MessageCapture messages;
    fwup::DirectConnectionComponentRelocator relocator(3, 20);
    detector.vanish();
    EXPECT_EQ(relocate(relocator, QString(), POD_SERIAL).failed, 1);
    // Three retries make four searches, the first one plus three more, and each of them logs that
    // the system was not found.
    EXPECT_EQ(messages.texts().filter("Can't locate the requested system").size(), 4);
    EXPECT_TRUE(messages.contains("Exceeded retries"));
}

TEST_F(RelocatorTest, TheDirectRelocatorNeverTakesAnotherSystem)
{
    fwup::DirectConnectionComponentRelocator relocator(2, 20);
    EmulatedPellamDetector other(bus, "/dev/hidraw5");
    other.pod().identity().productModel = 1;
    other.tamber().identity().productModel = 3;
    // Apart from this byte the other detector is set up like the twin in
    // TheDirectRelocatorFailsWhenTwoLocationsReportTheSameSystem, which does pass for the
    // requested system. The serial is therefore what keeps this one out.
    other.pod().identity().serialNumber[0] = 0x99;
    detector.vanish();
    EXPECT_EQ(relocate(relocator, QString(), POD_SERIAL).failed, 1);
    // Without this check the test would also pass if the relocator had never looked at the other
    // detector.
    EXPECT_TRUE(other.pod().received().size() > 0) << "the other detector was asked who it is";
    // A serial that differs only in letter case is another serial.
    detector.reappear("/dev/hidraw6");
    // The detector is back on the bus, so absence cannot explain the failure. The check relies on
    // POD_SERIAL having a lower-case letter, as toUpper() would otherwise change nothing.
    EXPECT_EQ(relocate(relocator, QString(), POD_SERIAL.toUpper()).failed, 1);
}

TEST_F(RelocatorTest, ALocationListedByTwoLocatorsIsOneLocation)
{
    // A second locator for the same vendor and product id lists the detector's location once more.
    // Unless the relocator merges equal locations, it would take the one detector for two and fail
    // as in the next test.
    cvu::test::ScopedRegistration<fwup::DetectorLocator> again{
        fwup::global_detector_locator_registry(),
        QSharedPointer<fwup::HidDetectorLocator>::create(cvu::test::FakeVorlatDevice::vendorId(),
                                                         EmulatedPellamDetector::PRIMARY_PRODUCT_ID)};
    fwup::DirectConnectionComponentRelocator relocator(1, 20);
    EXPECT_EQ(relocate(relocator, QString(), POD_SERIAL).found.size(), 1u);
}

TEST_F(RelocatorTest, TheDirectRelocatorFailsWhenTwoLocationsReportTheSameSystem)
{
    MessageCapture messages;
    fwup::DirectConnectionComponentRelocator relocator(1, 20);
    // The twin keeps the serial it was created with, so two different locations answer to the
    // requested one. The relocator must fail instead of picking either.
    EmulatedPellamDetector twin(bus, "/dev/hidraw5");
    twin.pod().identity().productModel = 1;
    twin.tamber().identity().productModel = 3;
    EXPECT_EQ(relocate(relocator, QString(), POD_SERIAL).failed, 1);
    EXPECT_TRUE(messages.contains("The requested system answers at several locations"));
}

// Names the pod's serial, but is no system of the Pellam family.
class ForeignIdentity final : public fwup::ISystemIdentity {
public:
    fwup::ComponentVersions versions() const override { return {}; }
    fwup::DetectorType detectorType() const override { return fwup::DetectorType(0); }
    // The serial matches the pod on the bus, so a comparison of serials would accept it and
    // isSameSystem() is left to tell the two apart.
    QString serialNumber() const override { return cvu::test::DetectorOnBus::POD_SERIAL; }
    // True for another object of this class only, so the identity read from the emulated detector
    // never matches.
    bool isSameSystem(ISystemIdentity const& other) const override
    {
        return dynamic_cast<ForeignIdentity const*>(&other) != nullptr;
    }
    std::optional<bool> componentsValid() const override { return std::nullopt; }
    std::unique_ptr<ISystemIdentity> clone() const override { return std::make_unique<ForeignIdentity>(); }
    bool operator==(ISystemIdentity const& other) const override { return isSameSystem(other); }
};

TEST_F(RelocatorTest, TheDirectRelocatorTakesOnlyTheSameSystemItWasToldToExpect)
{
    fwup::DirectConnectionComponentRelocator relocator(1, 20);
    // The temporary ends with this statement, so the relocator has to keep a copy of its own, such
    // as clone() makes, for the search that follows.
    relocator.expectSystem(ForeignIdentity(), QString());
    // The preceding tests show that the same serial is found when no expectation is set; here the
    // expected identity alone turns the run into a failure.
    EXPECT_EQ(relocate(relocator, QString(), POD_SERIAL).failed, 1);
}

// Adds a second detector that cannot be told from the first by anything it says. Members are set
// up before the constructor's body, so the twin is already on the bus there; it is taken off again
// so that each test decides when it appears.
struct PortRelocatorTest : RelocatorTest {
    PortRelocatorTest()
    {
        auto found = fwup::PellamDetectorIdentifier(std::nullopt).identifyDetector(detector.location());
        // An EXPECT, since the ASSERT macros return from the function and cannot be used in a
        // constructor.
        EXPECT_TRUE(found);
        identity = std::move(found);
        // Boards never given serials: the same in every field.
        twin.pod().identity() = detector.pod().identity();
        twin.tamber().identity() = detector.tamber().identity();
        twin.vanish();
    }

    std::unique_ptr<fwup::ISystemIdentity> identity;
    EmulatedPellamDetector twin{bus, "/dev/hidraw5"};
};

// What a detector says is no proof; where it is plugged in is. One on another port is not even asked.
TEST_F(PortRelocatorTest, TheDirectRelocatorTakesTheSystemOnlyOnItsPort)
{
    MessageCapture messages;
    fwup::DirectConnectionComponentRelocator relocator(3, 20);
    relocator.expectSystem(*identity, detector.port());
    // With the detector gone, the twin is the one candidate left. It has the right serial and
    // identity but sits on another port.
    detector.vanish();
    twin.reappear("/dev/hidraw6");
    EXPECT_EQ(relocate(relocator, QString(), POD_SERIAL).failed, 1);
    EXPECT_TRUE(twin.pod().received().empty());
    EXPECT_TRUE(
        messages.contains(QStringLiteral("did not come back on the USB port \"%1\"").arg(detector.port())));

    detector.reappear("/dev/hidraw7");
    // expectSystem() is not called again: the expectation outlasts a failed run. Both detectors
    // are on the bus now, yet the search does not end with several locations, because the twin's
    // port rules it out before it is asked.
    auto const result = relocate(relocator, QString(), POD_SERIAL);
    ASSERT_EQ(result.found.size(), 1u);
    EXPECT_EQ(result.found[0].second, detector.location());
    EXPECT_TRUE(twin.pod().received().empty());
}

// Where the platform reports no ports, who the detector is decides alone.
TEST_F(PortRelocatorTest, WithoutPortsTheDirectRelocatorGoesByTheIdentity)
{
    bus.setReportsPorts(false);
    fwup::DirectConnectionComponentRelocator relocator(3, 20);
    relocator.expectSystem(*identity, detector.port());
    detector.vanish();
    twin.reappear("/dev/hidraw6");
    auto const result = relocate(relocator, QString(), POD_SERIAL);
    ASSERT_EQ(result.found.size(), 1u);
    // The same swap that fails in the test above succeeds here: without ports to compare, the
    // equal identity is enough.
    EXPECT_EQ(result.found[0].second, twin.location());
}

TEST_F(RelocatorTest, TheDirectRelocatorRefusesWhileBusyAndCancelsWithoutATrace)
{
    fwup::DirectConnectionComponentRelocator relocator(30, 250);
    expect_busy_refusal_and_cancel(relocator, QString(), POD_SERIAL);
}

} // namespace
