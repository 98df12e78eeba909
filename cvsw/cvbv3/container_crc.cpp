#include "cvsw/cvbv3/container_crc.h"

#include <array>

namespace cvsw::cvbv3 {

namespace {

constexpr std::array<std::uint32_t, 256> make_table()
{
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t i = 0; i < table.size(); ++i) {
        std::uint32_t value = i;
        for (int bit = 0; bit < 8; ++bit)
            value = (value & 1) ? (value >> 1) ^ 0xEDB88320u : value >> 1;
        table[i] = value;
    }
    return table;
}

constexpr auto TABLE = make_table();

} // namespace

std::uint32_t container_crc_update(std::uint32_t crc, std::uint8_t const* data, std::size_t length)
{
    for (std::size_t i = 0; i < length; ++i)
        crc = (crc >> 8) ^ TABLE[(crc ^ data[i]) & 0xFF];
    return crc;
}

} // namespace cvsw::cvbv3
