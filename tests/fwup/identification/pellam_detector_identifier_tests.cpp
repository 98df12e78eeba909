/*
 * Runs the identifier against an emulated detector made of a control pod and a Tamber module. The
 * fixture's identify() passes on a location and keeps the identity it gets, and the tests then
 * examine that identity, the record file, the commands the emulator logged and the captured
 * messages. The last tests close a window named MainWindow, upon which the identifier logs out of
 * the locations it remembered, so a detector must be identified before the window is closed.
 */
#include "cvsw/vorlat/control/login_commands.h"
#include "cvsw/vorlat/control/product_type_command.h"
#include "fwup/connection/connection_mechanism.h"
#include "fwup/connection/hid_connection_mechanism_factory.h"
#include "fwup/core/custom_event_dispatcher.h"
#include "fwup/identification/detector_record_file.h"
#include "fwup/identification/pellam_detector_identifier.h"
#include "fwup/identification/pellam_system_identity.h"
#include "tests/fwup/identification/identification_fixture.h"
#include "tests/support/message_capture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>

namespace fwup {
namespace {

using cvu::test::EmulatedPellamDetector;
using cvu::test::MessageCapture;
using Unit = EmulatedPellamDetector::Unit;
using cvu::test::POD_SERIAL;
using cvu::test::TAMBER_SERIAL;

class PellamDetectorIdentifierTest : public cvu::test::IdentificationTest {
protected:
    // The returned pointer looks into result, so it is good only until the next call. It is null
    // both when nothing was identified and when the identity is of another kind.
    PellamSystemIdentity const* identify(QString const& location)
    {
        result = identifier.identifyDetector(location);
        return dynamic_cast<PellamSystemIdentity const*>(result.get());
    }

    // One command addressed to the Tamber unit is enough, whatever came of it, so a module that
    // was asked but not identified counts as well.
    bool tamberWasAsked() const
    {
        auto const& log = detector.commandLog();
        return std::any_of(log.begin(), log.end(),
                           [](auto const& entry) { return entry.unit == Unit::TAMBER; });
    }

    // A file that cannot be opened reads as empty, so a missing record shows up as a failed
    // comparison.
    QByteArray recordFile() const
    {
        QFile file(recordPath);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir folder;
    // Members are initialised in the order they are declared: the folder must exist before its
    // path is used here, and this path before the identifier is built from it.
    QString const recordPath = folder.filePath(DETECTOR_RECORD_FILE_NAME);
    PellamDetectorIdentifier identifier{recordPath};
    std::unique_ptr<ISystemIdentity> result;
    MessageCapture capture;
};

TEST_F(PellamDetectorIdentifierTest, APodInItsApplicationIsIdentifiedWithItsTamberModuleAndRecorded)
{
    auto const* identity = identify(detector.location());

    ASSERT_TRUE(identity);
    EXPECT_EQ(identity->detectorType(), DetectorType::PELLAM_MODEL_1);
    EXPECT_EQ(identity->serialNumber(), POD_SERIAL);
    // The pod's version is filed under 8 and the Tamber module's under 10. Writing the numbers
    // pins the values behind the enumerators as well.
    EXPECT_EQ(identity->versions(), (ComponentVersions{{UpgradeableComponent(8), Version{6, 1, 2}},
                                                       {UpgradeableComponent(10), Version{2, 4, 9}}}));
    auto const& pod = identity->rxaIdentity();
    EXPECT_EQ(pod.productType, 115);
    EXPECT_EQ(pod.hardwareRevision, 3);
    EXPECT_EQ(pod.userVerificationCode, 4242u);
    EXPECT_EQ(pod.detectorType, DetectorType::PELLAM_MODEL_1);
    EXPECT_FALSE(pod.isSpeculative);
    EXPECT_EQ(pod.componentOneValid, true);
    EXPECT_EQ(pod.allComponentsValid, true);
    ASSERT_TRUE(identity->tamberIdentity());
    EXPECT_EQ(*identity->tamberIdentity(), (TamberComponentIdentity{Version{2, 4, 9}, 3, TAMBER_SERIAL,
                                                                    DetectorType::PELLAM_OSTREL, true}));
    EXPECT_EQ(identity->componentsValid(), true);

    // Compared byte for byte, so the order of the keys, the indent of four spaces and the final
    // newline are all part of the format. Verification codes are stored as strings, not as
    // numbers.
    EXPECT_EQ(recordFile(), QByteArray("[\n"
                                       "    {\n"
                                       "        \"detectorType\": \"ombrel\",\n"
                                       "        \"serialNumber\": \"00112233445566778899aabbccddeeff\",\n"
                                       "        \"userVerificationCode\": \"4242\"\n"
                                       "    },\n"
                                       "    {\n"
                                       "        \"detectorType\": \"ombrel_bluetooth\",\n"
                                       "        \"serialNumber\": \"a0a1a2a3a4a5a6a7a8a9aaabacadaeaf\",\n"
                                       "        \"userVerificationCode\": \"100000\"\n"
                                       "    }\n"
                                       "]\n"));
}

TEST_F(PellamDetectorIdentifierTest, APodInItsBootloaderGetsTheEmptyTamberRecordWithoutATunnel)
{
    detector.pod().setFirmware(cvu::test::EmulatedControlPod::Firmware::BOOTLOADER);

    auto const* identity = identify(detector.location());

    ASSERT_TRUE(identity);
    EXPECT_EQ(identity->detectorType(), DetectorType::PELLAM_MODEL_1);
    // The pod has no software version here and so no entry under 8, while the empty Tamber record
    // still puts 0.0.0 under 10.
    EXPECT_EQ(identity->versions(), (ComponentVersions{{UpgradeableComponent(10), Version{0, 0, 0}}}));
    EXPECT_EQ(identity->rxaIdentity().productType, 114);
    EXPECT_FALSE(identity->rxaIdentity().softwareVersion);
    // Not in the record file yet: the model is assumed and recorded.
    EXPECT_TRUE(identity->rxaIdentity().isSpeculative);
    // The empty record is not wholly blank: it names PELLAM_OSTREL as its type. Its validity is
    // left unreported.
    EXPECT_EQ(*identity->tamberIdentity(),
              (TamberComponentIdentity{{}, 0, {}, DetectorType::PELLAM_OSTREL, {}}));
    // This tests whether the optional holds a value, not what the value is: an optional holding
    // false would fail here. Nothing is known of the Tamber module, so nothing is known of the
    // whole.
    EXPECT_FALSE(identity->componentsValid());
    EXPECT_FALSE(tamberWasAsked());
    EXPECT_EQ(find_detector_name_by_serial_number(recordPath, POD_SERIAL), QStringLiteral("ombrel"));
    // The Tamber module was never asked for its serial, so only the pod can have been recorded.
    EXPECT_TRUE(find_detector_name_by_serial_number(recordPath, TAMBER_SERIAL).isEmpty());
}

TEST_F(PellamDetectorIdentifierTest, ATamberModuleThatDoesNotIdentifyLeavesTheEmptyRecord)
{
    // The module still answers, but with the pod's product type. It is therefore turned down after
    // being asked, unlike in the bootloader test, where no command reaches it.
    detector.tamber().reportProductType(cvsw::vorlat::product_type::PELLAM_CONTROL_POD);

    auto const* identity = identify(detector.location());

    ASSERT_TRUE(identity);
    EXPECT_TRUE(tamberWasAsked());
    EXPECT_EQ(identity->versions(), (ComponentVersions{{UpgradeableComponent(8), Version{6, 1, 2}},
                                                       {UpgradeableComponent(10), Version{0, 0, 0}}}));
    EXPECT_EQ(identity->tamberIdentity()->detectorType, DetectorType::PELLAM_OSTREL);
    EXPECT_FALSE(identity->componentsValid());
    EXPECT_TRUE(capture.contains(QStringLiteral("Received unsupported device product type")));
    EXPECT_TRUE(find_detector_name_by_serial_number(recordPath, TAMBER_SERIAL).isEmpty());
}

TEST_F(PellamDetectorIdentifierTest, APodThatFailsToIdentifyGivesNothingButIsRemembered)
{
    detector.pod().identity().productModel = 2;

    EXPECT_FALSE(identify(detector.location()));
    // Being remembered does not depend on getting an identity: the location stays on the list for
    // the logout at close.
    EXPECT_EQ(identifier.rememberedLocations(), QStringList{detector.location()});
    EXPECT_FALSE(QFile::exists(recordPath));
}

TEST_F(PellamDetectorIdentifierTest, RefusesWhatIsNotAPellamHidLocationWithoutRememberingIt)
{
    struct Case {
        QString location;
        char const* message;
    } const cases[] = {
        {QString(), "system location is empty"},
        {QStringLiteral("SRL::0x1A2B::0x1111::ttyUSB0::/dev/ttyUSB0"),
         "Failed to process HID location info!"},
        {QStringLiteral("TNLV3::1::OUT::0::") + detector.location(), "Failed to process HID location info!"},
        {QStringLiteral("HID::0x1A2B::0x1111"), "Failed to process HID location info!"},
        {QStringLiteral("HID::0x1A2B::0x1112::/dev/hidraw0"),
         "Attempted to identify a system that is not PELLAM!"},
    };
    // The first four rows fail as strings: empty, of another kind, with a prefix in front, or
    // without the path field. The last one parses, and is refused only for its product id 0x1112.
    for (auto const& c : cases) {
        // Several rows expect the same message, so one left over from an earlier row would hide a
        // missing one.
        capture.clear();
        EXPECT_FALSE(identifier.identifyDetector(c.location)) << c.location.toStdString();
        EXPECT_TRUE(capture.contains(QString::fromLatin1(c.message))) << c.location.toStdString();
    }
    EXPECT_TRUE(identifier.rememberedLocations().isEmpty());
    // No command was sent, so the refusal came from the location string alone.
    EXPECT_TRUE(detector.commandLog().empty());
}

TEST_F(PellamDetectorIdentifierTest, TheAlternateProductIdOfAnyVendorIsAcceptedAndRememberedOnce)
{
    // The location changes with this call, so detector.location() is read only afterwards.
    detector.reappear(QStringLiteral("/dev/hidraw7"), EmulatedPellamDetector::ALTERNATE_PRODUCT_ID);
    QString const otherVendor = QStringLiteral("HID::0x0001::0x1111::/dev/hidraw9");

    EXPECT_TRUE(identify(detector.location()));
    // The same location a second time, which must not add a second entry to the list.
    EXPECT_TRUE(identify(detector.location()));
    // Accepted, but nothing is there to open: nobody logged in to log out of.
    EXPECT_FALSE(identify(otherVendor));

    EXPECT_EQ(identifier.rememberedLocations(), QStringList{detector.location()});
    // The attempt got as far as connecting, so vendor 0x0001 was not refused for its id.
    EXPECT_TRUE(capture.contains(QStringLiteral("Failed to establish a connection")));
}

TEST_F(PellamDetectorIdentifierTest, WithoutARecordPathNoFileIsTouched)
{
    // Takes the place of the fixture's identifier, which has a path. The pod is put in its
    // bootloader because an assumed model would otherwise be written to the record.
    PellamDetectorIdentifier withoutRecord{std::nullopt};
    detector.pod().setFirmware(cvu::test::EmulatedControlPod::Firmware::BOOTLOADER);

    auto const identity = withoutRecord.identifyDetector(detector.location());

    ASSERT_TRUE(identity);
    // Without a file to look the serial up in, the model is still assumed and marked as such.
    EXPECT_TRUE(dynamic_cast<PellamSystemIdentity const&>(*identity).rxaIdentity().isSpeculative);
    EXPECT_TRUE(QDir(folder.path()).isEmpty());
}

// The dispatcher has to filter the application's events for the closing of a window to be noticed.
// It is removed again after each test, so that later ones run without it. qApp must exist before
// the fixture is built.
class LogoutOnCloseTest : public PellamDetectorIdentifierTest {
protected:
    LogoutOnCloseTest() { qApp->installEventFilter(CustomEventDispatcher::instance()); }
    ~LogoutOnCloseTest() override { qApp->removeEventFilter(CustomEventDispatcher::instance()); }

    // Counts what the pod received, so a repeated logout would show up as 2.
    std::size_t logouts()
    {
        auto const& received = detector.pod().received();
        return std::size_t(std::count_if(received.begin(), received.end(), [](auto const& command) {
            return command.id == cvsw::vorlat::control::UserLogoutCommand::ID;
        }));
    }
};

TEST_F(LogoutOnCloseTest, ClosingTheMainWindowLogsOutOfEveryRememberedLocation)
{
    // Has the form and ids of an acceptable location, so it fails only when it is opened.
    QString const absent = QStringLiteral("HID::0x1A2B::0x1111::/dev/hidraw9");
    ASSERT_TRUE(identify(detector.location()));
    ASSERT_TRUE(detector.pod().operatorLoggedIn());
    EXPECT_FALSE(identify(absent));

    // A window by another name must cause a message and no logout. It is closed first, so that the
    // count of 0 is taken while the operator is still logged in.
    QWidget other;
    other.setObjectName(QStringLiteral("Settings"));
    other.show();
    other.close();
    EXPECT_EQ(logouts(), 0u);
    EXPECT_TRUE(capture.contains(QStringLiteral("assumed main window name is incorrect")));

    QWidget mainWindow;
    // Both windows are plain widgets, so the object name is all that tells them apart.
    mainWindow.setObjectName(QStringLiteral("MainWindow"));
    mainWindow.show();
    // The message about the wrong name was just captured and must be absent after the next close.
    capture.clear();
    mainWindow.close();

    // Checked straight after close(), without running an event loop, so the logout must be over by
    // the time close() returns.
    EXPECT_EQ(logouts(), 1u);
    EXPECT_FALSE(detector.pod().operatorLoggedIn());
    EXPECT_TRUE(capture.contains(QStringLiteral("logout success")));
    // The absent detector was never opened: there is nothing to log out of, and nothing to complain about.
    EXPECT_FALSE(capture.contains(QStringLiteral("could not establish connection for logout")));
    EXPECT_FALSE(capture.contains(QStringLiteral("assumed main window name is incorrect")));
    EXPECT_TRUE(identifier.rememberedLocations().isEmpty());

    // A later identification is remembered afresh.
    EXPECT_TRUE(identify(detector.location()));
    EXPECT_EQ(identifier.rememberedLocations(), QStringList{detector.location()});
}

TEST_F(LogoutOnCloseTest, ALogoutThatIsNeverAnsweredEndsWithinItsLimit)
{
    ASSERT_TRUE(identify(detector.location()));
    // Silences the logout alone, and only once the identification has succeeded.
    detector.pod().neverAnswer(cvsw::vorlat::control::UserLogoutCommand::ID);
    QWidget mainWindow;
    mainWindow.setObjectName(QStringLiteral("MainWindow"));
    mainWindow.show();

    // The clock runs around close() only, which waits for the logout to be given up: at least one
    // limit must pass, and fewer than three.
    QElapsedTimer clock;
    clock.start();
    mainWindow.close();

    EXPECT_TRUE(capture.contains(QStringLiteral("logout timeout")));
    EXPECT_GE(clock.elapsed(), PellamDetectorIdentifier::LOGOUT_LIMIT_MS);
    EXPECT_LT(clock.elapsed(), 3 * PellamDetectorIdentifier::LOGOUT_LIMIT_MS);
}

} // namespace
} // namespace fwup
