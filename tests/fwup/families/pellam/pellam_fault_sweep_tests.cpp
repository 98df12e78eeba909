// Faults at each step of both installation paths: the detector leaves the bus and comes back, re-enumerates,
// loses one of its answers, or leaves while a twin with its pod's serial number appears; and a leave and a
// lost request at every chunk of every image. Every run ends within its bound, never in success with an
// image missing, never writes to the twin, and a run that failed is finished by the next one.
#include "tests/fwup/families/pellam/pellam_system.h"
#include "tests/support/detector_faults.h"

#include <gtest/gtest.h>

namespace {

using cvu::test::DetectorFault;
using cvu::test::EmulatedControlPod;
using cvu::test::PellamSystem;
using Kind = DetectorFault::Kind;
using State = fwup::FirmwareUpdateStateMachine::State;

constexpr int RUN_LIMIT_MS = 150000;

struct FaultCase {
    std::string name;
    bool startsInBootloader;
    cvu::test::InstallationStep step;
    Kind kind;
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

bool is_twin(Kind kind)
{
    return kind == Kind::TWIN_WITH_ANOTHER_MODULE || kind == Kind::TWIN_WITH_ANOTHER_CODE;
}

TEST_P(PellamFaultSweep, EndsInBoundNeverSucceedsIncompleteAndIsFinishedByTheNextRun)
{
    auto const first = install(RUN_LIMIT_MS);
    EXPECT_TRUE(fault.fired()) << "the fault's step was never reached";
    if (is_twin(GetParam().kind)) {
        EXPECT_TRUE(fault.twinAsked()) << "the twin was never met";
    }
    EXPECT_FALSE(fault.twinWrittenTo());
    if (first == State::SUCCEEDED) {
        expectEveryImageInstalled();
        return;
    }
    EXPECT_EQ(first, State::FAILED);
    // The user tries again once the detector is back and alone.
    ASSERT_TRUE(QTest::qWaitFor([&] { return detector.isPresent() && !fault.twinPresent(); }, 5000));
    EXPECT_EQ(install(RUN_LIMIT_MS), State::SUCCEEDED);
    expectEveryImageInstalled();
    EXPECT_FALSE(fault.twinWrittenTo());
}

std::string kind_name(Kind kind)
{
    switch (kind) {
    case Kind::LEAVES_AND_RETURNS:
        return "LeavesAt_";
    case Kind::REENUMERATES:
        return "ReenumeratesAt_";
    case Kind::LOSES_AN_ANSWER:
        return "LosesAnAnswerAt_";
    case Kind::TWIN_WITH_ANOTHER_MODULE:
        return "TwinWithAnotherModuleAt_";
    case Kind::TWIN_WITH_ANOTHER_CODE:
        return "TwinWithAnotherCodeAt_";
    case Kind::TWIN_WITH_ONLY_ANOTHER_MODULE:
        return "TwinWithOnlyAnotherModuleAt_";
    }
    return {};
}

struct Sweep {
    std::vector<Kind> kinds;
    bool bootloader;
    std::vector<char const*> steps;
};

std::vector<FaultCase> fault_cases()
{
    std::vector<char const*> chunks;
    for (auto const& step : cvu::test::chunk_steps())
        chunks.push_back(step.name);
    auto const leaveOrLose = std::vector{Kind::LEAVES_AND_RETURNS, Kind::LOSES_AN_ANSWER};
    auto const twins = std::vector{Kind::TWIN_WITH_ANOTHER_MODULE, Kind::TWIN_WITH_ANOTHER_CODE};
    // The steps each path takes: the application path stores settings and resets the pod into its
    // bootloader; the bootloader path puts the pod's files first and returns to the application twice.
    // Twins and re-enumerations go where the pod is found again, and where a step follows that would
    // otherwise open a location the pod has left.
    std::vector<Sweep> const sweeps{
        {leaveOrLose,
         false,
         {"screen", "module-second-chunk", "module-reset", "settings", "pod-reset", "pod-first-chunk",
          "pod-fifth-chunk", "pod-last-chunk", "return-to-application", "identification-validity",
          "validity"}},
        {leaveOrLose,
         true,
         {"pod-first-chunk", "pod-fifth-chunk", "pod-graphics", "return-to-application", "screen",
          "module-second-chunk", "second-return", "identification-validity", "validity"}},
        {{Kind::REENUMERATES},
         false,
         {"module-reset", "pod-reset", "return-to-application", "second-screen", "validity"}},
        {{Kind::REENUMERATES},
         true,
         {"return-to-application", "module-reset", "second-return", "second-screen", "validity"}},
        {twins, false, {"module-reset", "pod-reset", "return-to-application"}},
        // Met in its bootloader, the detector has not told its module before it first returns to its
        // application, so only the code tells a twin then.
        {{Kind::TWIN_WITH_ANOTHER_CODE}, true, {"return-to-application"}},
        {twins, true, {"module-reset", "second-return"}},
        {leaveOrLose, false, chunks},
    };
    std::vector<FaultCase> cases;
    for (auto const& sweep : sweeps)
        for (auto const kind : sweep.kinds)
            for (auto const* step : sweep.steps) {
                auto name =
                    std::string(sweep.bootloader ? "Bootloader_" : "Application_") + kind_name(kind) + step;
                std::replace(name.begin(), name.end(), '-', '_');
                cases.push_back({name, sweep.bootloader, *cvu::test::installation_step(step), kind});
            }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Steps, PellamFaultSweep, testing::ValuesIn(fault_cases()),
                         [](auto const& info) { return info.param.name; });

} // namespace
