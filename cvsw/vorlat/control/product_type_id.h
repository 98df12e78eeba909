#pragma once

#include <cstdint>

namespace cvsw::vorlat {

// The 16-bit product type every unit on a link reports.
using ProductTypeId = std::uint16_t;

namespace product_type {
inline constexpr ProductTypeId PELLAM_CONTROL_POD_BOOTLOADER = 114;
inline constexpr ProductTypeId PELLAM_CONTROL_POD = 115;
inline constexpr ProductTypeId NORDIC_BLUETOOTH_LE_GATEWAY = 161;
} // namespace product_type

// The unit's name for log texts; "?INVALID_PRODUCT_TYPE_ID?" for an id without one. Never null.
char const* to_cstr(ProductTypeId id);

} // namespace cvsw::vorlat
