#pragma once

#include <QString>

#include <cstdint>

namespace fwup {

// The README's section that tells a Linux user how to let the program open detectors.
inline constexpr auto HID_ACCESS_README_SECTION = "Access to detectors on Linux";

// A udev rule that opens the hidraw nodes of one USB vendor's devices to the user at the computer's seat.
// Without one, a desktop user's program lists a detector but may not open it.
QString hid_access_udev_rule(std::uint16_t vendorId);

} // namespace fwup
