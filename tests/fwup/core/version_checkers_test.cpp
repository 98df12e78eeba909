/*
 * Checks how detectors and firmware are judged against a highest version, first by single checkers
 * and then by the state machine, which combines the verdicts of the registered ones. A checker
 * answers NOT_APPLICABLE for a detector type other than its own, and that answer does not count
 * against the detector or firmware; one NOT_SUPPORTED is enough for a refusal. The highest version
 * itself is still supported, and a default Version, 0.0.0, as the highest means no limit.
 */
#include "../../support/message_capture.h"
#include "fwup/core/software_version_checkers.h"
#include "state_machine_fixture.h"

namespace cvu::test {
namespace {

using fwup::SupportResult;
using C = UpgradeableComponent;

// Admits all of major version 6: 6.255.255 still passes and 7.0.0 is the first to fail.
constexpr Version HIGHEST{6, 255, 255};

TEST(MdSoftwareDetectorVersionChecker, JudgesTheControlPodSoftwareOfItsType)
{
    struct Case {
        DetectorType type;
        ComponentVersions versions;
        Version highest;
        SupportResult expected;
    };
    // 7.0.0 is above the limit, so the checker's own type is refused, while the same version on
    // PELLAM_OSTREL is not judged at all. Without a limit 255.255.255 passes, and so does a system
    // that reports only a wireless module; with a limit, a missing control pod version cannot be
    // judged, as the next test shows.
    std::vector<Case> const cases{
        {DetectorType::PELLAM_MODEL_1, control_pod({6, 255, 255}), HIGHEST, SupportResult::SUPPORTED},
        {DetectorType::PELLAM_MODEL_1, control_pod({7, 0, 0}), HIGHEST, SupportResult::NOT_SUPPORTED},
        {DetectorType::PELLAM_OSTREL, control_pod({7, 0, 0}), HIGHEST, SupportResult::NOT_APPLICABLE},
        {DetectorType::PELLAM_MODEL_1, control_pod({255, 255, 255}), {}, SupportResult::SUPPORTED},
        {DetectorType::PELLAM_MODEL_1,
         {{C::WIRELESS_MODULE_SOFTWARE, {9, 0, 0}}},
         {},
         SupportResult::SUPPORTED},
    };
    for (auto const& c : cases) {
        fwup::MdSoftwareDetectorVersionChecker checker(DetectorType::PELLAM_MODEL_1, c.highest);
        // The rows have no names, so a failure prints type and limit to tell which one it was.
        EXPECT_EQ(checker.checkSupport(FakeIdentity(QStringLiteral("S1"), c.type, c.versions)), c.expected)
            << fwup::detector_type_to_cstr(c.type) << " " << fwup::to_string(c.highest).toStdString();
    }
}

TEST(MdSoftwareDetectorVersionChecker, CannotJudgeASystemWithoutControlPodVersion)
{
    fwup::MdSoftwareDetectorVersionChecker checker(DetectorType::PELLAM_MODEL_1, HIGHEST);
    // Starts before the call, because the missing version shows not only in the verdict but also
    // in one critical message.
    MessageCapture messages;
    EXPECT_EQ(checker.checkSupport(FakeIdentity(QStringLiteral("S1"))), SupportResult::NOT_APPLICABLE);
    // Fatal, since the lines below read the first entry.
    ASSERT_EQ(messages.messages().size(), 1u);
    EXPECT_EQ(messages.messages()[0].type, QtCriticalMsg);
    EXPECT_EQ(messages.texts()[0],
              QStringLiteral("Expected to find a Control Pod version for system ") +
                  QString::fromUtf8(fwup::detector_type_display_name(DetectorType::PELLAM_MODEL_1)));
}

TEST(SoftwareFirmwareVersionCheckers, JudgeTheirComponentOfTheFirmware)
{
    fwup::MdSoftwareFirmwareVersionChecker controlPod(DetectorType::PELLAM_MODEL_1, HIGHEST);
    fwup::BtSoftwareFirmwareVersionChecker wireless(DetectorType::PELLAM_MODEL_1, HIGHEST);
    fwup::MdSoftwareFirmwareVersionChecker unlimited(DetectorType::PELLAM_MODEL_1, {});
    struct Case {
        // A pointer to the common base lets checkers of both classes share one table; the objects
        // above outlive it.
        fwup::FirmwareVersionChecker* checker;
        DetectorType type;
        ComponentVersions versions;
        SupportResult expected;
    };
    ComponentVersions const newControlPod = control_pod({7, 0, 0});
    // Too new for the wireless checker at 7.0.0, yet fine for the control pod checker at 1.0.0, so
    // the same firmware gets opposite verdicts and shows that each checker reads its own
    // component.
    ComponentVersions const newWireless{{C::WIRELESS_MODULE_SOFTWARE, {7, 0, 0}},
                                        {C::CONTROL_POD_SOFTWARE, {1, 0, 0}}};
    // Firmware that lacks the checker's component is supported, unlike a detector without a
    // control pod version, which a checker with a limit calls NOT_APPLICABLE.
    std::vector<Case> const cases{
        {&controlPod, DetectorType::PELLAM_MODEL_1, newControlPod, SupportResult::NOT_SUPPORTED},
        {&controlPod, DetectorType::HELVON_OSTREL, newControlPod, SupportResult::NOT_APPLICABLE},
        {&controlPod, DetectorType::PELLAM_MODEL_1, control_pod({6, 255, 255}), SupportResult::SUPPORTED},
        {&controlPod, DetectorType::PELLAM_MODEL_1, newWireless, SupportResult::SUPPORTED},
        {&controlPod, DetectorType::PELLAM_MODEL_1, {}, SupportResult::SUPPORTED},
        {&wireless, DetectorType::PELLAM_MODEL_1, newWireless, SupportResult::NOT_SUPPORTED},
        {&wireless, DetectorType::PELLAM_MODEL_1, newControlPod, SupportResult::SUPPORTED},
        {&unlimited, DetectorType::PELLAM_MODEL_1, control_pod({255, 255, 255}), SupportResult::SUPPORTED},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        auto const& c = cases[i];
        fwup::FirmwareUpdateStateMachine::AvailableFirmware firmware;
        // Only the versions are filled in; the detector type is passed beside the firmware.
        firmware.versions = c.versions;
        EXPECT_EQ(c.checker->checkSupport(c.type, firmware), c.expected) << "case " << i;
    }
}

class SupportVerdicts : public StateMachineTest {};

TEST_F(SupportVerdicts, SupportedUnlessSomeCheckerRefuses)
{
    FakeIdentity const detector(QStringLiteral("S1"), DetectorType::PELLAM_MODEL_1, control_pod({7, 0, 0}));
    fwup::FirmwareUpdateStateMachine::AvailableFirmware firmware;
    firmware.versions = control_pod({7, 0, 0});
    // No version checker is registered yet, and without one everything is supported.
    EXPECT_TRUE(machine->isDectectorSupported(detector));
    EXPECT_TRUE(machine->isFirmwareSupported(firmware));

    auto& detectorCheckers = fwup::global_detector_version_checker_registry();
    register_fake<FixedDetectorVersionChecker>(detectorCheckers, SupportResult::NOT_APPLICABLE);
    register_fake<FixedDetectorVersionChecker>(detectorCheckers, SupportResult::SUPPORTED);
    EXPECT_TRUE(machine->isDectectorSupported(detector));
    // Registered last, so the SUPPORTED given before it must not settle the matter.
    register_fake<FixedDetectorVersionChecker>(detectorCheckers, SupportResult::NOT_SUPPORTED);
    EXPECT_FALSE(machine->isDectectorSupported(detector));
}

TEST_F(SupportVerdicts, FirmwareIsJudgedForTheIdentifiedDetectorsType)
{
    register_fake<fwup::MdSoftwareFirmwareVersionChecker>(fwup::global_firmware_version_checker_registry(),
                                                          DetectorType::PELLAM_MODEL_1, HIGHEST);
    fwup::FirmwareUpdateStateMachine::AvailableFirmware tooNew;
    tooNew.versions = control_pod({7, 0, 0});
    EXPECT_TRUE(machine->isFirmwareSupported(tooNew)) << "no detector identified: no type to refuse for";

    // Now a PELLAM_MODEL_1 is identified and the checker applies: 7.0.0 is above the limit, the
    // catalog's 6.2.0 is below it.
    reachAwaitingSelection();
    EXPECT_FALSE(machine->isFirmwareSupported(tooNew));
    EXPECT_TRUE(machine->isFirmwareSupported(machine->getFirmwareList().front()));

    unplug(QStringLiteral("HID::1"));
    plugIn(QStringLiteral("HID::2"), QStringLiteral("S2"), DetectorType::NORU);
    // One poll has to notice that S1 is gone and identify S2. The assertion after it makes sure
    // the last check really concerns the new detector.
    machine->poll();
    ASSERT_EQ(identifiedSerial(), QStringLiteral("S2"));
    // The checker does not apply to NORU, so the firmware refused a moment ago is supported again.
    EXPECT_TRUE(machine->isFirmwareSupported(tooNew));
}

} // namespace
} // namespace cvu::test
