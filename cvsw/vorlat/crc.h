#pragma once

#include <cstddef>
#include <cstdint>

namespace cvsw::vorlat {

// CRC-8/MAXIM-DOW: polynomial 0x31 reflected, initial 0x00, no final XOR (check value 0xA1).
inline constexpr std::uint8_t CRC8_MAXIM_DOW_INITIAL = 0x00;
std::uint8_t crc8_maxim_dow(std::uint8_t const* bytes, std::size_t count,
                            std::uint8_t crc = CRC8_MAXIM_DOW_INITIAL);

// CRC-16/SPI-FUJITSU (AUG-CCITT): polynomial 0x1021, initial 0x1D0F, no final XOR (check value 0xE5CC).
// Pass a previous result as `crc` to continue over further bytes.
inline constexpr std::uint16_t CRC16_SPI_FUJITSU_INITIAL = 0x1D0F;
std::uint16_t crc16_spi_fujitsu(std::uint8_t const* bytes, std::size_t count,
                                std::uint16_t crc = CRC16_SPI_FUJITSU_INITIAL);

} // namespace cvsw::vorlat
