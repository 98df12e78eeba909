#include "cvsw/v2/byte_order.h"
#include "cvsw/vorlat/control/command_ids.h"
#include "cvsw/vorlat/control/installation_commands.h"
#include "cvsw/vorlat/control/login_commands.h"
#include "cvsw/vorlat/control/readiness_commands.h"
#include "fwup/identification/detector_record_file.h"
#include "tests/fwup/families/pellam/pellam_system.h"
#include "tests/support/detector_faults.h"
#include "tests/support/message_capture.h"

#include <gtest/gtest.h>

namespace {

using cvu::test::DetectorFault;
using cvu::test::EmulatedControlPod;
using cvu::test::EmulatedPellamDetector;
using cvu::test::MessageCapture;
using cvu::test::PellamSystem;
using fwup::InstallationFailure;
using State = fwup::FirmwareUpdateStateMachine::State;
using Firmware = EmulatedControlPod::Firmware;
using Unit = EmulatedPellamDetector::Unit;
namespace command_id = cvsw::vorlat::control::command_id;
namespace file_id = cvsw::corvane::file_id;

// The id of the file that a file put command's chunk belongs to: its body's first field.
std::uint16_t put_file_id(std::vector<std::uint8_t> const& message)
{
    return cvsw::v2::load_big_endian<std::uint16_t>(message.data() + 3);
}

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
            auto const fileId = put_file_id(command.message);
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

// The commands of one id in one mode that a unit of the detector took.
long taken(EmulatedPellamDetector const& detector, Unit unit, std::uint16_t id,
           cvsw::vorlat::control::Mode mode = cvsw::vorlat::control::Mode::SET)
{
    auto const& log = detector.commandLog();
    return std::count_if(log.begin(), log.end(), [&](auto const& entry) {
        return entry.unit == unit && entry.command.id == id && entry.command.mode == mode;
    });
}

// How often the transfer of a file to the pod began: a chunk of it at offset 0 after anything but one of
// its own chunks, which a resend from the start would follow.
long transfers_begun(EmulatedPellamDetector const& detector, std::uint16_t fileId)
{
    long begun = 0;
    bool inTransfer = false;
    for (auto const& [unit, command] : detector.commandLog()) {
        if (unit != Unit::POD)
            continue;
        auto const& message = command.message;
        bool const chunk = command.id == command_id::FILE_PUT_LPD &&
                           command.mode == cvsw::vorlat::control::Mode::SET && message.size() >= 9 &&
                           put_file_id(message) == fileId;
        bool const atStart = chunk && std::all_of(message.begin() + 5, message.begin() + 9,
                                                  [](auto byte) { return byte == 0; });
        begun += atStart && !inTransfer;
        inTransfer = chunk;
    }
    return begun;
}

QString port_named(QString const& port)
{
    return QStringLiteral("USB port \"%1\"").arg(port);
}

struct PellamInstallationTest : PellamSystem {};

TEST_F(PellamInstallationTest, TheApplicationPathInstallsEveryImage)
{
    MessageCapture messages;
    // Going from 6.11 down to 6.2 needs the settings stored in the older layout first.
    detector.pod().identity().softwareMinor = 11;
    EXPECT_EQ(install(), State::SUCCEEDED);
    for (auto const* label : {"INDICATE UPGRADE", "PERFORMING TAMBER UPDATE", "STORING SETTINGS",
                              "PERFORMING CONTROL POD FILE TRANSFER", "LOGIN AFTER FILE PUT",
                              "UPGRADEABLE COMPONENT VALIDITY GET", "CHECKING VALIDITY"})
        EXPECT_TRUE(messages.texts().contains(QLatin1String(label))) << label;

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
    EXPECT_EQ(writes(), 0);
    EXPECT_TRUE(messages.contains("The detector does not allow its firmware to be upgraded now"));
    EXPECT_EQ(machine.installationFailure(), InstallationFailure::UPGRADE_REFUSED);
}

struct Refusal {
    char const* name;
    bool startsInBootloader;
    // The upgrade questions the detector still allows.
    unsigned allowedQueries;
};

struct PellamRefusalAfterFilesWerePut : PellamSystem, testing::WithParamInterface<Refusal> {};

// Stopping then would leave a detector half flashed: the refusal only warns and the check decides.
TEST_P(PellamRefusalAfterFilesWerePut, OnlyWarns)
{
    MessageCapture messages;
    if (GetParam().startsInBootloader)
        detector.pod().setFirmware(Firmware::BOOTLOADER);
    detector.pod().refuseUpgradeAfter(GetParam().allowedQueries);
    EXPECT_EQ(install(), State::SUCCEEDED);
    expectEveryImageInstalled();
    EXPECT_TRUE(messages.contains("refuses the upgrade screen although its firmware is being installed"));
}

INSTANTIATE_TEST_SUITE_P(Screens, PellamRefusalAfterFilesWerePut,
                         testing::Values(Refusal{"SecondScreenOfTheApplicationPath", false, 1},
                                         Refusal{"EveryScreenOfTheBootloaderPath", true, 0}),
                         [](auto const& info) { return std::string(info.param.name); });

struct SettingsFault {
    char const* name;
    bool supported;
    std::vector<std::uint8_t> statuses;
};

struct PellamSettingsThatCannotBeKept : PellamSystem, testing::WithParamInterface<SettingsFault> {};

// Going from 6.11 down to 6.2 needs the settings stored in the older layout. A store that cannot be done,
// fails or never finishes leaves the detector as it was: nothing put, nothing reset, no upgrade screen.
TEST_P(PellamSettingsThatCannotBeKept, StopTheInstallationBeforeAnythingIsPut)
{
    detector.pod().identity().softwareMinor = 11;
    detector.pod().setSettingsStoreSupported(GetParam().supported);
    if (!GetParam().statuses.empty())
        detector.pod().setSettingsStoreStatuses(GetParam().statuses);
    EXPECT_EQ(install(), State::FAILED);
    EXPECT_EQ(machine.installationFailure(), InstallationFailure::SETTINGS_NOT_STORABLE);
    Milestones const order(detector);
    EXPECT_LT(order.firstPut, 0);
    for (auto const reset : {command_id::SOFTWARE_RESET, command_id::SOFTWARE_RESET_TO_BOOTLOADER})
        for (auto const unit : {Unit::POD, Unit::TAMBER})
            EXPECT_EQ(taken(detector, unit, reset), 0);
    EXPECT_EQ(detector.tamber().identity().softwareMajor, 2);
    EXPECT_EQ(detector.pod().firmware(), Firmware::APPLICATION);
    EXPECT_FALSE(detector.pod().upgradeIndicated());
    // A detector that says it cannot store them is not even shown the screen.
    if (!GetParam().supported) {
        EXPECT_EQ(writes(), 0);
    }
}

constexpr std::uint8_t STORING = cvsw::vorlat::control::StoreUserSettingsRecordCommand::STORING;
constexpr std::uint8_t STORE_FAILED = cvsw::vorlat::control::StoreUserSettingsRecordCommand::LAST_FAILURE;
constexpr std::uint8_t STORE_IDLE = cvsw::vorlat::control::StoreUserSettingsRecordCommand::IDLE;

INSTANTIATE_TEST_SUITE_P(
    Stores, PellamSettingsThatCannotBeKept,
    testing::Values(SettingsFault{"NotSupported", false, {}}, SettingsFault{"StoreFailsAtOnce", true, {3}},
                    SettingsFault{"StoreFailsWithFour", true, {4}},
                    SettingsFault{"StoreFailsAfterStoring", true, {STORING, STORE_FAILED}},
                    SettingsFault{"StoreNeverFinishes", true, {STORING}},
                    SettingsFault{"StoreStaysIdle", true, {STORE_IDLE}}),
    [](auto const& info) { return std::string(info.param.name); });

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

struct Verdict {
    char const* name;
    std::uint32_t validFlags;
    std::uint32_t validMask;
    bool complete;
    State end;
    // Only a finished check that names an invalid component sends the pod back to its bootloader.
    Firmware podAfter;
    char const* message;
    // Every image is there but unconfirmed: the failure page says so.
    InstallationFailure cause = InstallationFailure::UNKNOWN;
};

struct PellamPodVerdicts : PellamSystem, testing::WithParamInterface<Verdict> {};

TEST_P(PellamPodVerdicts, DecideTheInstallationByAFinishedCheck)
{
    MessageCapture messages;
    auto const& verdict = GetParam();
    // From the second upgrade screen on, once the pod runs its new firmware.
    int screens = 0;
    detector.addCommandObserver([&](EmulatedPellamDetector::LoggedCommand const& logged) {
        if (logged.command.id != command_id::INDICATE_FIRMWARE_UPGRADE ||
            logged.command.mode != cvsw::vorlat::control::Mode::SET || ++screens != 2)
            return;
        auto& pod = detector.pod();
        pod.identity().validFlags = verdict.validFlags;
        pod.identity().validMask = verdict.validMask;
        if (!verdict.complete)
            pod.setValidityIncompleteFor(1000);
    });
    EXPECT_EQ(install(), verdict.end);
    EXPECT_EQ(detector.pod().firmware(), verdict.podAfter);
    EXPECT_TRUE(messages.contains(verdict.message)) << verdict.message;
    // A detector left running does not keep the upgrade screen.
    if (verdict.podAfter == Firmware::APPLICATION) {
        EXPECT_FALSE(detector.pod().upgradeIndicated());
    }
    EXPECT_EQ(progress.back() == 100, verdict.end == State::SUCCEEDED);
    EXPECT_EQ(machine.installationFailure(), verdict.cause);
}

INSTANTIATE_TEST_SUITE_P(
    Checks, PellamPodVerdicts,
    testing::Values(Verdict{"CompleteAndValid", 0b111, 0b111, true, State::SUCCEEDED, Firmware::APPLICATION,
                            "ended: SUCCESS"},
                    Verdict{"CompleteWithAClearFlag", 0b011, 0b111, true, State::FAILED, Firmware::BOOTLOADER,
                            "reports invalid components"},
                    Verdict{"Incomplete", 0b111, 0b111, false, State::FAILED, Firmware::APPLICATION,
                            "did not finish checking its components",
                            InstallationFailure::CHECK_NOT_CONFIRMED},
                    Verdict{"EmptyMask", 0b111, 0, true, State::FAILED, Firmware::APPLICATION,
                            "named no components to check", InstallationFailure::CHECK_NOT_CONFIRMED}),
    [](auto const& info) { return std::string(info.param.name); });

TEST_F(PellamInstallationTest, TheBootloaderPathNeverShows100ForInvalidComponents)
{
    detector.pod().setFirmware(Firmware::BOOTLOADER);
    detector.pod().identity().validFlags = 0b011;
    EXPECT_EQ(install(), State::FAILED);
    ASSERT_FALSE(progress.empty());
    EXPECT_LT(*std::max_element(progress.begin(), progress.end()), 100);
}

// The bar reaches 100 only with a passing check, once the verdict is given, not with the answer that the
// check passed; the steps after the transfers move it on below that.
TEST_F(PellamInstallationTest, TheApplicationPathShows100OnlyOnceTheCheckPassed)
{
    MessageCapture messages;
    std::optional<std::size_t> messagesAt100;
    QObject::connect(&machine, &fwup::FirmwareUpdateStateMachine::installProgress, &machine,
                     [&](bool determinate, int percent) {
                         if (determinate && percent == 100 && !messagesAt100)
                             messagesAt100 = messages.messages().size();
                     });
    EXPECT_EQ(install(), State::SUCCEEDED);
    ASSERT_TRUE(messagesAt100);
    auto const& logged = messages.messages();
    auto const verdict = std::find_if(logged.begin(), logged.end(), [](auto const& message) {
        return message.text == "CHECKING VALIDITY";
    });
    ASSERT_NE(verdict, logged.end());
    EXPECT_GT(*messagesAt100, std::size_t(verdict - logged.begin()));
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    // The steps after the transfers show the last few percent.
    EXPECT_TRUE(std::any_of(progress.begin(), progress.end(), [](int percent) {
        return percent > fwup::APPLICATION_TRANSFER_END_PERCENT && percent < 100;
    }));
}

struct SurvivedFault {
    char const* name;
    bool startsInBootloader;
    char const* step;
    DetectorFault::Kind kind;
    // What the log shows of how the run got over it; nothing when the step ran anew.
    char const* survivedBy;
};

struct PellamFaultSurvivedWithinTheRun : PellamSystem, testing::WithParamInterface<SurvivedFault> {};

// The request after an image's last chunk is the reset that installs it: lost, it is asked for again, as
// a lost chunk is sent again, without running the step anew. A pod that comes back under a new location is
// found there by the steps that follow.
TEST_P(PellamFaultSurvivedWithinTheRun, EndsInSuccessWithEveryImage)
{
    MessageCapture messages;
    auto const& survived = GetParam();
    if (survived.startsInBootloader)
        detector.pod().setFirmware(Firmware::BOOTLOADER);
    DetectorFault fault(detector, *cvu::test::installation_step(survived.step), survived.kind);
    fault.armAtInstallation();
    EXPECT_EQ(install(), State::SUCCEEDED);
    EXPECT_TRUE(fault.fired());
    expectEveryImageInstalled();
    if (survived.survivedBy) {
        EXPECT_TRUE(messages.contains(survived.survivedBy));
        EXPECT_FALSE(messages.contains("finding it again"));
    }
}

char const* const ASKED_AGAIN = "after a reset request it did not answer: asking again";

INSTANTIATE_TEST_SUITE_P(
    Faults, PellamFaultSurvivedWithinTheRun,
    testing::Values(SurvivedFault{"LostRequestAfterThePodsGraphics", false, "pod-graphics-closing-chunk",
                                  DetectorFault::Kind::LOSES_AN_ANSWER, ASKED_AGAIN},
                    SurvivedFault{"LostRequestAfterTheModulesCpuNet", false, "module-cpunet-chunk-6",
                                  DetectorFault::Kind::LOSES_AN_ANSWER, ASKED_AGAIN},
                    SurvivedFault{"ReEnumerationAtTheSecondScreen", false, "second-screen",
                                  DetectorFault::Kind::REENUMERATES, nullptr},
                    SurvivedFault{"ReEnumerationAtTheValidityRead", false, "validity",
                                  DetectorFault::Kind::REENUMERATES, nullptr},
                    SurvivedFault{"ReEnumerationAtTheModulesResetOnTheBootloaderPath", true, "module-reset",
                                  DetectorFault::Kind::REENUMERATES, nullptr}),
    [](auto const& info) { return std::string(info.param.name); });

struct Twin {
    char const* name;
    bool otherModule;
    char const* mismatch;
};

struct PellamTwinWhileTheDetectorIsAway : PellamSystem, testing::WithParamInterface<Twin> {};

QString hex(std::array<std::uint8_t, 16> const& bytes)
{
    return QByteArray(reinterpret_cast<char const*>(bytes.data()), qsizetype(bytes.size())).toHex();
}

// The detector never comes back from its reset into the application; another one with its pod's serial
// number is plugged into its port instead. It is never written to, not even in the record of detectors
// seen, and the run fails naming what differs.
TEST_P(PellamTwinWhileTheDetectorIsAway, IsNeverTaken)
{
    MessageCapture messages;
    std::unique_ptr<EmulatedPellamDetector> twin;
    detector.addCommandObserver([&](EmulatedPellamDetector::LoggedCommand const& logged) {
        if (logged.command.id != command_id::SOFTWARE_RESET || twin)
            return;
        detector.setReturnsAfterReset(false);
        QTimer::singleShot(0, &machine,
                           [&] { twin = cvu::test::make_twin(detector, GetParam().otherModule, true); });
    });
    EXPECT_EQ(install(), State::FAILED);
    ASSERT_TRUE(twin);
    EXPECT_EQ(twin->port(), detector.port());
    auto const& log = twin->commandLog();
    EXPECT_FALSE(log.empty()) << "the twin was never asked who it is";
    EXPECT_EQ(std::count_if(log.begin(), log.end(), cvu::test::is_write), 0);
    EXPECT_TRUE(messages.contains(GetParam().mismatch)) << GetParam().mismatch;
    EXPECT_TRUE(messages.contains("Exceeded retries: the only detector with the serial number"));

    auto const records = fwup::loadJsonArrayOfSystems(folder.filePath(fwup::DETECTOR_RECORD_FILE_NAME));
    auto const recorded = [&](QString const& serial) {
        auto const entry = std::find_if(records.begin(), records.end(), [&](auto const& value) {
            return value.toObject().value("serialNumber").toString() == serial;
        });
        return entry == records.end() ? std::optional<QJsonObject>() : entry->toObject();
    };
    auto const pod = recorded(hex(detector.pod().identity().serialNumber));
    ASSERT_TRUE(pod);
    EXPECT_EQ(pod->value("userVerificationCode").toString(), "4242");
    if (GetParam().otherModule) {
        EXPECT_FALSE(recorded(hex(twin->tamber().identity().serialNumber)));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Twins, PellamTwinWhileTheDetectorIsAway,
    testing::Values(Twin{"WithAnotherModule", true, "its wireless module's serial number is"},
                    Twin{"WithAnotherCode", false, "its user verification code is \"4243\""}),
    [](auto const& info) { return std::string(info.param.name); });

struct LoggedFailure {
    char const* name;
    char const* step;
    char const* where;
    char const* why;
};

struct PellamFailureInTheLog : PellamSystem, testing::WithParamInterface<LoggedFailure> {};

// The detector leaves at a chunk for good: the log files say, at warning level, where and why.
TEST_P(PellamFailureInTheLog, NamesTheStepAndTheReason)
{
    MessageCapture messages;
    detector.addCommandObserver(
        [&, armed = false, seen = 0](EmulatedPellamDetector::LoggedCommand const& logged) mutable {
            auto const step = *cvu::test::installation_step(GetParam().step);
            armed = armed || logged.command.id == command_id::INDICATE_FIRMWARE_UPGRADE;
            if (!armed || logged.unit != step.unit || logged.command.id != step.commandId ||
                logged.command.mode != step.mode || ++seen != step.occurrence)
                return;
            detector.vanish();
        });
    EXPECT_EQ(install(), State::FAILED);
    auto const warned = [&](char const* fragment) {
        return std::any_of(messages.messages().begin(), messages.messages().end(), [&](auto const& message) {
            return message.type >= QtWarningMsg && message.type != QtInfoMsg &&
                   message.text.contains(fragment);
        });
    };
    EXPECT_TRUE(warned(GetParam().where)) << GetParam().where;
    EXPECT_TRUE(warned(GetParam().why)) << GetParam().why;
}

INSTANTIATE_TEST_SUITE_P(Chunks, PellamFailureInTheLog,
                         testing::Values(LoggedFailure{"PodFirmware", "pod-fifth-chunk",
                                                       "failed at PERFORMING CONTROL POD FILE TRANSFER",
                                                       "The transfer of file 11000 stopped at offset 4096"},
                                         LoggedFailure{"ModuleImage", "module-cpuapp-chunk-3",
                                                       "failed at PERFORMING TAMBER UPDATE",
                                                       "The transfer of file 11081 stopped at offset 2048"}),
                         [](auto const& info) { return std::string(info.param.name); });

// The firmware is installed and valid; only the upgrade screen could not be removed.
TEST_F(PellamInstallationTest, OnlyTheScreenRemovalsConnectionFailingKeepsTheSuccess)
{
    MessageCapture messages;
    // The updater reads the validity after showing the screen again.
    int screens = 0;
    detector.addCommandObserver([&](EmulatedPellamDetector::LoggedCommand const& logged) {
        screens += logged.command.id == command_id::INDICATE_FIRMWARE_UPGRADE &&
                   logged.command.mode == cvsw::vorlat::control::Mode::SET;
    });
    detector.addAnswerObserver([&](EmulatedPellamDetector::Unit unit, cvu::test::Bytes const& answer) {
        auto const id = answer.size() > 2 ? std::uint16_t(answer[1] << 8 | answer[2]) : 0;
        if (unit == Unit::POD && screens == 2 &&
            id == cvsw::vorlat::control::UpgradeableComponentValidityCommand::ID)
            detector.refuseOpens(true);
    });
    EXPECT_EQ(install(), State::SUCCEEDED);
    expectEveryImageInstalled();
    EXPECT_TRUE(messages.contains("could not establish connection to remove indicate upgrade screen"));
}

TEST_F(PellamInstallationTest, AnIndicatorThatCannotBeReachedOnlyWarns)
{
    MessageCapture messages;
    detector.pod().neverAnswer(command_id::INDICATE_FIRMWARE_UPGRADE);
    EXPECT_EQ(install(), State::SUCCEEDED);
    expectEveryImageInstalled();
    EXPECT_TRUE(messages.contains("could not indicate upgrade, continuing anyway"));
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

enum class Path { BOOTLOADER, APPLICATION_UPGRADE, APPLICATION_DOWNGRADE };

// The detector as the path needs it: in its bootloader, or in its application on software older than the
// firmware's, or on newer software whose settings the older firmware needs stored.
void start_on(EmulatedPellamDetector& detector, Path path)
{
    if (path == Path::BOOTLOADER)
        detector.pod().setFirmware(Firmware::BOOTLOADER);
    else if (path == Path::APPLICATION_DOWNGRADE)
        detector.pod().identity().softwareMinor = 11;
}

struct PortTwin {
    char const* name;
    Path path;
    char const* step;
    bool detectorReturns;
};

struct PellamTwinOnAnotherPort : PellamSystem, testing::WithParamInterface<PortTwin> {};

// Boards whose serials were never programmed report the same pod serial, code and hardware version, and a
// pod in its bootloader reports no module: only the port tells the user's detector from another plugged in
// elsewhere. The other one is never written to; the run waits for the user's and fails naming its port, or
// goes on once it is back.
TEST_P(PellamTwinOnAnotherPort, IsNeverWrittenTo)
{
    MessageCapture messages;
    auto const& twinCase = GetParam();
    start_on(detector, twinCase.path);
    std::unique_ptr<EmulatedPellamDetector> twin;
    atStep(twinCase.step, [&] {
        if (twinCase.detectorReturns) {
            detector.leaveFor(800);
        } else {
            detector.setReturnsAfterReset(false);
            detector.vanish();
        }
        QTimer::singleShot(0, &machine, [&] {
            twin = cvu::test::make_twin(detector, true);
            twin->pod().setFirmware(detector.pod().firmware());
        });
    });
    auto const end = install();
    ASSERT_TRUE(twin) << "the step was never reached";
    EXPECT_NE(twin->port(), detector.port());
    auto const& log = twin->commandLog();
    EXPECT_EQ(std::count_if(log.begin(), log.end(), cvu::test::is_write), 0);
    if (twinCase.detectorReturns) {
        EXPECT_EQ(end, State::SUCCEEDED);
        expectEveryImageInstalled();
        return;
    }
    EXPECT_EQ(end, State::FAILED);
    EXPECT_TRUE(messages.contains(port_named(detector.port())));
}

INSTANTIATE_TEST_SUITE_P(
    Steps, PellamTwinOnAnotherPort,
    testing::Values(
        PortTwin{"BootloaderPathDuringThePodsFiles", Path::BOOTLOADER, "pod-fifth-chunk", true},
        PortTwin{"BootloaderPathDuringThePodsFilesForGood", Path::BOOTLOADER, "pod-fifth-chunk", false},
        PortTwin{"BootloaderPathAtTheReturnToTheApplication", Path::BOOTLOADER, "return-to-application",
                 true},
        PortTwin{"BootloaderPathAtTheReturnToTheApplicationForGood", Path::BOOTLOADER,
                 "return-to-application", false},
        PortTwin{"UpgradeAtThePodsReset", Path::APPLICATION_UPGRADE, "pod-reset", true},
        PortTwin{"UpgradeAtThePodsResetForGood", Path::APPLICATION_UPGRADE, "pod-reset", false},
        PortTwin{"DowngradeAtThePodsReset", Path::APPLICATION_DOWNGRADE, "pod-reset", true},
        PortTwin{"DowngradeAtThePodsResetForGood", Path::APPLICATION_DOWNGRADE, "pod-reset", false}),
    [](auto const& info) { return std::string(info.param.name); });

// Where the platform reports no port, a detector is still followed through its resets by who it is.
TEST_F(PellamInstallationTest, WithoutPortsTheDetectorIsFoundAgainByWhoItIs)
{
    bus.setReportsPorts(false);
    detector.pod().identity().softwareMinor = 11;
    EXPECT_EQ(install(), State::SUCCEEDED);
    expectEveryImageInstalled();
}

struct PutterRefusal {
    char const* name;
    std::function<void(PellamSystem&)> arrange;
    char const* message;
};

struct PellamPutterRefusal : PellamSystem, testing::WithParamInterface<PutterRefusal> {};

// The pod answered and refused after its first reset moved it: the transfer is not run again, nor is the
// pod reset any further.
TEST_P(PellamPutterRefusal, RunsTheTransferOnce)
{
    MessageCapture messages;
    GetParam().arrange(*this);
    EXPECT_EQ(install(), State::FAILED);
    EXPECT_TRUE(messages.contains(GetParam().message)) << GetParam().message;
    EXPECT_LE(transfers_begun(detector, file_id::CONTROL_POD_FIRMWARE), 1);
    EXPECT_LE(taken(detector, Unit::POD, command_id::SOFTWARE_RESET_TO_BOOTLOADER), 1);
    EXPECT_LE(taken(detector, Unit::POD, command_id::SOFTWARE_RESET), 1);
    EXPECT_FALSE(messages.contains("finding it again"));
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, PellamPutterRefusal,
    testing::Values(
        // The identification that finds the pod asks for the login status first, then the putter does.
        PutterRefusal{
            "ALoginInTheBootloader",
            [](PellamSystem& system) {
                auto const reset = std::make_shared<bool>(false);
                system.atStep("pod-reset", [reset] { *reset = true; });
                system.detector.addCommandObserver(
                    [&system, reset, asked = 0](EmulatedPellamDetector::LoggedCommand const& logged) mutable {
                        if (*reset && logged.command.id == command_id::USER_LOGIN_STATUS && ++asked == 1)
                            system.detector.pod().answerError(command_id::USER_LOGIN_STATUS,
                                                              cvsw::vorlat::control::ErrorCode::UNAUTHORISED);
                    });
            },
            "the operator login failed"},
        PutterRefusal{"AnOffsetBeyondTheChunk",
                      [](PellamSystem& system) { system.detector.pod().acknowledgeOffsetOff(+10); },
                      "File offset mismatch"},
        PutterRefusal{"FourShortAcknowledgementsInARow",
                      [](PellamSystem& system) { system.detector.pod().acknowledgeOffsetOff(-1, 4); },
                      "Exceeded retransmissions"},
        PutterRefusal{"ChunksTakenBackForEver",
                      [](PellamSystem& system) {
                          system.detector.pod().acknowledgeOffsetOff(
                              -2048, std::numeric_limits<unsigned>::max(), 0, 2);
                      },
                      "keeps taking back what it acknowledged"},
        PutterRefusal{
            "ABootloaderThatStaysAfterTheResetToTheApplication",
            [](PellamSystem& system) { system.detector.pod().setStaysInBootloaderAfterReset(true); },
            "came back in its bootloader"}),
    [](auto const& info) { return std::string(info.param.name); });

// The screen's removal waits for two outcomes. The detector leaves as it is logged out, so the logout
// fails first and the detector is searched for; the screen's own outcome comes later, during that search,
// and must not end it, nor the run leave the search going.
TEST_F(PellamInstallationTest, AStaleOutcomeNeverEndsTheSearchForTheDetector)
{
    MessageCapture messages;
    auto timing = cvu::test::quick_installation_timing();
    timing.relocationIntervalMs = 100;
    timing.indication = {1, 1000, 1000, 50};
    timing.login.replyTimeoutMs = 60;
    useTiming(timing);
    bool shown = false;
    atStep("second-screen", [&] {
        shown = true;
        detector.pod().neverAnswer(command_id::INDICATE_FIRMWARE_UPGRADE);
    });
    detector.addCommandObserver(
        [&, left = false](EmulatedPellamDetector::LoggedCommand const& logged) mutable {
            if (!shown || left || logged.command.id != command_id::USER_LOGOUT)
                return;
            left = true;
            detector.leaveFor(2500);
        });
    EXPECT_EQ(install(), State::SUCCEEDED);
    EXPECT_TRUE(messages.contains("finding it again"));
    EXPECT_FALSE(messages.contains("could not establish connection to remove indicate upgrade screen"));
    // Nothing of the run goes on after it: no search for the detector, no relocator left busy.
    messages.clear();
    QTest::qWait(1000);
    EXPECT_FALSE(messages.contains("Can't locate the requested system"));
}

struct LostResets {
    char const* name;
    Path path;
    Unit unit;
    std::uint16_t reset;
    unsigned lost;
    // The requests lost of the pod's other reset.
    unsigned otherLost;
    // The pod restarts on every request but comes back in its bootloader, and its answers are lost.
    bool newImageFails;
    State end;
    long requests;
};

struct PellamLostResets : PellamSystem, testing::WithParamInterface<LostResets> {};

// A reset request lost on its way leaves the unit where it was, so it is asked again, each reset up to
// its own budget; a unit seen to restart, whose new image then does not start, is not reset again.
TEST_P(PellamLostResets, AreAskedAgainWithinEachResetsBudget)
{
    auto const& lost = GetParam();
    start_on(detector, lost.path);
    auto& unit = lost.unit == Unit::POD ? detector.pod() : detector.tamber();
    unit.loseRequests(lost.reset, lost.lost);
    auto const other = lost.reset == command_id::SOFTWARE_RESET ? command_id::SOFTWARE_RESET_TO_BOOTLOADER
                                                                : command_id::SOFTWARE_RESET;
    if (lost.otherLost > 0)
        detector.pod().loseRequests(other, lost.otherLost);
    if (lost.newImageFails) {
        detector.pod().setStaysInBootloaderAfterReset(true);
        detector.pod().loseEveryAnswerTo(lost.reset, cvsw::vorlat::control::Mode::SET);
    }
    EXPECT_EQ(install(), lost.end);
    EXPECT_EQ(taken(detector, lost.unit, lost.reset), lost.requests);
    if (lost.otherLost > 0) {
        EXPECT_EQ(taken(detector, Unit::POD, other), lost.otherLost + 1);
    }
    if (lost.end != State::SUCCEEDED)
        return;
    expectEveryImageInstalled();
    // Within the transfer's own run, not by running it again.
    EXPECT_EQ(transfers_begun(detector, file_id::CONTROL_POD_FIRMWARE), 1);
    auto const& module = detector.tamber().identity();
    EXPECT_EQ(std::tuple(module.softwareMajor, module.softwareMinor, module.softwarePatch),
              std::tuple(1, 4, 2));
}

constexpr unsigned FOR_EVER = 1000;

INSTANTIATE_TEST_SUITE_P(
    Resets, PellamLostResets,
    testing::Values(LostResets{"OneOnEachOfThePodsResets", Path::APPLICATION_UPGRADE, Unit::POD,
                               command_id::SOFTWARE_RESET_TO_BOOTLOADER, 1, 1, false, State::SUCCEEDED, 2},
                    LostResets{"TheSameResetOfThePodTwice", Path::APPLICATION_UPGRADE, Unit::POD,
                               command_id::SOFTWARE_RESET_TO_BOOTLOADER, 2, 0, false, State::SUCCEEDED, 3},
                    LostResets{"TwoOnEachOfThePodsResets", Path::APPLICATION_UPGRADE, Unit::POD,
                               command_id::SOFTWARE_RESET, 2, 2, false, State::SUCCEEDED, 3},
                    LostResets{"APodThatNeverGoesToItsBootloader", Path::APPLICATION_UPGRADE, Unit::POD,
                               command_id::SOFTWARE_RESET_TO_BOOTLOADER, FOR_EVER, 0, false, State::FAILED,
                               3},
                    LostResets{"APodThatNeverGoesBackToItsApplication", Path::BOOTLOADER, Unit::POD,
                               command_id::SOFTWARE_RESET, FOR_EVER, 0, false, State::FAILED, 3},
                    LostResets{"APodWhoseNewImageDoesNotStart", Path::APPLICATION_UPGRADE, Unit::POD,
                               command_id::SOFTWARE_RESET, 0, 0, true, State::FAILED, 1},
                    LostResets{"AModuleThatMissesTwoRestarts", Path::APPLICATION_UPGRADE, Unit::TAMBER,
                               command_id::SOFTWARE_RESET, 2, 0, false, State::SUCCEEDED, 3}),
    [](auto const& info) { return std::string(info.param.name); });

// Away for three seconds while the bootloader path first shows its screen: found again as at every other
// step, at the search's own pace.
TEST_F(PellamInstallationTest, ABriefAbsenceAtTheBootloaderPathsFirstScreenIsSurvived)
{
    auto timing = cvu::test::quick_installation_timing();
    timing.relocationIntervalMs = fwup::RxaAndTamberUpdateTiming::RELOCATION_INTERVAL_MS;
    useTiming(timing);
    detector.pod().setFirmware(Firmware::BOOTLOADER);
    atStep("screen", [this] { detector.leaveFor(3000); });
    EXPECT_EQ(install(), State::SUCCEEDED);
    expectEveryImageInstalled();
}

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
