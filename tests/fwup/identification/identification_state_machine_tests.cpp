/*
 * Runs the firmware update state machine against emulated detectors and checks the state that a
 * single poll brings it to. The fixture registers a locator, an identifier and a catalog manager
 * in the global registries, and search() then builds a machine over the fixture's catalog.
 * Firmware and further detectors therefore have to be in place before search() is called.
 */
#include "fwup/core/firmware_update_state_machine.h"
#include "fwup/core/global_registries.h"
#include "fwup/firmware/filesystem_firmware_catalog.h"
#include "fwup/firmware/pellam_catalog_manager.h"
#include "fwup/identification/detector_record_file.h"
#include "fwup/identification/hid_detector_locator.h"
#include "fwup/identification/pellam_detector_identifier.h"
#include "tests/fwup/firmware/pellam_containers.h"
#include "tests/fwup/identification/identification_fixture.h"
#include "tests/support/fake_vorlat_device.h"
#include "tests/support/message_capture.h"
#include "tests/support/scoped_registration.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace fwup {
namespace {

using cvu::test::EmulatedPellamDetector;
using cvu::test::ScopedRegistration;
using State = FirmwareUpdateStateMachine::State;

// A searching machine with the real HID locator and Pellam identifier over the emulated detector, and a
// filesystem catalog read by the Pellam catalog manager.
class IdentificationStateMachineTest : public cvu::test::IdentificationTest {
protected:
    IdentificationStateMachineTest()
    {
        // The container's control-pod image is for hardware revision 1, its Tamber firmware for revision 3.
        detector.pod().identity().hardwareRevision = 1;
        detector.tamber().identity().hardwareRevision = 3;
    }

    // The container goes into the temporary folder and is parsed from there before the catalog
    // takes it. A failed assertion leaves only this helper, so the test would go on with an empty
    // catalog.
    void addFirmwareToCatalog()
    {
        auto const path =
            firmware_test::SinglePellamFirmware().builder().writeTo(folder.path(), "firmware.cvb");
        auto const files = firmware_test::pellam_parser().parseFile(path);
        ASSERT_EQ(files.size(), 1U);
        ASSERT_TRUE(catalog.addOrUpdateFirmware(*files.front()));
    }

    // The machine lives only as long as this call, so the serial number is copied out first. It is
    // empty when the machine has no system identity.
    State search()
    {
        FirmwareUpdateStateMachine machine(catalog);
        machine.initiateUpdateProcess();
        machine.poll();
        identifiedSerial = machine.systemIdentity() ? machine.systemIdentity()->serialNumber() : QString();
        return machine.currentState();
    }

    // Declared first because later members build their paths from it; being destroyed last, it
    // also outlives them.
    QTemporaryDir folder;
    ScopedRegistration<ICatalogManager> manager{legacy_catalog_manager_registry(),
                                                QSharedPointer<PellamCatalogManager>::create()};
    FilesystemFirmwareCatalog catalog{QDir(folder.filePath("catalog"))};
    ScopedRegistration<DetectorLocator> locator{
        global_detector_locator_registry(),
        QSharedPointer<HidDetectorLocator>::create(cvu::test::FakeVorlatDevice::vendorId(),
                                                   EmulatedPellamDetector::PRIMARY_PRODUCT_ID)};
    ScopedRegistration<DetectorIdentifier> identifier{
        global_detector_identifier_registry(),
        QSharedPointer<PellamDetectorIdentifier>::create(folder.filePath(DETECTOR_RECORD_FILE_NAME))};
    QString identifiedSerial;
    cvu::test::MessageCapture capture;
};

TEST_F(IdentificationStateMachineTest, OneDetectorWithCatalogFirmwareAwaitsTheSelection)
{
    addFirmwareToCatalog();

    EXPECT_EQ(search(), State::AWAIT_FIRMWARE_SELECTION);
    EXPECT_EQ(identifiedSerial, cvu::test::POD_SERIAL);
}

// The serial number shows that identification succeeded and only the firmware was lacking.
TEST_F(IdentificationStateMachineTest, OneDetectorWithoutCatalogFirmwareHasNoUpdates)
{
    EXPECT_EQ(search(), State::NO_UPDATES_AVAILABLE);
    EXPECT_EQ(identifiedSerial, cvu::test::POD_SERIAL);
}

TEST_F(IdentificationStateMachineTest, TwoDetectorsAreMultiple)
{
    addFirmwareToCatalog();
    EmulatedPellamDetector second{bus, QStringLiteral("/dev/hidraw1")};
    second.pod().identity().productModel = 1;
    // Both emulated detectors start with the same serial number, so the first byte is changed from
    // 00 to 99 to tell them apart.
    second.pod().identity().serialNumber[0] = 0x99;
    second.tamber().identity().productModel = 3;

    EXPECT_EQ(search(), State::MULTIPLE_DETECTORS_FOUND);
}

} // namespace
} // namespace fwup
