#pragma once

#include "fwup/contracts/system_identity.h"

#include <QString>

#include <memory>

namespace fwup {

// Turns a location string into a system identity, or nothing when the detector there is not one it
// handles. Returns only when the identification is over, and processes pending events while it waits.
class DetectorIdentifier {
public:
    virtual ~DetectorIdentifier() = default;
    virtual std::unique_ptr<ISystemIdentity> identifyDetector(QString const& location) = 0;
};

} // namespace fwup
