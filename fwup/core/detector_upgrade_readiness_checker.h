#pragma once

#include "fwup/core/detector_type.h"

#include <QString>

#include <cstdint>

namespace fwup {

// Says whether a detector may be upgraded now, for the detector types it answers for.
class DetectorUpgradeReadinessChecker {
public:
    // Values other than the two not-ready ones mean ready.
    enum class ReadinessStatus : std::int32_t {
        NOT_ASKED = 0,
        BATTERY_STATUS_CHECK_FAILED = 1,
        READY = 2,
        BATTERY_LOW = 3,
    };

    virtual ~DetectorUpgradeReadinessChecker() = default;
    virtual ReadinessStatus status(QString const& location) = 0;
    virtual bool accepts(DetectorType const& type) = 0;
};

} // namespace fwup
