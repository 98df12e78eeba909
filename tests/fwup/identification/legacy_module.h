#pragma once

#include "fwup/identification/rxa_component_identity.h"

#include <QString>

#include <cstdint>

namespace cvu::test {

// A module of an older pod-and-detector system, met in its application, with its components valid.
inline fwup::RxaComponentIdentity legacy_module(QString const& serial, fwup::Version version,
                                                std::uint8_t hardwareRevision,
                                                std::uint32_t userVerificationCode)
{
    fwup::RxaComponentIdentity identity;
    identity.softwareVersion = version;
    identity.hardwareRevision = hardwareRevision;
    identity.userVerificationCode = userVerificationCode;
    identity.serialNumber = serial;
    identity.componentOneValid = true;
    identity.allComponentsValid = true;
    return identity;
}

} // namespace cvu::test
