#pragma once

#include "fwup/contracts/system_identity.h"
#include "fwup/identification/rxa_component_identity.h"

#include <cstdint>
#include <optional>

namespace fwup {

// An older detector system of a pod module and a detector module, either of which may be missing.
class LegacySystemIdentity : public ISystemIdentity {
public:
    // Speculative when the identification assumed the detector type rather than read it.
    LegacySystemIdentity(DetectorType type, std::optional<RxaComponentIdentity> podIdentity,
                         std::optional<RxaComponentIdentity> detectorIdentity, bool isSpeculative);
    // The updater keeps the identity it started with; an identity never changes after that.
    LegacySystemIdentity(LegacySystemIdentity const& other) = default;
    LegacySystemIdentity& operator=(LegacySystemIdentity const&) = delete;

    // Pod as component 0 and detector as component 1, each where its version was read.
    ComponentVersions versions() const override;
    DetectorType detectorType() const override;
    // The detector module's, else the pod module's, as the first module of the system's record; empty
    // with neither.
    QString serialNumber() const override;
    // Another legacy identity with at least one module in common, and no module of the same kind with
    // another serial number: after an update a system may report a module it could not report before.
    bool isSameSystem(ISystemIdentity const& other) const override;
    // Absent with no module or while a module has not reported its components.
    std::optional<bool> componentsValid() const override;
    std::unique_ptr<ISystemIdentity> clone() const override;
    bool operator==(ISystemIdentity const& other) const override;

    std::optional<RxaComponentIdentity> const& podIdentity() const { return podIdentity_; }
    std::optional<RxaComponentIdentity> const& detectorIdentity() const { return detectorIdentity_; }
    bool isSpeculative() const { return isSpeculative_; }
    // Of the module that names the system; 0 with neither.
    std::uint32_t userVerificationCode() const;

private:
    std::optional<RxaComponentIdentity> const& namingModule() const;

    DetectorType type_;
    std::optional<RxaComponentIdentity> podIdentity_;
    std::optional<RxaComponentIdentity> detectorIdentity_;
    bool isSpeculative_;
};

} // namespace fwup
