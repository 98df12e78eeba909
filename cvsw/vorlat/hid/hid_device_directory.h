#pragma once

#include "cvsw/vorlat/hid/hid_api.h"

#include <QElapsedTimer>

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace cvsw::vorlat {

// Lists a vendor's HID devices from one enumeration of all its products, kept until the HID stack's watch
// reports a change, so that a search that finds nothing new costs no enumeration. Without a watch every
// listing enumerates afresh, except that listings moments apart (the locators asked in one poll) share one.
class HidDeviceDirectory {
public:
    // Far below the window's poll interval, so that two polls never share an enumeration.
    static constexpr int SHARED_ENUMERATION_MS = 20;

    explicit HidDeviceDirectory(HidApi& api);

    // The devices present of this vendor id and, unless it is 0, of this product id, in enumeration order.
    std::vector<HidDeviceInfo> devices(std::uint16_t vendorId, std::uint16_t productId);

private:
    struct Enumeration {
        std::vector<HidDeviceInfo> devices;
        bool watched = false;
        std::uint64_t changeCount = 0;
        QElapsedTimer age;
    };

    static bool isCurrent(Enumeration const& enumeration, bool watching, std::uint64_t changeCount);
    void logWayOfWatching(bool watching, QString const& description);

    HidApi& api_;
    std::map<std::uint16_t, Enumeration> enumerations_;
    std::optional<bool> loggedWatching_;
};

} // namespace cvsw::vorlat
