#pragma once

#include "cvsw/vorlat/control/product_type_id.h"
#include "fwup/core/detector_type.h"
#include "fwup/core/version.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace fwup {

// The identified control pod of a detector system.
struct RxaComponentIdentity {
    // Absent when the pod answered from its bootloader.
    std::optional<Version> softwareVersion;
    std::uint8_t hardwareRevision = 0;
    cvsw::vorlat::ProductTypeId productType = 0;
    std::uint32_t userVerificationCode = 0;
    QString serialNumber;
    DetectorType detectorType = DetectorType::NONE;
    // The model was assumed rather than reported by the pod.
    bool isSpeculative = false;
    // Both absent unless a complete validity report was received.
    std::optional<bool> componentOneValid;
    std::optional<bool> allComponentsValid;

    // Absent unless both reports were received.
    std::optional<bool> componentsValid() const
    {
        if (!componentOneValid || !allComponentsValid)
            return std::nullopt;
        return *componentOneValid && *allComponentsValid;
    }

    // The product type only says whether the pod was met in its bootloader or application, so one pod
    // compares equal across the two.
    friend bool operator==(RxaComponentIdentity const& left, RxaComponentIdentity const& right)
    {
        return left.softwareVersion == right.softwareVersion &&
               left.hardwareRevision == right.hardwareRevision &&
               left.userVerificationCode == right.userVerificationCode &&
               left.serialNumber == right.serialNumber && left.detectorType == right.detectorType &&
               left.isSpeculative == right.isSpeculative &&
               left.componentOneValid == right.componentOneValid &&
               left.allComponentsValid == right.allComponentsValid;
    }
};

} // namespace fwup
