#pragma once

#include "fwup/contracts/system_identity.h"
#include "fwup/identification/rxa_component_identity.h"
#include "fwup/identification/tamber_component_identity.h"

#include <optional>

namespace fwup {

// A detector system made of a control pod and, where it was read, a Tamber wireless sub-system.
class RxaAndTamberSystemIdentity : public ISystemIdentity {
public:
    RxaAndTamberSystemIdentity(std::optional<TamberComponentIdentity> tamberIdentity,
                               RxaComponentIdentity rxaIdentity, DetectorType type);
    // The updaters keep a copy of their own for an installation; an identity never changes after that.
    RxaAndTamberSystemIdentity(RxaAndTamberSystemIdentity const& other) = default;
    RxaAndTamberSystemIdentity& operator=(RxaAndTamberSystemIdentity const&) = delete;

    ComponentVersions versions() const override;
    DetectorType detectorType() const override;
    // The control pod's; the Tamber serial number never names the system.
    QString serialNumber() const override;
    bool isSameSystem(ISystemIdentity const& other) const override;
    std::optional<bool> componentsValid() const override;
    std::unique_ptr<ISystemIdentity> clone() const override;
    bool operator==(ISystemIdentity const& other) const override;

    std::optional<TamberComponentIdentity> const& tamberIdentity() const { return tamberIdentity_; }
    RxaComponentIdentity const& rxaIdentity() const { return rxaIdentity_; }

private:
    std::optional<TamberComponentIdentity> tamberIdentity_;
    RxaComponentIdentity rxaIdentity_;
    DetectorType type_;
};

} // namespace fwup
