/*
 * Holds the 16-bit ids that the command classes pass as template arguments to Command or
 * FieldCommand. The base stores the id in the record, and put_record_header writes it big-endian
 * behind the header byte. A GET of SOFTWARE_VERSION therefore travels as 02 00 03. A changed value
 * changes the bytes on the link.
 */
#pragma once

#include <cstdint>

// The command ids of group 2, one per command class of this system.
namespace cvsw::vorlat::control::command_id {

inline constexpr std::uint16_t SOFTWARE_VERSION = 0x03;
inline constexpr std::uint16_t SOFTWARE_RESET = 0x05;
inline constexpr std::uint16_t SERIAL_NUMBER = 0x11;
inline constexpr std::uint16_t SOFTWARE_RESET_TO_BOOTLOADER = 0x13;
inline constexpr std::uint16_t PRODUCT_TYPE = 0x14;
inline constexpr std::uint16_t HARDWARE_VERSION = 0x23;
inline constexpr std::uint16_t USER_VERIFICATION_CODE = 0x38;
inline constexpr std::uint16_t FEATURE_UNLOCKS = 0x4B;
inline constexpr std::uint16_t FILE_PUT_LPD = 0x4E;
inline constexpr std::uint16_t USER_LOGIN = 0x50;
inline constexpr std::uint16_t USER_LOGIN_SESSION = 0x51;
inline constexpr std::uint16_t USER_LOGIN_STATUS = 0x52;
inline constexpr std::uint16_t USER_LOGOUT = 0x53;
inline constexpr std::uint16_t STORE_USER_SETTINGS_RECORD = 0x69;
inline constexpr std::uint16_t PRODUCT_MODEL = 0x6E;
inline constexpr std::uint16_t UPGRADEABLE_COMPONENT_VALIDITY = 0x6F;
inline constexpr std::uint16_t INDICATE_FIRMWARE_UPGRADE = 0x72;

} // namespace cvsw::vorlat::control::command_id
