#pragma once

#include "fwup/core/detector_type.h"
#include "fwup/core/version.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace fwup {

// The identified Tamber wireless sub-system of a detector system.
struct TamberComponentIdentity {
    Version softwareVersion;
    std::uint8_t hardwareRevision = 0;
    QString serialNumber;
    DetectorType detectorType = DetectorType::NONE;
    // Absent unless a complete validity report was received.
    std::optional<bool> allComponentsValid;

    friend bool operator==(TamberComponentIdentity const&, TamberComponentIdentity const&) = default;
};

} // namespace fwup
