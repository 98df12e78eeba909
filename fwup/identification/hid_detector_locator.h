#pragma once

#include "fwup/contracts/detector_locator.h"

#include <cstdint>

namespace fwup {

// Lists the USB HID devices of one vendor and product id as "HID" locations, one per interface entry
// the HID library reports, in its order. Nothing is cached: every call enumerates afresh.
class HidDetectorLocator final : public DetectorLocator {
public:
    HidDetectorLocator(unsigned short vendorId, unsigned short productId);

    QStringList getConnectedDetectors() override;
    std::uint16_t vendorId() const { return vendorId_; }
    std::uint16_t productId() const { return productId_; }

private:
    std::uint16_t const vendorId_;
    std::uint16_t const productId_;
};

} // namespace fwup
