#include "cvsw/vorlat/crc.h"

#include <array>

namespace cvsw::vorlat {
namespace {

constexpr std::array<std::uint8_t, 256> make_crc8_table()
{
    constexpr std::uint8_t reflectedPolynomial = 0x8C; // 0x31 bit-reversed
    std::array<std::uint8_t, 256> table{};
    for (unsigned index = 0; index < 256; ++index) {
        auto crc = static_cast<std::uint8_t>(index);
        for (int bit = 0; bit < 8; ++bit)
            crc = static_cast<std::uint8_t>((crc & 1) ? (crc >> 1) ^ reflectedPolynomial : crc >> 1);
        table[index] = crc;
    }
    return table;
}

constexpr std::array<std::uint16_t, 256> make_crc16_table()
{
    constexpr std::uint16_t polynomial = 0x1021;
    std::array<std::uint16_t, 256> table{};
    for (unsigned index = 0; index < 256; ++index) {
        auto crc = static_cast<std::uint16_t>(index << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = static_cast<std::uint16_t>((crc & 0x8000) ? (crc << 1) ^ polynomial : crc << 1);
        table[index] = crc;
    }
    return table;
}

constexpr auto CRC8_TABLE = make_crc8_table();
constexpr auto CRC16_TABLE = make_crc16_table();

} // namespace

std::uint8_t crc8_maxim_dow(std::uint8_t const* bytes, std::size_t count, std::uint8_t crc)
{
    for (std::size_t i = 0; i < count; ++i)
        crc = CRC8_TABLE[crc ^ bytes[i]];
    return crc;
}

std::uint16_t crc16_spi_fujitsu(std::uint8_t const* bytes, std::size_t count, std::uint16_t crc)
{
    for (std::size_t i = 0; i < count; ++i)
        crc = static_cast<std::uint16_t>((crc << 8) ^ CRC16_TABLE[((crc >> 8) ^ bytes[i]) & 0xFF]);
    return crc;
}

} // namespace cvsw::vorlat
