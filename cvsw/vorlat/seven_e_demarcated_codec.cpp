/*
 * Turns a byte stream into checked frames and payloads into framed bytes. Decoding takes header
 * bytes one at a time through a state machine and payload bytes in runs, then checks the CRC and
 * hands the frame to the portal. The state lives in the members and the partial payload in the
 * caller's frame buffer, so a frame may span many decode calls, provided the same buffer comes
 * back untouched each time. Encoding shares none of that receive state.
 */
#include "cvsw/vorlat/seven_e_demarcated_codec.h"

#include "cvsw/v2/byte_order.h"
#include "cvsw/vorlat/crc.h"

#include <algorithm>
#include <cstring>

namespace cvsw::vorlat {

SevenEDemarcatedCodec::SevenEDemarcatedCodec(std::uint16_t largestPayloadAccepted)
    : largestPayloadAccepted_(largestPayloadAccepted) {}

void SevenEDemarcatedCodec::decode(Notifier& notifier, Buffer const& input, Buffer& frame,
                                   FramePortal& portal) {
    std::uint8_t const* const bytes = input.data();
    std::size_t const size = input.size();
    std::size_t position = 0;
    while (position < size) {
        // In this state the payload still lacks at least one byte, so each pass either takes bytes
        // or leaves the state, and the loop ends.
        if (receiveState_ == ReceiveState::PAYLOAD)
            position += takePayload(notifier, bytes + position, size - position, frame, portal);
        else
            takeByte(notifier, bytes[position++], frame, portal);
    }
}

void SevenEDemarcatedCodec::takeByte(Notifier& notifier, std::uint8_t byte, Buffer& frame,
                                     FramePortal& portal) {
    switch (receiveState_) {
    case ReceiveState::HUNTING:
        // The rest of a payload that found no room is passed over uninspected, so a 0x7E inside it
        // cannot open a false frame.
        if (bytesToSkip_ > 0) {
            --bytesToSkip_;
        } else if (byte == START) {
            // The buffer's size doubles as the count of payload bytes received, so it must start
            // at zero.
            frame.clear();
            notifier.countOne(layer::CODEC, codec_counter::FRAME_STARTED);
            receiveState_ = ReceiveState::SEQUENCE;
        }
        break;
    case ReceiveState::SEQUENCE:
        frameSequence_ = byte;
        // Compared without wrapping: the step from 255 to 0 counts, and a last number of 0 disables it.
        if (lastAcceptedSequence_ != 0 && lastAcceptedSequence_ + 1 != byte)
            notifier.countOne(layer::CODEC, codec_counter::SEQUENCE_ERROR);
        receiveState_ = ReceiveState::CRC;
        break;
    case ReceiveState::CRC:
        receivedCrc_ = byte;
        receiveState_ = ReceiveState::FRAME_TYPE;
        break;
    case ReceiveState::FRAME_TYPE:
        frameType_ = byte;
        receiveState_ = ReceiveState::LENGTH_HIGH;
        break;
    case ReceiveState::LENGTH_HIGH:
        // The high byte comes first: 0x01 gives 256 here, and a low byte of 0x2C then makes it
        // 300.
        payloadLength_ = static_cast<std::uint16_t>(byte << 8);
        receiveState_ = ReceiveState::LENGTH_LOW;
        break;
    case ReceiveState::LENGTH_LOW:
        payloadLength_ = static_cast<std::uint16_t>(payloadLength_ | byte);
        // Nothing is set to be skipped here, so the hunt for a start byte resumes with the very
        // next byte.
        if (payloadLength_ > largestPayloadAccepted_) {
            notifier.countOne(layer::CODEC, codec_counter::FRAME_DROPPED);
            receiveState_ = ReceiveState::HUNTING;
            break;
        }
        // Recorded before the CRC is checked, so a frame with a damaged payload does not also make
        // its successor count as a sequence error.
        lastAcceptedSequence_ = frameSequence_;
        // An empty payload has no byte to wait for, so the frame must finish here.
        if (payloadLength_ == 0)
            finishFrame(notifier, frame, portal);
        else
            receiveState_ = ReceiveState::PAYLOAD;
        break;
    case ReceiveState::PAYLOAD:
        break; // taken in runs by takePayload
    }
}

std::size_t SevenEDemarcatedCodec::takePayload(Notifier& notifier, std::uint8_t const* bytes,
                                               std::size_t available, Buffer& frame, FramePortal& portal) {
    // With a length of 10, 4 bytes held and 20 available, 6 are needed and taken; the other 14 go
    // back to the byte-wise states.
    std::size_t const stillNeeded = payloadLength_ - frame.size();
    std::size_t const run = std::min(stillNeeded, available);
    if (!append_bytes(notifier, frame, bytes, run)) {
        notifier.notify(layer::CODEC, codec_event::NO_ROOM);
        notifier.countOne(layer::CODEC, codec_counter::FRAME_DROPPED);
        // The hunt ignores exactly the rest of this payload, the bytes at hand included.
        bytesToSkip_ = static_cast<std::uint16_t>(stillNeeded);
        receiveState_ = ReceiveState::HUNTING;
        // Reports no byte as taken, since the hunt will count these same bytes off bytesToSkip_.
        return 0;
    }
    if (frame.size() == payloadLength_)
        finishFrame(notifier, frame, portal);
    return run;
}

void SevenEDemarcatedCodec::finishFrame(Notifier& notifier, Buffer const& frame, FramePortal& portal) {
    // Set first, so that both the CRC failure and the delivery leave the decoder ready for the
    // next frame.
    receiveState_ = ReceiveState::HUNTING;
    if (crc8_maxim_dow(frame.data(), frame.size()) != receivedCrc_) {
        notifier.notify(layer::CODEC, codec_event::CRC_MISMATCH);
        notifier.countOne(layer::CODEC, codec_counter::FRAME_DROPPED);
        notifier.countOne(layer::CODEC, codec_counter::CRC_ERROR);
        return;
    }
    notifier.countOne(layer::CODEC, codec_counter::FRAME_DELIVERED);
    // The portal gets a pointer into the frame buffer, whose contents last until the next start
    // byte clears it.
    portal.receiveFrame(notifier, frameType_, frame.data(), frame.size());
}

void SevenEDemarcatedCodec::encode(Notifier& notifier, std::uint8_t frameType, Buffer const& payload,
                                   Buffer& output) {
    std::size_t const length = payload.size();
    // The limit keeps the length within its two header bytes; a longer payload is refused just
    // like a buffer without room, before a sequence number is used up.
    std::uint8_t* out =
        length <= MAX_ENCODED_PAYLOAD ? output.prepare(notifier, length + HEADER_SIZE) : nullptr;
    if (out == nullptr) {
        notifier.notify(layer::CODEC, codec_event::NO_ROOM);
        notifier.countOne(layer::CODEC, codec_counter::ENCODE_REFUSED);
        return;
    }
    out[0] = START;
    // Starts at 0 and wraps from 255 back to 0.
    out[1] = nextSendSequence_++;
    out[2] = crc8_maxim_dow(payload.data(), length);
    out[3] = frameType;
    v2::store_big_endian(out + 4, static_cast<std::uint16_t>(length));
    if (length > 0)
        std::memcpy(out + HEADER_SIZE, payload.data(), length);
    output.commit(notifier, length + HEADER_SIZE);
}

} // namespace cvsw::vorlat
