#pragma once

#include "cvsw/vorlat/control/product_type_id.h"
#include "fwup/core/version.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace fwup {

// What was read of one module of a detector; a field is absent when the module did not report it.
struct DeviceIdentity {
    std::optional<cvsw::vorlat::ProductTypeId> productType;
    std::optional<std::uint8_t> hardwareVersion;
    std::optional<Version> softwareVersion;
    std::optional<QString> serialNumber;
    std::optional<std::uint32_t> userVerificationCode;
    std::optional<QString> moduleName;

    friend bool operator==(DeviceIdentity const&, DeviceIdentity const&) = default;
};

} // namespace fwup
