/*
 * Checks the identity of a system made of a control pod and an optional Tamber module. The helpers
 * application_pod() and tamber() give complete, valid parts and pellam() joins them, so a test
 * alters one part and sees how the joined answer changes. Two comparisons are kept apart:
 * isSameSystem() goes by the pod's serial number, while operator== also takes in versions,
 * validity, type and the Tamber record.
 */
#include "fwup/identification/pellam_system_identity.h"

#include <gtest/gtest.h>

#include <optional>

using fwup::DetectorType;
using fwup::PellamSystemIdentity;
using fwup::RxaAndTamberSystemIdentity;
using fwup::RxaComponentIdentity;
using fwup::TamberComponentIdentity;
using fwup::UpgradeableComponent;

namespace {

constexpr auto SERIAL = "0123456789abcdef0123456789abcdef";
constexpr auto POD_BOOTLOADER = cvsw::vorlat::product_type::PELLAM_CONTROL_POD_BOOTLOADER;
constexpr auto POD_APPLICATION = cvsw::vorlat::product_type::PELLAM_CONTROL_POD;

RxaComponentIdentity application_pod()
{
    RxaComponentIdentity pod;
    pod.softwareVersion = fwup::Version{6, 1, 0};
    pod.hardwareRevision = 1;
    pod.productType = POD_APPLICATION;
    pod.userVerificationCode = 12345;
    pod.serialNumber = SERIAL;
    pod.detectorType = DetectorType::PELLAM_MODEL_1;
    pod.componentOneValid = true;
    pod.allComponentsValid = true;
    return pod;
}

TamberComponentIdentity tamber()
{
    return {{2, 4, 1}, 3, QStringLiteral("fedcba9876543210fedcba9876543210"), DetectorType::PELLAM_OSTREL, true};
}

// The Tamber record comes first, as in the constructor, so a test that changes only the pod has to
// pass tamber() as well.
PellamSystemIdentity pellam(std::optional<TamberComponentIdentity> tamberIdentity = tamber(),
                            RxaComponentIdentity pod = application_pod())
{
    return {std::move(tamberIdentity), std::move(pod), DetectorType::PELLAM_MODEL_1};
}

// Not of the control-pod-and-Tamber kind, whatever it reports.
class OtherIdentity : public fwup::ISystemIdentity {
public:
    fwup::ComponentVersions versions() const override { return {}; }
    DetectorType detectorType() const override { return DetectorType::PELLAM_MODEL_1; }
    // Serial and type equal those of pellam(), and both comparisons below answer true, so a false
    // in the test can only come from the other identity.
    QString serialNumber() const override { return SERIAL; }
    bool isSameSystem(ISystemIdentity const&) const override { return true; }
    std::optional<bool> componentsValid() const override { return true; }
    std::unique_ptr<ISystemIdentity> clone() const override { return std::make_unique<OtherIdentity>(); }
    bool operator==(ISystemIdentity const&) const override { return true; }
};

TEST(SystemIdentity, VersionsHoldTheComponentsThatWereRead)
{
    EXPECT_EQ(pellam().versions(),
              (fwup::ComponentVersions{{UpgradeableComponent::CONTROL_POD_SOFTWARE, {6, 1, 0}},
                                       {UpgradeableComponent::WIRELESS_MODULE_SOFTWARE, {2, 4, 1}}}));

    auto bootloaderPod = application_pod();
    bootloaderPod.softwareVersion.reset();
    bootloaderPod.productType = POD_BOOTLOADER;
    // A default Tamber record still yields an entry of 0.0.0, whereas std::nullopt further down
    // yields none. The pod's version is itself optional, and once reset its entry is gone.
    EXPECT_EQ(pellam(TamberComponentIdentity{}, bootloaderPod).versions(),
              (fwup::ComponentVersions{{UpgradeableComponent::WIRELESS_MODULE_SOFTWARE, {0, 0, 0}}}));

    EXPECT_EQ(pellam(std::nullopt).versions(),
              (fwup::ComponentVersions{{UpgradeableComponent::CONTROL_POD_SOFTWARE, {6, 1, 0}}}));
}

TEST(SystemIdentity, NamesTheSystemByTheControlPod)
{
    auto const identity = pellam();
    EXPECT_EQ(identity.serialNumber(), SERIAL);
    EXPECT_EQ(identity.detectorType(), DetectorType::PELLAM_MODEL_1);
}

// One row of reports and the joined answer. An empty expected means that validity is unknown, and
// tamberValid has no effect when hasTamber is false.
struct ValidityCase {
    char const* name;
    std::optional<bool> componentOne;
    std::optional<bool> allRxa;
    bool hasTamber;
    std::optional<bool> tamberValid;
    std::optional<bool> expected;
};

// GoogleTest finds this through the argument's namespace, so it must stay beside ValidityCase.
// Without it a failure would show the row's raw bytes instead of its name.
void PrintTo(ValidityCase const& c, std::ostream* out)
{
    *out << c.name;
}

class SystemIdentityValidity : public testing::TestWithParam<ValidityCase> {};

TEST_P(SystemIdentityValidity, JoinsThePodAndTamberReports)
{
    auto const& c = GetParam();
    auto pod = application_pod();
    pod.componentOneValid = c.componentOne;
    pod.allComponentsValid = c.allRxa;
    auto tamberIdentity = tamber();
    tamberIdentity.allComponentsValid = c.tamberValid;
    // Leaving the record out is a different case from a record that reports nothing, though both
    // must end up as unknown.
    auto const identity = pellam(c.hasTamber ? std::optional(tamberIdentity) : std::nullopt, pod);
    EXPECT_EQ(identity.componentsValid(), c.expected);
}

// A missing report outweighs a false one: PodPartlyReported has component one false and no report
// on the rest, and gives nullopt, not false. With all three reports there, a single false makes
// the whole false. The names become part of the test names, so they must be unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, SystemIdentityValidity,
    testing::Values(ValidityCase{"AllValid", true, true, true, true, true},
                    ValidityCase{"TamberInvalid", true, true, true, false, false},
                    ValidityCase{"PodComponentsInvalid", true, false, true, true, false},
                    ValidityCase{"ComponentOneInvalid", false, true, true, true, false},
                    ValidityCase{"NoTamberRecord", true, true, false, true, std::nullopt},
                    ValidityCase{"TamberNotReported", true, true, true, std::nullopt, std::nullopt},
                    ValidityCase{"PodNotReported", std::nullopt, std::nullopt, true, true, std::nullopt},
                    ValidityCase{"PodPartlyReported", false, std::nullopt, true, true, std::nullopt}),
    [](auto const& info) { return std::string(info.param.name); });

TEST(SystemIdentity, IgnoresTheProductTypeInEquality)
{
    auto bootloaderPod = application_pod();
    bootloaderPod.productType = POD_BOOTLOADER;
    // A pod's product type changes between its application and its bootloader, so on its own it
    // must not make two identities unequal.
    EXPECT_TRUE(pellam() == pellam(tamber(), bootloaderPod));
}

TEST(SystemIdentity, DiffersInAnyOtherField)
{
    // Each variant below starts from a fresh part and changes one field, so each inequality is
    // owed to that field alone.
    auto const reference = pellam();

    auto otherPodVersion = application_pod();
    otherPodVersion.softwareVersion.reset();
    auto otherValidity = application_pod();
    otherValidity.allComponentsValid = false;
    auto speculative = application_pod();
    speculative.isSpeculative = true;
    auto otherTamber = tamber();
    otherTamber.hardwareRevision = 4;

    EXPECT_FALSE(reference == pellam(tamber(), otherPodVersion));
    EXPECT_FALSE(reference == pellam(tamber(), otherValidity));
    EXPECT_FALSE(reference == pellam(tamber(), speculative));
    EXPECT_FALSE(reference == pellam(otherTamber));
    EXPECT_FALSE(reference == pellam(std::nullopt));
    // Written out in full because pellam() fixes the type at PELLAM_MODEL_1.
    EXPECT_FALSE(reference == PellamSystemIdentity(tamber(), application_pod(), DetectorType::PELLAM_OSTREL));
}

TEST(SystemIdentity, IsTheSameSystemByExactSerialNumberOnly)
{
    auto olderPod = application_pod();
    olderPod.softwareVersion = fwup::Version{5, 0, 0};
    // Type, pod version and Tamber record all differ from pellam(); only the pod's serial is
    // shared, and that is enough.
    PellamSystemIdentity const otherType(std::nullopt, olderPod, DetectorType::PELLAM_OSTREL);
    EXPECT_TRUE(pellam().isSameSystem(otherType));

    auto upperCase = application_pod();
    // Only the letters a to f change, which shows that the serials are compared with regard to
    // case.
    upperCase.serialNumber = upperCase.serialNumber.toUpper();
    EXPECT_FALSE(pellam().isSameSystem(pellam(tamber(), upperCase)));
}

TEST(SystemIdentity, NeverMatchesAnotherKindOfIdentity)
{
    auto const identity = pellam();
    OtherIdentity const other;
    // Through the interface, as the callers compare, so that the other class's operator is not chosen.
    fwup::ISystemIdentity const& asInterface = identity;
    fwup::ISystemIdentity const& otherAsInterface = other;
    // Asked of the Pellam identity only, since the other one answers true to whatever it is given.
    EXPECT_FALSE(asInterface.isSameSystem(otherAsInterface));
    EXPECT_FALSE(asInterface == otherAsInterface);
}

TEST(SystemIdentity, CloneOfAPellamIdentityIsAnEqualPellamIdentity)
{
    auto const original = pellam();
    auto const copy = original.clone();
    // The copy must keep its class as well as its contents, which equality through the interface
    // would not show by itself.
    ASSERT_NE(dynamic_cast<PellamSystemIdentity const*>(copy.get()), nullptr);
    EXPECT_TRUE(*copy == original);
    EXPECT_TRUE(original == *copy);
    EXPECT_TRUE(copy->isSameSystem(original));

    RxaAndTamberSystemIdentity const base(tamber(), application_pod(), DetectorType::PELLAM_MODEL_1);
    auto const baseCopy = base.clone();
    // The cast must fail here: cloning the plain pod-and-Tamber identity gives one of its own
    // kind, not a Pellam one, and it still equals its original.
    EXPECT_EQ(dynamic_cast<PellamSystemIdentity const*>(baseCopy.get()), nullptr);
    EXPECT_TRUE(*baseCopy == base);
}

} // namespace
