/*
 * Takes a location string apart and looks, among the present devices with its vendor and product
 * id, for the one with exactly its path.
 */
#include "fwup/identification/hid_port_path.h"

#include "cvsw/vorlat/hid/hid_device_directory.h"
#include "fwup/connection/detector_location.h"

namespace fwup {

QString hid_port_path(QString const& location)
{
    HidLocationInfo info;
    if (!try_split_detector_location_string(location, info))
        return {};
    for (auto const& device : cvsw::vorlat::hid_device_directory().devices(info.vendorId, info.productId))
        if (device.path == info.path)
            return device.portPath;
    return {};
}

} // namespace fwup
