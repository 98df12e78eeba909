#pragma once

#include "fwup/contracts/detector_locator.h"

#include <QString>

#include <cstdint>
#include <set>

namespace fwup {

// Lists the USB HID devices of one vendor and product id as "HID" locations, one per interface entry
// the HID library reports, in its order. The entries come from the HID device directory, which enumerates
// only when the devices changed. A node this user may not open is listed once, so that opening it is tried
// and the user told why it fails, and then not again until it may be opened: listed anew, it is tried
// again without being plugged in again.
class HidDetectorLocator final : public DetectorLocator {
public:
    HidDetectorLocator(unsigned short vendorId, unsigned short productId);

    QStringList getConnectedDetectors() override;
    std::uint16_t vendorId() const { return vendorId_; }
    std::uint16_t productId() const { return productId_; }

private:
    std::uint16_t const vendorId_;
    std::uint16_t const productId_;
    // Paths listed while this user could not open them.
    std::set<QString> listedWithoutPermission_;
};

} // namespace fwup
