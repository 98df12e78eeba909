/*
 * Compares one expected detector with a table of found ones through installation_identity_mismatch
 * and checks the text it returns, which is empty when both are taken for the same system.
 * running_detector builds a complete identity and lets callbacks alter the pod or the module;
 * in_its_bootloader takes that identity and strips it down. Because both start from the same
 * defaults, a row differs from the expected detector just in what its builder and callbacks
 * change, so a returned text points at that change.
 */
#include "fwup/identification/rxa_and_tamber_system_identity.h"
#include "fwup/install/installation_identity.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using fwup::DetectorType;
using fwup::RxaAndTamberSystemIdentity;

// The detector as an identification in its application reports it.
RxaAndTamberSystemIdentity
running_detector(std::function<void(fwup::RxaComponentIdentity&)> const& pod = {},
                 std::function<void(fwup::TamberComponentIdentity&)> const& module = {},
                 DetectorType type = DetectorType::PELLAM_MODEL_1)
{
    fwup::RxaComponentIdentity rxa;
    rxa.softwareVersion = fwup::Version{6, 1, 2};
    rxa.hardwareRevision = 1;
    rxa.productType = 115;
    rxa.userVerificationCode = 4242;
    rxa.serialNumber = QStringLiteral("00112233445566778899aabbccddeeff");
    rxa.detectorType = DetectorType::PELLAM_MODEL_1;
    rxa.componentOneValid = true;
    rxa.allComponentsValid = true;
    fwup::TamberComponentIdentity tamber;
    tamber.softwareVersion = {2, 4, 9};
    tamber.hardwareRevision = 3;
    tamber.serialNumber = QStringLiteral("a0a1a2a3a4a5a6a7a8a9aaabacadaeaf");
    tamber.detectorType = DetectorType::PELLAM_OSTREL;
    tamber.allComponentsValid = true;
    // The callbacks run after the defaults are set, so a row overrides just the fields it names.
    // An empty std::function has to be skipped, as calling one throws.
    if (pod)
        pod(rxa);
    if (module)
        module(tamber);
    return {tamber, rxa, type};
}

// Met in its bootloader: no software version, no validity, and an empty record of the module it could not
// reach.
RxaAndTamberSystemIdentity in_its_bootloader(std::function<void(fwup::RxaComponentIdentity&)> const& pod = {})
{
    // The pod callback runs before the fields below are overwritten: a changed verification code
    // survives, but a software version or product type set by it would be lost.
    auto identity = running_detector(pod);
    auto rxa = identity.rxaIdentity();
    rxa.softwareVersion.reset();
    rxa.componentOneValid.reset();
    rxa.allComponentsValid.reset();
    rxa.productType = 114;
    // The module's serial number and hardware revision are not filled in, yet the row using this
    // identity expects no mismatch: an unreached module must not count as another one.
    fwup::TamberComponentIdentity empty;
    empty.detectorType = DetectorType::PELLAM_OSTREL;
    return {empty, rxa, identity.detectorType()};
}

// The text is compared as a prefix, so a row may stop early, as the ones for the letter case and
// the other type do.
struct Case {
    char const* name;
    RxaAndTamberSystemIdentity found;
    // Empty: the same system.
    char const* mismatch;
};

TEST(InstallationIdentity, EveryFieldBothReportMustAgree)
{
    auto const expected = running_detector();
    std::vector<Case> const cases{
        {"the same detector", running_detector(), ""},
        {"what the installation changes",
         running_detector(
             [](auto& pod) {
                 pod.softwareVersion = fwup::Version{6, 2, 0};
                 pod.allComponentsValid = false;
             },
             [](auto& module) {
                 module.softwareVersion = {1, 4, 2};
             }),
         ""},
        {"a pod in its bootloader tells no module", in_its_bootloader(), ""},
        {"another module",
         running_detector({}, [](auto& module) { module.serialNumber.back() = QChar('e'); }),
         "its wireless module's serial number is \"a0a1a2a3a4a5a6a7a8a9aaabacadaeae\", not "
         "\"a0a1a2a3a4a5a6a7a8a9aaabacadaeaf\""},
        {"another module's hardware", running_detector({}, [](auto& module) { module.hardwareRevision = 4; }),
         "its wireless module's hardware version is \"4\", not \"3\""},
        {"another code", running_detector([](auto& pod) { pod.userVerificationCode = 4243; }),
         "its user verification code is \"4243\", not \"4242\""},
        {"another code, in its bootloader",
         in_its_bootloader([](auto& pod) { pod.userVerificationCode = 7; }),
         "its user verification code is \"7\", not \"4242\""},
        {"another pod hardware", running_detector([](auto& pod) { pod.hardwareRevision = 2; }),
         "its control pod's hardware version is \"2\", not \"1\""},
        {"a serial in other letter case",
         running_detector([](auto& pod) { pod.serialNumber = pod.serialNumber.toUpper(); }),
         "its control pod's serial number is \"00112233445566778899AABBCCDDEEFF\""},
        {"another type", running_detector({}, {}, DetectorType::PELLAM_OSTREL), "its detector type is"},
        {"a type only assumed",
         running_detector([](auto& pod) { pod.isSpeculative = true; }, {}, DetectorType(3)), ""},
    };
    for (auto const& c : cases) {
        auto const mismatch = fwup::installation_identity_mismatch(expected, c.found);
        // Every string starts with an empty one, so the prefix test alone would let any mismatch
        // pass in a row that expects none.
        if (QLatin1String(c.mismatch).isEmpty())
            EXPECT_TRUE(mismatch.isEmpty()) << c.name << ": " << mismatch.toStdString();
        else
            EXPECT_TRUE(mismatch.startsWith(QLatin1String(c.mismatch)))
                << c.name << ": " << mismatch.toStdString();
    }
}

} // namespace
