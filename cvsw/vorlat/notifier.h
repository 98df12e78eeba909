#pragma once

#include <cstdint>

namespace cvsw::vorlat {

// Who reports: the first argument of every notify and count.
namespace layer {
enum : std::uint8_t { BUFFER = 0, ENDPOINT = 1, CODEC = 2, FRAME_PUMP = 3 };
}

namespace buffer_event {
enum : std::uint8_t { COMMITTED_BEYOND_PREPARED = 0, CONSUMED_BEYOND_HELD = 2 };
}

namespace endpoint_event {
enum : std::uint8_t { TRANSFER_FAILED = 5 };
}

namespace codec_event {
enum : std::uint8_t { NO_ROOM = 1, CRC_MISMATCH = 3, INVALID_MESSAGE = 6 };
}

namespace frame_pump_event {
enum : std::uint8_t { NO_PAYLOAD_BUFFER = 4 };
}

namespace codec_counter {
enum : std::uint8_t {
    FRAME_STARTED = 0,
    FRAME_DROPPED = 1,
    FRAME_DELIVERED = 2,
    SEQUENCE_ERROR = 3,
    CRC_ERROR = 4,
    ENCODE_REFUSED = 5,
};
}

// Statistics hook every layer reports to; the reports exist for diagnostics only.
class Notifier {
public:
    virtual ~Notifier() = default;
    virtual void notify(std::uint8_t layer, std::uint8_t event) = 0;
    virtual void count(std::uint8_t layer, std::uint8_t counter, std::uint32_t increment) = 0;

    void countOne(std::uint8_t layer, std::uint8_t counter) { count(layer, counter, 1); }
};

} // namespace cvsw::vorlat
