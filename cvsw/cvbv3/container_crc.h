#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace cvsw::cvbv3 {

// CRC-32 on the reflected polynomial 0xEDB88320 with initial value 0 and no final inversion, as the
// container and metadata headers carry it. `crc` is the running value, 0 to start.
std::uint32_t container_crc_update(std::uint32_t crc, std::uint8_t const* data, std::size_t length);

inline std::uint32_t container_crc(std::span<std::uint8_t const> data)
{
    return container_crc_update(0, data.data(), data.size());
}

} // namespace cvsw::cvbv3
