#pragma once

#include "fwup/contracts/system_identity.h"
#include "fwup/core/detector_type.h"
#include "fwup/core/firmware_update_state_machine.h"

#include <QObject>

#include <cstdint>

namespace fwup {

// A detector or firmware counts as supported unless some checker answers NOT_SUPPORTED.
enum class SupportResult : std::int32_t {
    NOT_APPLICABLE = 0,
    NOT_SUPPORTED = 1,
    SUPPORTED = 2,
};

// Judges an identified detector system against the newest software its family knows.
class DetectorVersionChecker : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    virtual SupportResult checkSupport(ISystemIdentity const& identity) = 0;
};

// Judges one available firmware for the identified detector's type.
class FirmwareVersionChecker : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    virtual SupportResult checkSupport(DetectorType type,
                                       FirmwareUpdateStateMachine::AvailableFirmware const& firmware) = 0;
};

} // namespace fwup
