#pragma once

namespace fwup {

// What a unit reports of its upgradeable components after an update.
struct ComponentValidity {
    bool complete = false;
    unsigned int validFlags = 0;
    unsigned int validMask = 0;
};

// The one verdict on an updated unit: its check finished, it names components, and every component it
// names is valid. An unfinished check or an empty mask proves nothing, so neither passes.
constexpr bool components_valid(ComponentValidity const& validity)
{
    return validity.complete && validity.validMask != 0 &&
           (validity.validFlags & validity.validMask) == validity.validMask;
}

} // namespace fwup
