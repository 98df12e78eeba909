/*
 * Answers searches for HID devices from one stored list per vendor id. A search reads the watch's
 * change count and state, compares them with those stored beside the list, and enumerates again
 * only if the list is no longer current. It then copies out the entries of the wanted product.
 */
#include "cvsw/vorlat/hid/hid_device_directory.h"

#include <QDebug>

#include <algorithm>
#include <iterator>

namespace cvsw::vorlat {

HidDeviceDirectory::HidDeviceDirectory(HidApi& api)
    : api_(api)
{
}

std::vector<HidDeviceInfo> HidDeviceDirectory::devices(std::uint16_t vendorId, std::uint16_t productId)
{
    auto& watch = api_.deviceWatch();
    // Counted first: taking in the waiting notifications may find that the watch has stopped.
    auto const changeCount = watch.changeCount();
    bool const watching = watch.isWatching();
    logWayOfWatching(watching, watch.description());

    auto& enumeration = enumerations_[vendorId];
    if (!isCurrent(enumeration, watching, changeCount)) {
        enumeration.devices = api_.enumerate(vendorId, 0);
        enumeration.watched = watching;
        // The count from before the enumeration: a device that arrives while it runs raises the
        // count later, so the next search enumerates again.
        enumeration.changeCount = changeCount;
        enumeration.age.start();
    }
    std::vector<HidDeviceInfo> devices;
    std::copy_if(
        enumeration.devices.begin(), enumeration.devices.end(), std::back_inserter(devices),
        [productId](HidDeviceInfo const& device) { return productId == 0 || device.productId == productId; });
    return devices;
}

bool HidDeviceDirectory::isCurrent(Enumeration const& enumeration, bool watching, std::uint64_t changeCount)
{
    if (!enumeration.age.isValid())
        return false;
    // Age does not matter here: a list stored at count 5 serves until the count differs. If either
    // side was unwatched, the list's age decides.
    if (watching && enumeration.watched)
        return enumeration.changeCount == changeCount;
    return enumeration.age.elapsed() < SHARED_ENUMERATION_MS;
}

void HidDeviceDirectory::logWayOfWatching(bool watching, QString const& description)
{
    // Empty before the first call, so the first state is logged either way.
    if (loggedWatching_ == watching)
        return;
    loggedWatching_ = watching;
    if (watching)
        qInfo().noquote() << "HID devices are watched" << description
                          << "- they are enumerated only when they change";
    else
        qInfo().noquote() << "HID devices are not watched:" << description
                          << "- they are enumerated on every search";
}

} // namespace cvsw::vorlat
