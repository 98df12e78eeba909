#pragma once

#include "cvsw/vorlat/buffer.h"
#include "cvsw/vorlat/notifier.h"

#include <cstddef>
#include <cstdint>

namespace cvsw::vorlat {

// Frame types of this system.
namespace frame_type {
enum : std::uint8_t { TUNNEL_DATA = 0xF4, TUNNEL_SETUP = 0xF5, CONTROL = 0xFF };
}

// Consumer of decoded frames and supplier of frames to send.
class FramePortal {
public:
    virtual ~FramePortal() = default;
    // The payload bytes are valid only during the call.
    virtual void receiveFrame(Notifier& notifier, std::uint8_t frameType, std::uint8_t const* payload,
                              std::size_t size) = 0;
    virtual bool takeOutboundFrame(Notifier& notifier, std::uint8_t& frameType, Buffer*& payload) = 0;
};

} // namespace cvsw::vorlat
