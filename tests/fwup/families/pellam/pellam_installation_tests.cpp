#include "cvsw/vorlat/control/command_ids.h"
#include "cvsw/vorlat/control/login_commands.h"
#include "cvsw/vorlat/control/readiness_commands.h"
#include "tests/fwup/families/pellam/pellam_system.h"
#include "tests/support/message_capture.h"

#include <gtest/gtest.h>

namespace {

using cvu::test::EmulatedControlPod;
using cvu::test::EmulatedPellamDetector;
using cvu::test::MessageCapture;
using cvu::test::PellamSystem;
using State = fwup::FirmwareUpdateStateMachine::State;
using Unit = EmulatedPellamDetector::Unit;
namespace command_id = cvsw::vorlat::control::command_id;
namespace file_id = cvsw::corvane::file_id;

// The first command of each kind that matters to the order of an installation, as the detector saw them.
struct Milestones {
    explicit Milestones(EmulatedPellamDetector const& detector)
    {
        int index = 0;
        for (auto const& [unit, command] : detector.commandLog()) {
            auto const at = index++;
            if (command.id == cvsw::vorlat::control::UserLoginStatusCommand::ID && firstLogin < 0)
                firstLogin = at;
            if (command.id == command_id::STORE_USER_SETTINGS_RECORD &&
                command.mode == cvsw::vorlat::control::Mode::SET && settingsStored < 0)
                settingsStored = at;
            if (command.id != command_id::FILE_PUT_LPD || command.mode != cvsw::vorlat::control::Mode::SET)
                continue;
            if (firstPut < 0)
                firstPut = at;
            auto const fileId = std::uint16_t(command.message[3] << 8 | command.message[4]);
            auto& first = unit == Unit::TAMBER ? firstTamberPut : firstPodPut;
            if (first < 0)
                first = at;
            if (fileId == file_id::CONTROL_POD_FIRMWARE && firstPodFirmware < 0)
                firstPodFirmware = at;
            if (fileId == file_id::GRAPHICAL_ASSETS && firstGraphics < 0)
                firstGraphics = at;
        }
    }
    int firstLogin = -1;
    int settingsStored = -1;
    int firstPut = -1;
    int firstTamberPut = -1;
    int firstPodPut = -1;
    int firstPodFirmware = -1;
    int firstGraphics = -1;
};

struct PellamInstallationTest : PellamSystem {};

TEST_F(PellamInstallationTest, TheApplicationPathInstallsEveryImage)
{
    // Going from 6.11 down to 6.2 needs the settings stored in the older layout first.
    detector.pod().identity().softwareMinor = 11;
    EXPECT_EQ(install(), State::SUCCEEDED);

    expectEveryImageInstalled();
    Milestones const order(detector);
    EXPECT_GE(order.firstLogin, 0);
    EXPECT_LT(order.firstLogin, order.firstPut);
    EXPECT_LT(order.firstTamberPut, order.firstPodPut);
    EXPECT_LT(order.firstPodFirmware, order.firstGraphics);
    EXPECT_GE(order.settingsStored, 0);
    EXPECT_LT(order.settingsStored, order.firstPodPut);
    EXPECT_EQ(detector.pod().storedSettingsRecordMajor(), 6);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_EQ(progress.back(), 100);
    EXPECT_EQ(detector.pod().firmware(), EmulatedControlPod::Firmware::APPLICATION);
    EXPECT_FALSE(detector.pod().upgradeIndicated());
}

TEST_F(PellamInstallationTest, TheBootloaderPathPutsThePodsFilesFirst)
{
    detector.pod().setFirmware(EmulatedControlPod::Firmware::BOOTLOADER);
    EXPECT_EQ(install(), State::SUCCEEDED);

    expectEveryImageInstalled();
    Milestones const order(detector);
    EXPECT_LT(order.firstPodPut, order.firstTamberPut);
    EXPECT_LT(order.firstPodFirmware, order.firstGraphics);
    EXPECT_LT(order.settingsStored, 0);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_EQ(progress.back(), 100);
}

TEST_F(PellamInstallationTest, APodThatCannotBeFoundAgainFailsTheInstallation)
{
    QObject::connect(&machine, &fwup::FirmwareUpdateStateMachine::stateChanged, &machine,
                     [this](State state) {
                         if (state == State::INSTALLING_FIRMWARE)
                             detector.vanish();
                     });
    EXPECT_EQ(install(), State::FAILED);
    EXPECT_FALSE(reached(State::SUCCEEDED));
}

TEST_F(PellamInstallationTest, InvalidComponentsAfterTheUpdateSendThePodBackToItsBootloaderAndFail)
{
    QObject::connect(&machine, &fwup::FirmwareUpdateStateMachine::stateChanged, &machine,
                     [this](State state) {
                         if (state == State::INSTALLING_FIRMWARE)
                             detector.pod().identity().validFlags = 0b011;
                     });
    EXPECT_EQ(install(), State::FAILED);
    EXPECT_EQ(detector.pod().firmware(), EmulatedControlPod::Firmware::BOOTLOADER);
    auto const& log = detector.commandLog();
    ASSERT_FALSE(log.empty());
    auto const last_reset = std::find_if(log.rbegin(), log.rend(), [](auto const& entry) {
        return entry.command.id == command_id::SOFTWARE_RESET ||
               entry.command.id == command_id::SOFTWARE_RESET_TO_BOOTLOADER;
    });
    ASSERT_NE(last_reset, log.rend());
    EXPECT_EQ(last_reset->command.id, command_id::SOFTWARE_RESET_TO_BOOTLOADER);
}

TEST_F(PellamInstallationTest, ADetectorThatRefusesTheUpgradeIsNotFlashed)
{
    MessageCapture messages;
    detector.pod().setUpgradeAllowed(false);
    EXPECT_EQ(install(), State::FAILED);
    EXPECT_LT(Milestones(detector).firstPut, 0);
    EXPECT_TRUE(messages.contains("The detector does not allow its firmware to be upgraded now"));
}

TEST_F(PellamInstallationTest, SettingsThatMustBeStoredAndCannotBeStopThePodsTransfer)
{
    detector.pod().identity().softwareMinor = 11;
    detector.pod().setSettingsStoreSupported(false);
    EXPECT_EQ(install(), State::FAILED);
    EXPECT_LT(Milestones(detector).firstPodPut, 0);
}

// The detector leaves for good once the pod, updated, shows the upgrade screen again.
TEST_F(PellamInstallationTest, ALinkLostBeforeTheValidityIsReadFails)
{
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, &watch, [&] {
        auto const& log = detector.commandLog();
        auto const shown = std::count_if(log.begin(), log.end(), [](auto const& entry) {
            return entry.command.id == command_id::INDICATE_FIRMWARE_UPGRADE &&
                   entry.command.mode == cvsw::vorlat::control::Mode::SET;
        });
        if (shown == 2) {
            watch.stop();
            detector.vanish();
        }
    });
    watch.start(1);
    EXPECT_EQ(install(), State::FAILED);
    EXPECT_FALSE(reached(State::SUCCEEDED));
}

struct Interruption {
    char const* name;
    int absenceMs;
    bool finishedByTheSameRun;
};

struct PellamInterruptedInstallation : PellamSystem, testing::WithParamInterface<Interruption> {};

// The detector drops off the bus in the middle of the control pod's firmware and comes back in its
// bootloader: soon enough, the run finds it again and finishes the job; later, the run fails, never
// reporting success, and the next one finishes it.
TEST_P(PellamInterruptedInstallation, IsFinishedOnceTheDetectorIsBack)
{
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, &watch, [&] {
        auto const file = detector.pod().storedFile(file_id::CONTROL_POD_FIRMWARE);
        if (!file || file->bytes.size() < 3000)
            return;
        watch.stop();
        detector.vanish();
        QTimer::singleShot(GetParam().absenceMs, [this] {
            detector.pod().setFirmware(EmulatedControlPod::Firmware::BOOTLOADER);
            detector.reappear("/dev/hidraw9");
        });
    });
    watch.start(1);
    auto const first = install();
    if (GetParam().finishedByTheSameRun) {
        EXPECT_EQ(first, State::SUCCEEDED);
        expectEveryImageInstalled();
        return;
    }
    EXPECT_EQ(first, State::FAILED);
    EXPECT_FALSE(reached(State::SUCCEEDED));
    ASSERT_FALSE(detector.pod().storedFile(file_id::CONTROL_POD_FIRMWARE)->complete);
    ASSERT_TRUE(QTest::qWaitFor([&] { return detector.isPresent(); }, 10000));

    EXPECT_EQ(install(), State::SUCCEEDED);
    expectEveryImageInstalled();
}

INSTANTIATE_TEST_SUITE_P(Absences, PellamInterruptedInstallation,
                         testing::Values(Interruption{"Short", 300, true},
                                         // Beyond the search for it: 31 searches 50 ms apart.
                                         Interruption{"Long", 6000, false}),
                         [](auto const& info) { return std::string(info.param.name); });

struct PellamInstallationAtItsOwnTimings : PellamSystem {
    PellamInstallationAtItsOwnTimings()
        : PellamSystem(false)
    {
    }
};

TEST_F(PellamInstallationAtItsOwnTimings, TheApplicationPathSucceeds)
{
    EXPECT_EQ(install(), State::SUCCEEDED);
    expectEveryImageInstalled();
}

TEST_F(PellamInstallationAtItsOwnTimings, TheBootloaderPathSucceeds)
{
    detector.pod().setFirmware(EmulatedControlPod::Firmware::BOOTLOADER);
    EXPECT_EQ(install(), State::SUCCEEDED);
    expectEveryImageInstalled();
}

} // namespace
