#pragma once

#include "cvsw/vorlat/buffer.h"
#include "cvsw/vorlat/frame_portal.h"
#include "cvsw/vorlat/notifier.h"

#include <cstdint>

namespace cvsw::vorlat {

// Turns a byte stream into frames and one frame into bytes. A codec keeps the receive state of one
// link between calls; the frame buffer must be the same object on every decode of that link, and the
// caller clears the input after each decode.
class Codec {
public:
    virtual ~Codec() = default;
    // Consumes every input byte and hands each complete, valid frame to the portal. The receive state
    // is back to hunting before a frame is delivered, so a portal that re-enters finds it settled.
    virtual void decode(Notifier& notifier, Buffer const& input, Buffer& frame, FramePortal& portal) = 0;
    // Appends one complete encoded frame to the output, or nothing when it cannot be encoded.
    virtual void encode(Notifier& notifier, std::uint8_t frameType, Buffer const& payload,
                        Buffer& output) = 0;
};

} // namespace cvsw::vorlat
