/*
 * Copies a caller's bytes into the room a Buffer has prepared and then commits them.
 */
#include "cvsw/vorlat/buffer.h"

#include <cstring>

namespace cvsw::vorlat {

bool append_bytes(Notifier& notifier, Buffer& buffer, std::uint8_t const* bytes, std::size_t count) {
    std::uint8_t* destination = buffer.prepare(notifier, count);
    if (destination == nullptr)
        return false;
    // With a count of 0, bytes may be null, which memcpy does not permit even for an empty copy.
    if (count > 0)
        std::memcpy(destination, bytes, count);
    buffer.commit(notifier, count);
    return true;
}

} // namespace cvsw::vorlat
