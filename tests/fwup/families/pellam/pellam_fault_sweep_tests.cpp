// Faults at each step of both installation paths: the detector leaves the bus and comes back, or one of
// its answers is lost. Every run ends within its bound, never in success with an image missing, and a run
// that failed is finished by the next one.
#include "cvsw/vorlat/control/command_ids.h"
#include "cvsw/vorlat/control/readiness_commands.h"
#include "tests/fwup/families/pellam/pellam_system.h"

#include <gtest/gtest.h>

namespace {

using cvu::test::EmulatedControlPod;
using cvu::test::EmulatedPellamDetector;
using cvu::test::PellamSystem;
using cvsw::vorlat::control::Mode;
using State = fwup::FirmwareUpdateStateMachine::State;
using Unit = EmulatedPellamDetector::Unit;
namespace command_id = cvsw::vorlat::control::command_id;

enum class Fault { LEAVES_AND_RETURNS, LOSES_AN_ANSWER };

struct FaultCase {
    char const* name;
    bool startsInBootloader;
    Unit unit;
    std::uint16_t commandId;
    Mode mode;
    int occurrence; // counted from the start of the installation
    Fault fault;
};

constexpr int RUN_LIMIT_MS = 150000;
constexpr int ABSENCE_MS = 300;

struct PellamFaultSweep : PellamSystem, testing::WithParamInterface<FaultCase> {
    PellamFaultSweep()
    {
        // A step down that needs the settings stored, so that the store is one of the steps.
        if (!GetParam().startsInBootloader)
            detector.pod().identity().softwareMinor = 11;
        else
            detector.pod().setFirmware(EmulatedControlPod::Firmware::BOOTLOADER);
        QObject::connect(&machine, &fwup::FirmwareUpdateStateMachine::stateChanged, &machine, [this](State state) {
            if (state == State::INSTALLING_FIRMWARE && baseline < 0)
                baseline = int(detector.commandLog().size());
        });
        QObject::connect(&watch, &QTimer::timeout, &watch, [this] { injectOnce(); });
        watch.start(1);
    }

    void injectOnce()
    {
        if (baseline < 0 || injected)
            return;
        auto const& log = detector.commandLog();
        int seen = 0;
        for (auto i = std::size_t(baseline); i < log.size(); ++i) {
            auto const& [unit, command] = log[i];
            if (unit == GetParam().unit && command.id == GetParam().commandId && command.mode == GetParam().mode)
                ++seen;
        }
        if (seen < GetParam().occurrence)
            return;
        injected = true;
        auto& target = GetParam().unit == Unit::POD ? detector.pod() : detector.tamber();
        if (GetParam().fault == Fault::LOSES_AN_ANSWER) {
            target.dropFirstRequests(1);
            return;
        }
        detector.vanish();
        QTimer::singleShot(ABSENCE_MS, &watch, [this] { detector.reappear("/dev/hidraw-back"); });
    }

    QTimer watch;
    int baseline = -1;
    bool injected = false;
};

TEST_P(PellamFaultSweep, EndsInBoundNeverSucceedsIncompleteAndIsFinishedByTheNextRun)
{
    auto const first = install(RUN_LIMIT_MS);
    EXPECT_TRUE(injected) << "the fault's step was never reached";
    if (first == State::SUCCEEDED) {
        expectEveryImageInstalled();
        return;
    }
    EXPECT_EQ(first, State::FAILED);
    // The user tries again once the detector is back.
    ASSERT_TRUE(QTest::qWaitFor([&] { return detector.isPresent(); }, 5000));
    EXPECT_EQ(install(RUN_LIMIT_MS), State::SUCCEEDED);
    expectEveryImageInstalled();
}

std::vector<FaultCase> fault_cases()
{
    auto const indicate = command_id::INDICATE_FIRMWARE_UPGRADE;
    auto const put = command_id::FILE_PUT_LPD;
    auto const store = command_id::STORE_USER_SETTINGS_RECORD;
    auto const validity = cvsw::vorlat::control::UpgradeableComponentValidityCommand::ID;
    std::vector<FaultCase> cases;
    for (auto const fault : {Fault::LEAVES_AND_RETURNS, Fault::LOSES_AN_ANSWER}) {
        auto const leaves = fault == Fault::LEAVES_AND_RETURNS;
        auto const add = [&](char const* leaving, char const* losing, bool bootloader, Unit unit, std::uint16_t id,
                             Mode mode, int occurrence) {
            cases.push_back({leaves ? leaving : losing, bootloader, unit, id, mode, occurrence, fault});
        };
        // The application path: screen, module (5 chunks of its first image), settings, pod (10 chunks of its
        // firmware, then its graphics), the checks after the update.
        add("AppLeavesAtTheScreen", "AppLosesAtTheScreen", false, Unit::POD, indicate, Mode::SET, 1);
        add("AppLeavesAtTheModulesSecondChunk", "AppLosesAtTheModulesSecondChunk", false, Unit::TAMBER, put,
            Mode::SET, 2);
        add("AppLeavesAtTheModulesReset", "AppLosesAtTheModulesReset", false, Unit::TAMBER,
            command_id::SOFTWARE_RESET, Mode::SET, 1);
        add("AppLeavesAtTheSettings", "AppLosesAtTheSettings", false, Unit::POD, store, Mode::SET, 1);
        add("AppLeavesAtThePodsReset", "AppLosesAtThePodsReset", false, Unit::POD,
            command_id::SOFTWARE_RESET_TO_BOOTLOADER, Mode::SET, 1);
        add("AppLeavesAtThePodsFirstChunk", "AppLosesAtThePodsFirstChunk", false, Unit::POD, put, Mode::SET, 1);
        add("AppLeavesAtThePodsFifthChunk", "AppLosesAtThePodsFifthChunk", false, Unit::POD, put, Mode::SET, 5);
        add("AppLeavesAtThePodsLastChunk", "AppLosesAtThePodsLastChunk", false, Unit::POD, put, Mode::SET, 11);
        add("AppLeavesAtTheReturnToTheApplication", "AppLosesAtTheReturnToTheApplication", false, Unit::POD,
            command_id::SOFTWARE_RESET, Mode::SET, 1);
        add("AppLeavesAtTheValidity", "AppLosesAtTheValidity", false, Unit::POD, validity, Mode::GET, 1);
        // The bootloader path: pod first, then screen and module, a reset into the application, the checks.
        add("BootLeavesAtThePodsFirstChunk", "BootLosesAtThePodsFirstChunk", true, Unit::POD, put, Mode::SET, 1);
        add("BootLeavesAtThePodsFifthChunk", "BootLosesAtThePodsFifthChunk", true, Unit::POD, put, Mode::SET, 5);
        add("BootLeavesAtThePodsGraphics", "BootLosesAtThePodsGraphics", true, Unit::POD, put, Mode::SET, 12);
        add("BootLeavesAtTheReturnToTheApplication", "BootLosesAtTheReturnToTheApplication", true, Unit::POD,
            command_id::SOFTWARE_RESET, Mode::SET, 1);
        add("BootLeavesAtTheScreen", "BootLosesAtTheScreen", true, Unit::POD, indicate, Mode::SET, 1);
        add("BootLeavesAtTheModulesSecondChunk", "BootLosesAtTheModulesSecondChunk", true, Unit::TAMBER, put,
            Mode::SET, 2);
        add("BootLeavesAtTheSecondReturn", "BootLosesAtTheSecondReturn", true, Unit::POD, command_id::SOFTWARE_RESET,
            Mode::SET, 2);
        add("BootLeavesAtTheValidity", "BootLosesAtTheValidity", true, Unit::POD, validity, Mode::GET, 1);
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Steps, PellamFaultSweep, testing::ValuesIn(fault_cases()),
                         [](auto const& info) { return std::string(info.param.name); });

} // namespace
