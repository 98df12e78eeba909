// Faults at each step of both installation paths: the detector leaves the bus and comes back, or one of
// its answers is lost. Every run ends within its bound, never in success with an image missing, and a run
// that failed is finished by the next one.
#include "tests/fwup/families/pellam/pellam_system.h"
#include "tests/support/detector_faults.h"

#include <gtest/gtest.h>

namespace {

using cvu::test::DetectorFault;
using cvu::test::EmulatedControlPod;
using cvu::test::PellamSystem;
using State = fwup::FirmwareUpdateStateMachine::State;

constexpr int RUN_LIMIT_MS = 150000;

struct FaultCase {
    std::string name;
    bool startsInBootloader;
    cvu::test::InstallationStep step;
    DetectorFault::Kind kind;
};

struct PellamFaultSweep : PellamSystem, testing::WithParamInterface<FaultCase> {
    PellamFaultSweep()
    {
        // A step down that needs the settings stored, so that the store is one of the steps.
        if (GetParam().startsInBootloader)
            detector.pod().setFirmware(EmulatedControlPod::Firmware::BOOTLOADER);
        else
            detector.pod().identity().softwareMinor = 11;
        QObject::connect(&machine, &fwup::FirmwareUpdateStateMachine::stateChanged, &machine,
                         [this](State state) {
                             if (state == State::INSTALLING_FIRMWARE && !armed) {
                                 armed = true;
                                 fault.arm();
                             }
                         });
    }

    DetectorFault fault{detector, GetParam().step, GetParam().kind};
    bool armed = false;
};

TEST_P(PellamFaultSweep, EndsInBoundNeverSucceedsIncompleteAndIsFinishedByTheNextRun)
{
    auto const first = install(RUN_LIMIT_MS);
    EXPECT_TRUE(fault.fired()) << "the fault's step was never reached";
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
    // The steps each path takes: the application path stores settings and resets the pod into its
    // bootloader; the bootloader path puts the pod's files first and returns to the application twice.
    std::vector<std::pair<bool, std::vector<char const*>>> const paths{
        {false,
         {"screen", "module-second-chunk", "module-reset", "settings", "pod-reset", "pod-first-chunk",
          "pod-fifth-chunk", "pod-last-chunk", "return-to-application", "validity"}},
        {true,
         {"pod-first-chunk", "pod-fifth-chunk", "pod-graphics", "return-to-application", "screen",
          "module-second-chunk", "second-return", "validity"}},
    };
    std::vector<FaultCase> cases;
    for (auto const kind : {DetectorFault::Kind::LEAVES_AND_RETURNS, DetectorFault::Kind::LOSES_AN_ANSWER})
        for (auto const& [bootloader, steps] : paths)
            for (auto const* step : steps) {
                auto name =
                    std::string(bootloader ? "Bootloader_" : "Application_") +
                    (kind == DetectorFault::Kind::LEAVES_AND_RETURNS ? "LeavesAt_" : "LosesAnAnswerAt_") +
                    step;
                std::replace(name.begin(), name.end(), '-', '_');
                cases.push_back({name, bootloader, *cvu::test::installation_step(step), kind});
            }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Steps, PellamFaultSweep, testing::ValuesIn(fault_cases()),
                         [](auto const& info) { return info.param.name; });

} // namespace
