#pragma once

#include "cvsw/vorlat/notifier.h"

#include <cstddef>
#include <cstdint>

namespace cvsw::vorlat {

// A growable byte store. Writers call prepare, write, then commit; readers call data and size, then
// consume or clear.
class Buffer {
public:
    virtual ~Buffer() = default;
    virtual std::size_t size() const = 0;
    virtual std::uint8_t const* data() const = 0;
    virtual void consume(Notifier& notifier, std::size_t count) = 0;
    virtual void clear() = 0;
    virtual std::size_t freeSpace() const = 0;
    // Room for `count` bytes behind the data, or null when none can be made.
    virtual std::uint8_t* prepare(Notifier& notifier, std::size_t count) = 0;
    virtual void commit(Notifier& notifier, std::size_t count) = 0;
};

// Appends the bytes with one prepare and one commit; false, with nothing written, when the buffer
// gives no room.
bool append_bytes(Notifier& notifier, Buffer& buffer, std::uint8_t const* bytes, std::size_t count);

inline bool append_byte(Notifier& notifier, Buffer& buffer, std::uint8_t byte) {
    return append_bytes(notifier, buffer, &byte, 1);
}

} // namespace cvsw::vorlat
