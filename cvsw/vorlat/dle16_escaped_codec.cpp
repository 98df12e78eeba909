#include "cvsw/vorlat/dle16_escaped_codec.h"

#include "cvsw/vorlat/crc.h"
#include "cvsw/vorlat/payload_runs.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <type_traits>

namespace cvsw::vorlat {
namespace {

std::uint16_t frame_crc(std::uint8_t frameType, std::uint16_t length, std::uint8_t const* payload)
{
    std::array<std::uint8_t, 3> const head{frameType, static_cast<std::uint8_t>(length >> 8),
                                           static_cast<std::uint8_t>(length)};
    return crc16_spi_fujitsu(payload, length, crc16_spi_fujitsu(head.data(), head.size()));
}

constexpr std::uint64_t DLE_WORD = broadcast(Dle16EscapedCodec::DLE);

// Where the bytes of a word go once its DLEs are doubled, by which of its bytes are DLEs.
struct DleSpread {
    std::array<std::uint8_t, WORD> offsets;
    std::uint8_t size;
};

constexpr auto DLE_SPREAD = [] {
    std::array<DleSpread, 256> table{};
    for (unsigned dles = 0; dles < table.size(); ++dles) {
        std::uint8_t offset = 0;
        for (std::size_t lane = 0; lane < WORD; ++lane) {
            table[dles].offsets[lane] = offset;
            offset = static_cast<std::uint8_t>(offset + 1 + (dles >> lane & 1));
        }
        table[dles].size = offset;
    }
    return table;
}();

struct Unescaped {
    std::size_t taken;
    std::size_t produced;
};

// Payload bytes unescaped from the wire until `needed` are out, the wire is short of a byte and the DLE
// that may follow it, or a DLE escapes anything but a DLE: that DLE and what follows are the byte path's.
Unescaped unescape_payload(std::uint8_t const* wire, std::size_t available, std::uint8_t* out,
                           std::size_t needed)
{
    // In locals, which the writes through `out` cannot alias.
    std::size_t taken = 0;
    std::size_t produced = 0;
    // `count` payload bytes one at a time, written at fixed places; false where a DLE escapes anything else.
    // A branch, not arithmetic, decides how far the wire moves on: where DLEs come in a pattern, as in
    // firmware, the branch is foreseen and the next byte is read without waiting for this one. A count
    // known at compile time, a word, lets the loop be unrolled.
    auto const bytewise = [&](auto count) {
        std::uint8_t const* from = wire + taken;
        std::uint8_t* const to = out + produced;
        std::size_t i = 0;
        for (; i < count; ++i) {
            std::uint8_t const byte = *from;
            if (byte == Dle16EscapedCodec::DLE) {
                if (from[1] != Dle16EscapedCodec::DLE)
                    break;
                ++from;
            }
            ++from;
            to[i] = byte;
        }
        taken = static_cast<std::size_t>(from - wire);
        produced += i;
        return i == count;
    };
    for (;;) {
        // Payload bytes that the wire at hand surely holds, each with the byte after it.
        std::size_t left = std::min(needed - produced, (available - taken) / 2);
        if (left == 0)
            return {taken, produced};
        while (left >= WORD) {
            auto const word = load_word(wire + taken);
            if (!holds_byte(word, Dle16EscapedCodec::DLE)) {
                store_word(out + produced, word);
                taken += WORD;
                produced += WORD;
                left -= WORD;
                continue;
            }
            // A run of doubled DLEs, taken as long as it lasts.
            if (word == DLE_WORD) {
                auto const pairs = run_of(wire + taken, 2 * left, Dle16EscapedCodec::DLE) / 2;
                std::memset(out + produced, Dle16EscapedCodec::DLE, pairs);
                taken += 2 * pairs;
                produced += pairs;
                left -= pairs;
                continue;
            }
            if (!bytewise(std::integral_constant<std::size_t, WORD>{}))
                return {taken, produced};
            left -= WORD;
        }
        if (!bytewise(left))
            return {taken, produced};
    }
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
    auto const [taken, produced] = unescape_payload(bytes, available, out, stillNeeded);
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
    std::size_t const encodedSize = 10 + length + count_byte(head.data(), head.size(), DLE) +
                                    count_byte(body, length, DLE) + count_byte(tail.data(), tail.size(), DLE);

    std::uint8_t* out = output.prepare(notifier, encodedSize);
    if (out == nullptr) {
        notifier.countOne(layer::CODEC, codec_counter::ENCODE_REFUSED);
        return;
    }
    // A byte is written twice and kept once, or twice where it is a DLE. The second write may land behind
    // the field, on what the next field or the closing DLE ETX writes again.
    auto const putByte = [&out](std::uint8_t byte) {
        out[0] = byte;
        out[1] = byte;
        out += byte == DLE ? 2 : 1;
    };
    auto const putEscaped = [&](std::uint8_t const* bytes, std::size_t count) {
        std::size_t i = 0;
        for (; i + WORD <= count; i += WORD) {
            auto const word = load_word(bytes + i);
            if (!holds_byte(word, DLE)) {
                store_word(out, word);
                out += WORD;
            } else if (word == DLE_WORD) {
                store_word(out, word);
                store_word(out + WORD, word);
                out += 2 * WORD;
            } else {
                // Each byte where the DLEs before it in the word put it, written twice as by putByte.
                auto const& spread = DLE_SPREAD[lane_bits(lanes_of(word, DLE))];
                for (std::size_t k = 0; k < WORD; ++k) {
                    out[spread.offsets[k]] = bytes[i + k];
                    out[spread.offsets[k] + 1] = bytes[i + k];
                }
                out += spread.size;
            }
        }
        for (; i < count; ++i)
            putByte(bytes[i]);
    };
    *out++ = DLE;
    *out++ = STX;
    for (auto const byte : head)
        putByte(byte);
    putEscaped(body, length);
    for (auto const byte : tail)
        putByte(byte);
    *out++ = DLE;
    *out++ = ETX;
    ++nextSendSequence_;
    output.commit(notifier, encodedSize);
}

} // namespace cvsw::vorlat
