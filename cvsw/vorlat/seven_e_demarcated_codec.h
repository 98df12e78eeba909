/*
 * Declares a codec that finds frames by a start byte and a length instead of escaping, keeping its
 * place in the stream between decode calls. Receiving and sending number their frames separately,
 * so one object can serve both directions of a link.
 */
#pragma once

#include "cvsw/vorlat/codec.h"

#include <cstddef>
#include <cstdint>

namespace cvsw::vorlat {

// Frames opened by 0x7E, without escaping: 7E, sequence number, CRC-8 of the payload, frame type,
// big-endian payload length, payload.
class SevenEDemarcatedCodec final : public Codec {
public:
    static constexpr std::uint8_t START = 0x7E;
    static constexpr std::size_t HEADER_SIZE = 6;
    static constexpr std::size_t MAX_ENCODED_PAYLOAD = 0xFFFF;

    explicit SevenEDemarcatedCodec(std::uint16_t largestPayloadAccepted);

    void decode(Notifier& notifier, Buffer const& input, Buffer& frame, FramePortal& portal) override;
    void encode(Notifier& notifier, std::uint8_t frameType, Buffer const& payload, Buffer& output) override;

private:
    enum class ReceiveState : std::uint32_t {
        HUNTING,
        SEQUENCE,
        CRC,
        FRAME_TYPE,
        LENGTH_HIGH,
        LENGTH_LOW,
        PAYLOAD
    };

    void takeByte(Notifier& notifier, std::uint8_t byte, Buffer& frame, FramePortal& portal);
    std::size_t takePayload(Notifier& notifier, std::uint8_t const* bytes, std::size_t available,
                            Buffer& frame, FramePortal& portal);
    void finishFrame(Notifier& notifier, Buffer const& frame, FramePortal& portal);

    ReceiveState receiveState_ = ReceiveState::HUNTING;
    // Payload bytes the hunt must still pass over before it looks for a start byte; nonzero only
    // after a payload found no room.
    std::uint16_t bytesToSkip_ = 0;
    // Number of the last frame whose length was accepted; 0 also means that there is nothing to
    // compare with.
    std::uint8_t lastAcceptedSequence_ = 0;
    std::uint8_t frameSequence_ = 0;
    std::uint8_t receivedCrc_ = 0;
    std::uint8_t frameType_ = 0;
    std::uint16_t payloadLength_ = 0;
    std::uint8_t nextSendSequence_ = 0;
    std::uint16_t largestPayloadAccepted_;
};

} // namespace cvsw::vorlat
