#pragma once

#include "fwup/connection/connection_mechanism.h"

namespace fwup {

// Opens "SRL" locations: the codec the product id calls for over the named serial port. Every connection
// to a location shares one port while it is open.
class SerialConnectionMechanismFactory final : public SharingConnectionMechanismFactory {
private:
    std::shared_ptr<ConnectionMechanism> open(QString const& location) override;
};

} // namespace fwup
