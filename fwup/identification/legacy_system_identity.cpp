/*
 * Describes a detector system by a pod module and a detector module, either of which may be
 * missing. The serial number and verification code come from one naming module, while versions and
 * validity are gathered from both. Two comparisons serve different needs: isSameSystem looks only
 * at serial numbers of modules both sides have, and operator== requires everything to be equal.
 */
#include "fwup/identification/legacy_system_identity.h"

#include <utility>

namespace fwup {

LegacySystemIdentity::LegacySystemIdentity(DetectorType type, std::optional<RxaComponentIdentity> podIdentity,
                                           std::optional<RxaComponentIdentity> detectorIdentity,
                                           bool isSpeculative)
    : type_(type)
    , podIdentity_(std::move(podIdentity))
    , detectorIdentity_(std::move(detectorIdentity))
    , isSpeculative_(isSpeculative)
{
}

// A module that is missing or has no software version is left out, not listed with a zero version.
ComponentVersions LegacySystemIdentity::versions() const
{
    ComponentVersions versions;
    if (podIdentity_ && podIdentity_->softwareVersion)
        versions.insert(UpgradeableComponent::POD, *podIdentity_->softwareVersion);
    if (detectorIdentity_ && detectorIdentity_->softwareVersion)
        versions.insert(UpgradeableComponent::DETECTOR, *detectorIdentity_->softwareVersion);
    return versions;
}

DetectorType LegacySystemIdentity::detectorType() const
{
    return type_;
}

// The detector comes before the pod. With neither present this refers to an empty optional, so
// callers must test it first.
std::optional<RxaComponentIdentity> const& LegacySystemIdentity::namingModule() const
{
    return detectorIdentity_ ? detectorIdentity_ : podIdentity_;
}

QString LegacySystemIdentity::serialNumber() const
{
    auto const& module = namingModule();
    return module ? module->serialNumber : QString();
}

std::uint32_t LegacySystemIdentity::userVerificationCode() const
{
    auto const& module = namingModule();
    return module ? module->userVerificationCode : 0;
}

bool LegacySystemIdentity::isSameSystem(ISystemIdentity const& other) const
{
    auto const* identity = dynamic_cast<LegacySystemIdentity const*>(&other);
    if (!identity)
        return false;
    // At least one kind of module must be present on both sides, and each such pair must agree. A
    // pod alone equals the same pod with a detector added, but a pod alone and a detector alone
    // share nothing and are not the same.
    bool sharesModule = false;
    for (auto const& [mine, theirs] : {std::pair(&podIdentity_, &identity->podIdentity_),
                                       std::pair(&detectorIdentity_, &identity->detectorIdentity_)}) {
        if (!*mine || !*theirs)
            continue;
        if ((*mine)->serialNumber != (*theirs)->serialNumber)
            return false;
        sharesModule = true;
    }
    return sharesModule;
}

std::optional<bool> LegacySystemIdentity::componentsValid() const
{
    // Stays empty when there is no module at all.
    std::optional<bool> valid;
    for (auto const* module : {&podIdentity_, &detectorIdentity_}) {
        if (!*module)
            continue;
        auto const reported = (*module)->componentsValid();
        // One module that cannot tell makes the whole answer unknown, even if the other has
        // already reported false.
        if (!reported)
            return std::nullopt;
        // The first module is combined with true, so one false among the reports makes the result
        // false.
        valid = valid.value_or(true) && *reported;
    }
    return valid;
}

std::unique_ptr<ISystemIdentity> LegacySystemIdentity::clone() const
{
    return std::make_unique<LegacySystemIdentity>(*this);
}

bool LegacySystemIdentity::operator==(ISystemIdentity const& other) const
{
    auto const* identity = dynamic_cast<LegacySystemIdentity const*>(&other);
    if (!identity)
        return false;
    return type_ == identity->type_ && podIdentity_ == identity->podIdentity_ &&
           detectorIdentity_ == identity->detectorIdentity_ && isSpeculative_ == identity->isSpeculative_;
}

} // namespace fwup
