#pragma once

#include "fwup/core/upgradeable_component.h"

namespace fwup {

// The component images extracted for one installation; its image files live exactly as long as it does.
class ISystemUpdate {
public:
    virtual ~ISystemUpdate() = default;
    virtual ComponentVersions versions() const = 0;
};

} // namespace fwup
