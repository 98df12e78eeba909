/*
 * Answers questions about a whole detector system from a control pod identity and an optional
 * Tamber identity, both stored at construction. The pod alone supplies the serial number, on which
 * isSameSystem rests, while versions and validity draw on both parts. Equality is stricter than
 * being the same system: type and both component identities must match too.
 */
#include "fwup/identification/rxa_and_tamber_system_identity.h"

#include <utility>

namespace fwup {

RxaAndTamberSystemIdentity::RxaAndTamberSystemIdentity(std::optional<TamberComponentIdentity> tamberIdentity,
                                                       RxaComponentIdentity rxaIdentity, DetectorType type)
    : tamberIdentity_(std::move(tamberIdentity))
    , rxaIdentity_(std::move(rxaIdentity))
    , type_(type)
{
}

ComponentVersions RxaAndTamberSystemIdentity::versions() const
{
    ComponentVersions versions;
    // Absent for a pod identified in its bootloader, where the software version is not read; the
    // result then has no pod entry.
    if (rxaIdentity_.softwareVersion)
        versions.insert(UpgradeableComponent::CONTROL_POD_SOFTWARE, *rxaIdentity_.softwareVersion);
    if (tamberIdentity_)
        versions.insert(UpgradeableComponent::WIRELESS_MODULE_SOFTWARE, tamberIdentity_->softwareVersion);
    return versions;
}

DetectorType RxaAndTamberSystemIdentity::detectorType() const
{
    return type_;
}

QString RxaAndTamberSystemIdentity::serialNumber() const
{
    return rxaIdentity_.serialNumber;
}

bool RxaAndTamberSystemIdentity::isSameSystem(ISystemIdentity const& other) const
{
    if (!dynamic_cast<RxaAndTamberSystemIdentity const*>(&other))
        return false;
    return serialNumber() == other.serialNumber();
}

std::optional<bool> RxaAndTamberSystemIdentity::componentsValid() const
{
    // Unknown outranks invalid: a pod known to be invalid beside a Tamber whose validity is
    // unknown gives an empty result, not false.
    auto const rxaValid = rxaIdentity_.componentsValid();
    if (!rxaValid || !tamberIdentity_ || !tamberIdentity_->allComponentsValid)
        return std::nullopt;
    return *rxaValid && *tamberIdentity_->allComponentsValid;
}

std::unique_ptr<ISystemIdentity> RxaAndTamberSystemIdentity::clone() const
{
    return std::make_unique<RxaAndTamberSystemIdentity>(*this);
}

bool RxaAndTamberSystemIdentity::operator==(ISystemIdentity const& other) const
{
    auto const* identity = dynamic_cast<RxaAndTamberSystemIdentity const*>(&other);
    if (!identity)
        return false;
    return type_ == identity->detectorType() && tamberIdentity_ == identity->tamberIdentity_ &&
           rxaIdentity_ == identity->rxaIdentity_;
}

} // namespace fwup
