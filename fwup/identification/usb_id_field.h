#pragma once

#include <QString>

#include <cstdint>

namespace fwup {

// A USB vendor or product id as the HID and serial locations carry it: "0x" and four lower-case
// hexadecimal digits.
inline QString usb_id_field(std::uint16_t id) {
    return QStringLiteral("0x%1").arg(id, 4, 16, QLatin1Char('0'));
}

} // namespace fwup
