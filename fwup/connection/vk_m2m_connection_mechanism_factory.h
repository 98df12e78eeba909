#pragma once

#include "fwup/connection/connection_mechanism.h"

namespace fwup {

// Opens "VK_M2M" locations: the RO V2U API codec for the named device over a TCP connection to the
// server. Connecting runs in the background; bytes sent meanwhile wait in the socket. Every connection
// to a location shares one mechanism while it is open.
class VKM2MConnectionMechanismFactory final : public SharingConnectionMechanismFactory {
private:
    std::shared_ptr<ConnectionMechanism> open(QString const& location) override;
};

} // namespace fwup
