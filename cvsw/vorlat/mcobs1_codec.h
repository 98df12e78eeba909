#pragma once

#include "cvsw/vorlat/codec.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace cvsw::vorlat {

// COBS-encoded frames ended by 0x00. The raw frame is a compact length (one byte below 128, else two
// bytes 0x80|n>>7, n&0x7F), the frame type, the payload and a CRC-16 over all of them.
class Mcobs1Codec final : public Codec {
public:
    static constexpr std::uint8_t DELIMITER = 0x00;
    static constexpr std::uint8_t FULL_BLOCK_CODE = 0xFF;
    static constexpr std::size_t FULL_BLOCK_DATA = 254;
    static constexpr std::size_t MAX_ENCODED_PAYLOAD = 16383;

    void decode(Notifier& notifier, Buffer const& input, Buffer& frame, FramePortal& portal) override;
    void encode(Notifier& notifier, std::uint8_t frameType, Buffer const& payload, Buffer& output) override;

private:
    // IDLE and DISCARDING sit outside a frame; the others are the steps of the raw frame.
    enum class ReceiveState : std::uint8_t {
        IDLE,
        DISCARDING,
        LENGTH_FIRST,
        LENGTH_SECOND,
        FRAME_TYPE,
        PAYLOAD,
        CRC_HIGH,
        CRC_LOW,
        COMPLETE,
    };

    // One byte as it came over the wire: a code byte, a block's data byte or a delimiter.
    void takeWireByte(Notifier& notifier, std::uint8_t byte, Buffer& frame, FramePortal& portal);
    // Payload bytes decoded straight into the frame, blocks and implied zeros alike, as far as no framing
    // decision is due; the wire bytes taken, none when the frame buffer lacks room for the rest of the
    // payload.
    std::size_t takePayload(Notifier& notifier, std::uint8_t const* bytes, std::size_t available,
                            Buffer& frame);
    void takeCodeByte(Notifier& notifier, std::uint8_t code, Buffer& frame);
    void closeBlock(Notifier& notifier, Buffer& frame);
    void takeFrameByte(Notifier& notifier, std::uint8_t byte, Buffer& frame);
    void endFrame(Notifier& notifier, Buffer const& frame, FramePortal& portal);
    void dropFrame(Notifier& notifier, ReceiveState next);
    bool twoByteLength() const { return (lengthBytes_[0] & 0x80) != 0; }

    ReceiveState receiveState_ = ReceiveState::IDLE;
    std::uint16_t receivedCrc_ = 0;
    std::uint8_t frameType_ = 0;
    std::uint16_t payloadLength_ = 0;
    std::array<std::uint8_t, 2> lengthBytes_{};
    std::uint16_t blockBytesLeft_ = 0;
    bool blockHasNoImpliedZero_ = false;
};

} // namespace cvsw::vorlat
