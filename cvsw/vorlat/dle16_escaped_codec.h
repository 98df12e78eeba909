#pragma once

#include "cvsw/vorlat/codec.h"

#include <cstddef>
#include <cstdint>

namespace cvsw::vorlat {

// DLE STX, sequence number, frame type, big-endian payload length, payload, CRC-16 of type, length and
// payload, DLE ETX; every DLE between the opening and the closing pair is sent twice.
class Dle16EscapedCodec final : public Codec {
public:
    static constexpr std::uint8_t DLE = 0x10;
    static constexpr std::uint8_t STX = 0x02;
    static constexpr std::uint8_t ETX = 0x03;
    static constexpr std::size_t MAX_ENCODED_PAYLOAD = 0xFFFF;

    void decode(Notifier& notifier, Buffer const& input, Buffer& frame, FramePortal& portal) override;
    void encode(Notifier& notifier, std::uint8_t frameType, Buffer const& payload, Buffer& output) override;

private:
    enum class ReceiveState : std::uint32_t {
        HUNTING,
        SEQUENCE,
        FRAME_TYPE,
        LENGTH_HIGH,
        LENGTH_LOW,
        PAYLOAD,
        CRC_HIGH,
        CRC_LOW,
        END,
    };

    // Payload bytes unescaped straight into the frame, as far as no framing decision is due; the wire
    // bytes taken, none when the frame buffer lacks room for the rest of the payload. A last wire byte,
    // which may be a DLE whose partner is still to come, is left to the byte path.
    std::size_t takePayload(Notifier& notifier, std::uint8_t const* bytes, std::size_t available,
                            Buffer& frame);
    // One byte as it came over the wire, a DLE perhaps escaping the next.
    void takeWireByte(Notifier& notifier, std::uint8_t byte, Buffer& frame, FramePortal& portal);
    void takeByte(Notifier& notifier, std::uint8_t byte, bool escaped, Buffer& frame, FramePortal& portal);
    void takeFrameByte(Notifier& notifier, std::uint8_t byte, Buffer& frame);
    void finishFrame(Notifier& notifier, Buffer const& frame, FramePortal& portal);
    void dropFrame(Notifier& notifier);

    ReceiveState receiveState_ = ReceiveState::HUNTING;
    std::uint8_t lastSequence_ = 255;
    std::uint16_t receivedCrc_ = 0;
    std::uint8_t frameType_ = 0;
    std::uint16_t payloadLength_ = 0;
    bool escapePending_ = false;
    std::uint8_t nextSendSequence_ = 0;
};

} // namespace cvsw::vorlat
