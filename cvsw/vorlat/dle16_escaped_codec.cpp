#include "cvsw/vorlat/dle16_escaped_codec.h"

#include "cvsw/vorlat/crc.h"
#include "cvsw/vorlat/payload_runs.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace cvsw::vorlat {
namespace {

std::uint16_t frame_crc(std::uint8_t frameType, std::uint16_t length, std::uint8_t const* payload)
{
    std::array<std::uint8_t, 3> const head{frameType, static_cast<std::uint8_t>(length >> 8),
                                           static_cast<std::uint8_t>(length)};
    return crc16_spi_fujitsu(payload, length, crc16_spi_fujitsu(head.data(), head.size()));
}

} // namespace

void Dle16EscapedCodec::decode(Notifier& notifier, Buffer const& input, Buffer& frame, FramePortal& portal)
{
    std::uint8_t const* const bytes = input.data();
    std::size_t const size = input.size();
    std::size_t position = 0;
    while (position < size) {
        // Payload in runs from two bytes at hand on; a lone byte takes the byte path, as quick for one, so
        // that decoding one byte per call is the plain state machine that the runs must agree with.
        if (receiveState_ == ReceiveState::PAYLOAD && !escapePending_ && size - position > 1) {
            if (auto const taken = takePayload(notifier, bytes + position, size - position, frame)) {
                position += taken;
                continue;
            }
        }
        takeWireByte(notifier, bytes[position++], frame, portal);
    }
}

std::size_t Dle16EscapedCodec::takePayload(Notifier& notifier, std::uint8_t const* bytes,
                                           std::size_t available, Buffer& frame)
{
    // Room for the whole rest at once; a buffer that has less is met byte by byte, where it runs out.
    std::size_t const stillNeeded = static_cast<std::size_t>(payloadLength_) - frame.size();
    std::uint8_t* const out = frame.prepare(notifier, stillNeeded);
    if (out == nullptr)
        return 0;
    std::size_t taken = 0;
    std::size_t produced = 0;
    while (produced < stillNeeded && taken < available) {
        if (bytes[taken] == DLE) {
            // Doubled DLEs; a DLE escaping anything else, or one whose partner is still to come, is the
            // byte path's to judge.
            auto const pairs =
                run_of(bytes + taken, std::min(available - taken, 2 * (stillNeeded - produced)), DLE) / 2;
            if (pairs == 0)
                break;
            std::memset(out + produced, DLE, pairs);
            produced += pairs;
            taken += 2 * pairs;
            continue;
        }
        auto const run = run_before(bytes + taken, std::min(stillNeeded - produced, available - taken), DLE);
        std::memcpy(out + produced, bytes + taken, run);
        produced += run;
        taken += run;
    }
    frame.commit(notifier, produced);
    if (frame.size() == payloadLength_)
        receiveState_ = ReceiveState::CRC_HIGH;
    return taken;
}

void Dle16EscapedCodec::takeWireByte(Notifier& notifier, std::uint8_t byte, Buffer& frame,
                                     FramePortal& portal)
{
    if (!escapePending_ && byte == DLE) {
        escapePending_ = true;
        return;
    }
    bool const escaped = escapePending_;
    escapePending_ = false;
    takeByte(notifier, byte, escaped, frame, portal);
}

void Dle16EscapedCodec::takeByte(Notifier& notifier, std::uint8_t byte, bool escaped, Buffer& frame,
                                 FramePortal& portal)
{
    switch (receiveState_) {
    case ReceiveState::HUNTING:
        if (escaped && byte == STX) {
            frame.clear();
            notifier.countOne(layer::CODEC, codec_counter::FRAME_STARTED);
            receiveState_ = ReceiveState::SEQUENCE;
        }
        return;
    case ReceiveState::END:
        if (escaped && byte == ETX)
            finishFrame(notifier, frame, portal);
        else
            dropFrame(notifier);
        return;
    default:
        // Inside a frame only a doubled DLE may be escaped; anything else, a DLE STX too, breaks it.
        if (escaped && byte != DLE)
            dropFrame(notifier);
        else
            takeFrameByte(notifier, byte, frame);
        return;
    }
}

void Dle16EscapedCodec::takeFrameByte(Notifier& notifier, std::uint8_t byte, Buffer& frame)
{
    switch (receiveState_) {
    case ReceiveState::SEQUENCE:
        if (byte != static_cast<std::uint8_t>(lastSequence_ + 1))
            notifier.countOne(layer::CODEC, codec_counter::SEQUENCE_ERROR);
        lastSequence_ = byte;
        receiveState_ = ReceiveState::FRAME_TYPE;
        break;
    case ReceiveState::FRAME_TYPE:
        frameType_ = byte;
        receiveState_ = ReceiveState::LENGTH_HIGH;
        break;
    case ReceiveState::LENGTH_HIGH:
        payloadLength_ = static_cast<std::uint16_t>(byte << 8);
        receiveState_ = ReceiveState::LENGTH_LOW;
        break;
    case ReceiveState::LENGTH_LOW:
        payloadLength_ = static_cast<std::uint16_t>(payloadLength_ | byte);
        receiveState_ = payloadLength_ == 0 ? ReceiveState::CRC_HIGH : ReceiveState::PAYLOAD;
        break;
    case ReceiveState::PAYLOAD:
        if (!append_byte(notifier, frame, byte))
            dropFrame(notifier);
        else if (frame.size() == payloadLength_)
            receiveState_ = ReceiveState::CRC_HIGH;
        break;
    case ReceiveState::CRC_HIGH:
        receivedCrc_ = static_cast<std::uint16_t>(byte << 8);
        receiveState_ = ReceiveState::CRC_LOW;
        break;
    case ReceiveState::CRC_LOW:
        receivedCrc_ = static_cast<std::uint16_t>(receivedCrc_ | byte);
        receiveState_ = ReceiveState::END;
        break;
    case ReceiveState::HUNTING:
    case ReceiveState::END:
        break; // handled by takeByte
    }
}

void Dle16EscapedCodec::finishFrame(Notifier& notifier, Buffer const& frame, FramePortal& portal)
{
    receiveState_ = ReceiveState::HUNTING;
    if (frame_crc(frameType_, payloadLength_, frame.data()) != receivedCrc_) {
        notifier.countOne(layer::CODEC, codec_counter::CRC_ERROR);
        return;
    }
    portal.receiveFrame(notifier, frameType_, frame.data(), frame.size());
}

void Dle16EscapedCodec::dropFrame(Notifier& notifier)
{
    notifier.countOne(layer::CODEC, codec_counter::FRAME_DROPPED);
    receiveState_ = ReceiveState::HUNTING;
}

void Dle16EscapedCodec::encode(Notifier& notifier, std::uint8_t frameType, Buffer const& payload,
                               Buffer& output)
{
    std::size_t const length = payload.size();
    if (length > MAX_ENCODED_PAYLOAD) {
        notifier.countOne(layer::CODEC, codec_counter::ENCODE_REFUSED);
        return;
    }
    auto const length16 = static_cast<std::uint16_t>(length);
    std::uint16_t const crc = frame_crc(frameType, length16, payload.data());
    std::array<std::uint8_t, 4> const head{nextSendSequence_, frameType,
                                           static_cast<std::uint8_t>(length16 >> 8),
                                           static_cast<std::uint8_t>(length16)};
    std::array<std::uint8_t, 2> const tail{static_cast<std::uint8_t>(crc >> 8),
                                           static_cast<std::uint8_t>(crc)};
    std::uint8_t const* const body = payload.data();
    auto const dles = [](std::uint8_t const* bytes, std::size_t count) {
        return static_cast<std::size_t>(std::count(bytes, bytes + count, DLE));
    };
    std::size_t const encodedSize =
        10 + length + dles(head.data(), head.size()) + dles(body, length) + dles(tail.data(), tail.size());

    std::uint8_t* out = output.prepare(notifier, encodedSize);
    if (out == nullptr) {
        notifier.countOne(layer::CODEC, codec_counter::ENCODE_REFUSED);
        return;
    }
    auto const putEscaped = [&out](std::uint8_t const* bytes, std::size_t count) {
        for (std::size_t i = 0; i < count;) {
            auto const dles = run_of(bytes + i, count - i, DLE);
            std::memset(out, DLE, 2 * dles);
            out += 2 * dles;
            i += dles;
            auto const run = run_before(bytes + i, count - i, DLE);
            std::memcpy(out, bytes + i, run);
            out += run;
            i += run;
        }
    };
    *out++ = DLE;
    *out++ = STX;
    putEscaped(head.data(), head.size());
    putEscaped(body, length);
    putEscaped(tail.data(), tail.size());
    *out++ = DLE;
    *out++ = ETX;
    ++nextSendSequence_;
    output.commit(notifier, encodedSize);
}

} // namespace cvsw::vorlat
