#pragma once

#include "fwup/core/detector_type.h"
#include "fwup/core/upgradeable_component.h"

#include <QString>

#include <memory>
#include <optional>

namespace fwup {

// An identified detector system.
class ISystemIdentity {
public:
    virtual ~ISystemIdentity() = default;
    virtual ComponentVersions versions() const = 0;
    virtual DetectorType detectorType() const = 0;
    virtual QString serialNumber() const = 0;
    // An identity of a kind this one can compare with, naming the same physical system by its serial
    // numbers, compared case-sensitively.
    virtual bool isSameSystem(ISystemIdentity const& other) const = 0;
    // Absent when the detector has not finished checking its components.
    virtual std::optional<bool> componentsValid() const = 0;
    virtual std::unique_ptr<ISystemIdentity> clone() const = 0;
    virtual bool operator==(ISystemIdentity const& other) const = 0;
};

} // namespace fwup
