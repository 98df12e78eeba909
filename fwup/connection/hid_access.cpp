#include "fwup/connection/hid_access.h"

namespace fwup {

QString hid_access_udev_rule(std::uint16_t vendorId)
{
    // udev writes the id as sysfs does, four lower-case digits; "uaccess" is applied by the seat's rules,
    // numbered 73, so this one must sort before them.
    auto const id = QStringLiteral("%1").arg(vendorId, 4, 16, QLatin1Char('0'));
    return QStringLiteral(
               "# Lets the user at this computer's seat open Corvane detectors (USB vendor id %1)\n"
               "# through hidraw. Install as /etc/udev/rules.d/70-corvane-detectors.rules.\n"
               "SUBSYSTEM==\"hidraw\", ATTRS{idVendor}==\"%1\", TAG+=\"uaccess\"\n")
        .arg(id);
}

} // namespace fwup
