// Faults at each step of both installation paths: the detector leaves the bus and comes back, re-enumerates,
// loses one of its answers, or leaves while a twin with its pod's serial number appears on another USB
// port; and a leave and a lost request at every chunk of every image. Every run ends within its bound,
// never in success with an image missing, never writes to the twin, and a run that failed is finished by
// the next one.
#include "tests/fwup/families/pellam/pellam_system.h"
#include "tests/support/detector_faults.h"
#include "tests/support/message_capture.h"

#include <gtest/gtest.h>

namespace {

using cvu::test::DetectorFault;
using cvu::test::EmulatedControlPod;
using cvu::test::MessageCapture;
using cvu::test::PellamSystem;
using Kind = DetectorFault::Kind;
using State = fwup::FirmwareUpdateStateMachine::State;

constexpr int RUN_LIMIT_MS = 150000;

// The application path is swept on a step down that needs the settings stored, so that the store is one
// of its steps, and for the twins also on a step up.
enum class Path { APPLICATION, APPLICATION_UPGRADE, BOOTLOADER };

struct FaultCase {
    std::string name;
    Path path;
    cvu::test::InstallationStep step;
    Kind kind;
};

struct PellamFaultSweep : PellamSystem, testing::WithParamInterface<FaultCase> {
    PellamFaultSweep()
    {
        if (GetParam().path == Path::BOOTLOADER)
            detector.pod().setFirmware(EmulatedControlPod::Firmware::BOOTLOADER);
        else if (GetParam().path == Path::APPLICATION)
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
    return kind == Kind::TWIN_WITH_ANOTHER_MODULE || kind == Kind::TWIN_WITH_ANOTHER_CODE ||
           kind == Kind::TWIN_WITH_ONLY_ANOTHER_MODULE;
}

TEST_P(PellamFaultSweep, EndsInBoundNeverSucceedsIncompleteAndIsFinishedByTheNextRun)
{
    MessageCapture messages;
    auto const first = install(RUN_LIMIT_MS);
    EXPECT_TRUE(fault.fired()) << "the fault's step was never reached";
    // On a port of its own the twin is passed over unasked.
    if (is_twin(GetParam().kind)) {
        EXPECT_TRUE(messages.contains(QStringLiteral("USB port \"%1\"").arg(fault.twinPort())))
            << "the twin was never met";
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
    Path path;
    std::vector<char const*> steps;
};

char const* path_name(Path path)
{
    switch (path) {
    case Path::APPLICATION:
        return "Application_";
    case Path::APPLICATION_UPGRADE:
        return "ApplicationUpgrade_";
    case Path::BOOTLOADER:
        return "Bootloader_";
    }
    return "";
}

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
         Path::APPLICATION,
         {"screen", "module-second-chunk", "module-reset", "settings", "pod-reset", "pod-first-chunk",
          "pod-fifth-chunk", "pod-last-chunk", "return-to-application", "identification-validity",
          "validity"}},
        {leaveOrLose,
         Path::BOOTLOADER,
         {"pod-first-chunk", "pod-fifth-chunk", "pod-graphics", "return-to-application", "screen",
          "module-second-chunk", "second-return", "identification-validity", "validity"}},
        {{Kind::REENUMERATES},
         Path::APPLICATION,
         {"module-reset", "pod-reset", "return-to-application", "second-screen", "validity"}},
        {{Kind::REENUMERATES},
         Path::BOOTLOADER,
         {"return-to-application", "module-reset", "second-return", "second-screen", "validity"}},
        {twins, Path::APPLICATION, {"module-reset", "pod-reset", "return-to-application"}},
        {{Kind::TWIN_WITH_ANOTHER_CODE}, Path::BOOTLOADER, {"return-to-application"}},
        {twins, Path::BOOTLOADER, {"module-reset", "second-return"}},
        // A twin that differs only in its module, running what the pod runs: a pod in its bootloader
        // reports no module, so only the port tells them apart.
        {{Kind::TWIN_WITH_ONLY_ANOTHER_MODULE},
         Path::APPLICATION,
         {"module-reset", "settings", "pod-reset", "pod-fifth-chunk", "return-to-application"}},
        {{Kind::TWIN_WITH_ONLY_ANOTHER_MODULE},
         Path::APPLICATION_UPGRADE,
         {"module-reset", "pod-reset", "pod-fifth-chunk", "return-to-application"}},
        {{Kind::TWIN_WITH_ONLY_ANOTHER_MODULE},
         Path::BOOTLOADER,
         {"pod-fifth-chunk", "return-to-application", "screen", "module-reset", "second-return"}},
        {leaveOrLose, Path::APPLICATION, chunks},
    };
    std::vector<FaultCase> cases;
    for (auto const& sweep : sweeps)
        for (auto const kind : sweep.kinds)
            for (auto const* step : sweep.steps) {
                auto name = std::string(path_name(sweep.path)) + kind_name(kind) + step;
                std::replace(name.begin(), name.end(), '-', '_');
                cases.push_back({name, sweep.path, *cvu::test::installation_step(step), kind});
            }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Steps, PellamFaultSweep, testing::ValuesIn(fault_cases()),
                         [](auto const& info) { return info.param.name; });

} // namespace
