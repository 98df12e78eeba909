#include "fwup/identification/hid_detector_locator.h"

#include "cvsw/vorlat/hid/hid_api.h"
#include "fwup/identification/usb_id_field.h"

namespace fwup {

HidDetectorLocator::HidDetectorLocator(unsigned short vendorId, unsigned short productId)
    : vendorId_(vendorId)
    , productId_(productId) {}

QStringList HidDetectorLocator::getConnectedDetectors() {
    QStringList locations;
    // Each entry's own ids, not the locator's: they are what the connection factory opens by.
    for (auto const& device : cvsw::vorlat::hid_api().enumerate(vendorId_, productId_))
        locations.append(QStringList{QStringLiteral("HID"), usb_id_field(device.vendorId),
                                     usb_id_field(device.productId), device.path}
                             .join(QStringLiteral("::")));
    return locations;
}

} // namespace fwup
