/*
 * Checks how an identity built from an optional pod module and an optional detector module answers
 * for the whole system. The helpers pod() and detector() give two valid modules that differ in
 * serial number, version and verification code, and legacy() joins them, so a test spells out only
 * what it changes. The tests read single answers from one identity, compare pairs of identities,
 * and look at what a clone keeps.
 */
#include "fwup/identification/legacy_system_identity.h"
#include "fwup/identification/pellam_system_identity.h"
#include "tests/fwup/identification/legacy_module.h"

#include <gtest/gtest.h>

#include <optional>

using cvu::test::legacy_module;
using fwup::DetectorType;
using fwup::LegacySystemIdentity;
using fwup::RxaComponentIdentity;
using fwup::UpgradeableComponent;

namespace {

// The two serials must differ, since the tests tell by them which module named the system. The hex
// letters give toUpper() something to change in the letter case row.
QString const POD_SERIAL = QStringLiteral("0123456789abcdef0123456789abcdef");
QString const DETECTOR_SERIAL = QStringLiteral("fedcba9876543210fedcba9876543210");

RxaComponentIdentity pod()
{
    return legacy_module(POD_SERIAL, {1, 2, 3}, 2, 111);
}

RxaComponentIdentity detector()
{
    return legacy_module(DETECTOR_SERIAL, {4, 5, 6}, 2, 222);
}

// Passing std::nullopt leaves a module out, while omitting the argument puts the default one in,
// so legacy(std::nullopt) is a system with a detector only.
LegacySystemIdentity legacy(std::optional<RxaComponentIdentity> podModule = pod(),
                            std::optional<RxaComponentIdentity> detectorModule = detector(),
                            DetectorType type = DetectorType::PELLAM_MODEL_1, bool speculative = false)
{
    return {type, std::move(podModule), std::move(detectorModule), speculative};
}

TEST(LegacySystemIdentity, VersionsHoldThePodAndDetectorWhereTheyWereRead)
{
    EXPECT_EQ(legacy().versions(), (fwup::ComponentVersions{{UpgradeableComponent::POD, {1, 2, 3}},
                                                            {UpgradeableComponent::DETECTOR, {4, 5, 6}}}));
    // A module without a software version is still part of the identity but gets no entry in
    // versions(), not even one of 0.0.0.
    auto inBootloader = detector();
    inBootloader.softwareVersion.reset();
    EXPECT_EQ(legacy(pod(), inBootloader).versions(),
              (fwup::ComponentVersions{{UpgradeableComponent::POD, {1, 2, 3}}}));
    EXPECT_TRUE(legacy(std::nullopt, std::nullopt).versions().isEmpty());
}

TEST(LegacySystemIdentity, IsNamedByTheDetectorModuleElseThePod)
{
    struct Case {
        char const* name;
        LegacySystemIdentity identity;
        QString serial;
        std::uint32_t code;
    };
    // The detector wins when both modules are there, and serial and code come from the same
    // module: 222 with a detector, 111 once only the pod is left, and a code of 0 with neither.
    for (auto const& [name, identity, serial, code] : {
             Case{"both", legacy(), DETECTOR_SERIAL, 222},
             Case{"pod only", legacy(pod(), std::nullopt), POD_SERIAL, 111},
             Case{"detector only", legacy(std::nullopt, detector()), DETECTOR_SERIAL, 222},
             Case{"neither", legacy(std::nullopt, std::nullopt), QString(), 0},
         }) {
        SCOPED_TRACE(name);
        EXPECT_EQ(identity.serialNumber(), serial);
        EXPECT_EQ(identity.userVerificationCode(), code);
    }
}

TEST(LegacySystemIdentity, IsTheSameSystemWhenTheModulesBothHoldAgree)
{
    auto const renamed = [](RxaComponentIdentity identity, QString const& serial) {
        identity.serialNumber = serial;
        return identity;
    };
    auto olderDetector = detector();
    olderDetector.softwareVersion = fwup::Version{3, 0, 0};
    struct Case {
        char const* name;
        LegacySystemIdentity left;
        LegacySystemIdentity right;
        bool same;
    };
    // Versions, type and the speculative flag play no part. Each module held by both sides must
    // have the same serial, and at least one must be held by both, so a pod alone against a
    // detector alone is false, and so are two identities without modules.
    for (auto const& [name, left, right, same] : {
             Case{"other versions and type", legacy(),
                  legacy(pod(), olderDetector, DetectorType::PELLAM_OSTREL, true), true},
             Case{"a module reported only afterwards", legacy(pod(), std::nullopt), legacy(), true},
             Case{"the detector only", legacy(std::nullopt, detector()), legacy(), true},
             Case{"another detector", legacy(), legacy(pod(), renamed(detector(), POD_SERIAL)), false},
             Case{"another pod", legacy(), legacy(renamed(pod(), DETECTOR_SERIAL), detector()), false},
             Case{"letter case differs", legacy(),
                  legacy(pod(), renamed(detector(), DETECTOR_SERIAL.toUpper())), false},
             Case{"no module in common", legacy(pod(), std::nullopt), legacy(std::nullopt, detector()),
                  false},
             Case{"no modules", legacy(std::nullopt, std::nullopt), legacy(std::nullopt, std::nullopt),
                  false},
         }) {
        SCOPED_TRACE(name);
        EXPECT_EQ(left.isSameSystem(right), same);
        // Asked the other way round too, because rows such as a pod alone against a full system
        // are lopsided and the answer must not depend on the side that is asked.
        EXPECT_EQ(right.isSameSystem(left), same);
    }
}

TEST(LegacySystemIdentity, NeverMatchesAnotherKindOfIdentity)
{
    auto const identity = legacy(std::nullopt, detector());
    // Built from the same detector module, so the serials agree, as the next line confirms, and
    // the refusal can only come from the kind of identity.
    fwup::PellamSystemIdentity const pellam(std::nullopt, detector(), DetectorType::PELLAM_MODEL_1);
    ASSERT_EQ(pellam.serialNumber(), identity.serialNumber());
    fwup::ISystemIdentity const& asInterface = identity;
    fwup::ISystemIdentity const& otherAsInterface = pellam;
    EXPECT_FALSE(asInterface.isSameSystem(otherAsInterface));
    EXPECT_FALSE(otherAsInterface.isSameSystem(asInterface));
    EXPECT_FALSE(asInterface == otherAsInterface);
}

TEST(LegacySystemIdentity, ComponentsAreValidWhenEveryModuleReportsSo)
{
    auto const reporting = [](RxaComponentIdentity identity, std::optional<bool> componentOne,
                              std::optional<bool> all) {
        identity.componentOneValid = componentOne;
        identity.allComponentsValid = all;
        return identity;
    };
    struct Case {
        char const* name;
        LegacySystemIdentity identity;
        std::optional<bool> expected;
    };
    // A missing report is settled before a false one: an invalid pod beside a silent detector
    // gives nullopt, not false. A module that is left out does not count as silent, so a valid pod
    // alone gives true, but with no module at all nothing is known.
    for (auto const& [name, identity, expected] : {
             Case{"both valid", legacy(), true},
             Case{"pod only, valid", legacy(pod(), std::nullopt), true},
             Case{"detector invalid", legacy(pod(), reporting(detector(), true, false)), false},
             Case{"pod's component one invalid", legacy(reporting(pod(), false, true), detector()), false},
             Case{"detector not reported", legacy(pod(), reporting(detector(), true, std::nullopt)),
                  std::nullopt},
             Case{"invalid pod, detector not reported",
                  legacy(reporting(pod(), false, false), reporting(detector(), std::nullopt, std::nullopt)),
                  std::nullopt},
             Case{"no modules", legacy(std::nullopt, std::nullopt), std::nullopt},
         }) {
        SCOPED_TRACE(name);
        EXPECT_EQ(identity.componentsValid(), expected);
    }
}

TEST(LegacySystemIdentity, CloneIsAnEqualLegacyIdentity)
{
    // Type, flag and detector all differ from the defaults of legacy(), so a copy that lost one of
    // them would be noticed.
    auto const original = legacy(pod(), std::nullopt, DetectorType::PELLAM_OSTREL, true);
    auto const copy = original.clone();
    auto const* legacyCopy = dynamic_cast<LegacySystemIdentity const*>(copy.get());
    // Has to stop the test on failure, since legacyCopy is dereferenced below.
    ASSERT_NE(legacyCopy, nullptr);
    EXPECT_TRUE(*copy == original);
    EXPECT_TRUE(original == *copy);
    EXPECT_TRUE(copy->isSameSystem(original));
    EXPECT_TRUE(legacyCopy->isSpeculative());
    EXPECT_FALSE(legacyCopy->detectorIdentity());
}

TEST(LegacySystemIdentity, DiffersInAnyField)
{
    // Each comparison changes one thing against this reference. Unlike isSameSystem(), equality
    // also counts the hardware revision, the type and the speculative flag.
    auto const reference = legacy();
    auto otherPod = pod();
    otherPod.hardwareRevision = 9;
    EXPECT_FALSE(reference == legacy(otherPod));
    EXPECT_FALSE(reference == legacy(pod(), std::nullopt));
    EXPECT_FALSE(reference == legacy(std::nullopt));
    EXPECT_FALSE(reference == legacy(pod(), detector(), DetectorType::PELLAM_OSTREL));
    EXPECT_FALSE(reference == legacy(pod(), detector(), DetectorType::PELLAM_MODEL_1, true));
}

} // namespace
