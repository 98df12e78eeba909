#pragma once

#include <QString>

namespace fwup {

// The USB port of the HID device at a detector location, as the platform reports it ("1-2.3" on Linux).
// Empty for a location of another kind, a device no longer present, or a platform that reports no ports.
// A device that resets comes back on its port; another detector, whatever it reports, is on another one.
QString hid_port_path(QString const& location);

} // namespace fwup
