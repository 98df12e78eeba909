#include "fwup/identification/hid_detector_locator.h"

#include "cvsw/vorlat/hid/hid_api.h"
#include "cvsw/vorlat/hid/hid_device_directory.h"
#include "fwup/identification/usb_id_field.h"

namespace fwup {

HidDetectorLocator::HidDetectorLocator(unsigned short vendorId, unsigned short productId)
    : vendorId_(vendorId)
    , productId_(productId) {}

QStringList HidDetectorLocator::getConnectedDetectors() {
    auto const& hid = cvsw::vorlat::hid_api();
    QStringList locations;
    std::set<QString> withoutPermission;
    for (auto const& device : cvsw::vorlat::hid_device_directory().devices(vendorId_, productId_)) {
        if (hid.lacksPermission(device.path)) {
            withoutPermission.insert(device.path);
            if (listedWithoutPermission_.contains(device.path))
                continue;
        }
        // Each entry's own ids, not the locator's: they are what the connection factory opens by.
        locations.append(QStringList{QStringLiteral("HID"), usb_id_field(device.vendorId),
                                     usb_id_field(device.productId), device.path}
                             .join(QStringLiteral("::")));
    }
    // Forgotten once it left or may be opened: closed again, or back, it is tried once more.
    listedWithoutPermission_ = std::move(withoutPermission);
    return locations;
}

} // namespace fwup
