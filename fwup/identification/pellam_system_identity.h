#pragma once

#include "fwup/identification/rxa_and_tamber_system_identity.h"

namespace fwup {

// The identity of every Pellam detector; its own class so that Pellam consumers recognise it by type.
class PellamSystemIdentity : public RxaAndTamberSystemIdentity {
public:
    using RxaAndTamberSystemIdentity::RxaAndTamberSystemIdentity;

    // A copy must stay a Pellam identity, or it no longer finds its firmware.
    std::unique_ptr<ISystemIdentity> clone() const override
    {
        return std::make_unique<PellamSystemIdentity>(*this);
    }
};

} // namespace fwup
