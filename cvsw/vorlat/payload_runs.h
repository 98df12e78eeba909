#pragma once

#include "cvsw/vorlat/buffer.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

// What the escaping decoders share in taking a frame's payload in runs instead of byte by byte.
namespace cvsw::vorlat {

// How many of the first `limit` bytes come before the first `stop` byte.
inline std::size_t run_before(std::uint8_t const* bytes, std::size_t limit, std::uint8_t stop)
{
    auto const* const found = static_cast<std::uint8_t const*>(std::memchr(bytes, stop, limit));
    return found ? static_cast<std::size_t>(found - bytes) : limit;
}

// Appends a run of plain payload bytes to the frame in one step; true when it did. A frame buffer
// without room for the whole run is given the run byte by byte through `takeByte`, the decoder's own path
// for a single byte, so that it takes and refuses exactly what it would byte by byte.
template <typename TakeByte>
bool take_payload_run(Notifier& notifier, Buffer& frame, std::uint8_t const* bytes, std::size_t count,
                      TakeByte takeByte)
{
    if (append_bytes(notifier, frame, bytes, count))
        return true;
    for (std::size_t i = 0; i < count; ++i)
        takeByte(bytes[i]);
    return false;
}

} // namespace cvsw::vorlat
