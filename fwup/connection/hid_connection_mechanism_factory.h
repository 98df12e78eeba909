#pragma once

#include "fwup/connection/connection_mechanism.h"

#include <QString>

#include <cstdint>
#include <set>

namespace fwup {

// Opens "HID" locations of the maker's devices: the codec their product id calls for over 64-byte
// reports. Every connection to a location shares one device handle while it is open.
class HidConnectionMechanismFactory final : public SharingConnectionMechanismFactory {
public:
    static constexpr std::uint8_t REPORT_SIZE = 64;
    static constexpr std::uint8_t REPORT_ID = 0;
    // Calls of a closed endpoint between two attempts to find its device again.
    static constexpr std::uint32_t REOPEN_INTERVAL = 50;

    // Serves the devices of the maker's USB vendor id, a key-material setting.
    HidConnectionMechanismFactory();

private:
    std::shared_ptr<ConnectionMechanism> open(QString const& location) override;

    std::uint16_t makerVendorId_;
    // Device nodes the user has been told once that they may not open.
    std::set<QString> pathsWithoutPermission_;
};

} // namespace fwup
