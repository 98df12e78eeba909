#include "cvsw/vorlat/mcobs1_codec.h"

#include "cvsw/vorlat/crc.h"
#include "cvsw/vorlat/payload_runs.h"

#include <algorithm>
#include <cstring>

namespace cvsw::vorlat {

void Mcobs1Codec::decode(Notifier& notifier, Buffer const& input, Buffer& frame, FramePortal& portal)
{
    std::uint8_t const* const bytes = input.data();
    std::size_t const size = input.size();
    std::size_t position = 0;
    while (position < size) {
        // As in the DLE decoder, runs only from two bytes at hand on: fed one byte per call, the decoder is
        // its plain byte-by-byte state machine.
        if (receiveState_ == ReceiveState::PAYLOAD && size - position > 1) {
            if (auto const taken = takePayload(notifier, bytes + position, size - position, frame)) {
                position += taken;
                continue;
            }
        }
        takeWireByte(notifier, bytes[position++], frame, portal);
    }
}

std::size_t Mcobs1Codec::takePayload(Notifier& notifier, std::uint8_t const* bytes, std::size_t available,
                                     Buffer& frame)
{
    // Room for the whole rest at once; a buffer that has less is met byte by byte, where it runs out.
    std::size_t const stillNeeded = static_cast<std::size_t>(payloadLength_) - frame.size();
    std::uint8_t* const out = frame.prepare(notifier, stillNeeded);
    if (out == nullptr)
        return 0;
    // Kept in locals: the writes through `out` could otherwise alias them.
    std::size_t blockLeft = blockBytesLeft_;
    bool noImpliedZero = blockHasNoImpliedZero_;
    std::size_t taken = 0;
    std::size_t produced = 0;
    // A block that ends with the payload leaves its implied zero to the CRC.
    bool blockEndsWithPayload = false;
    while (produced < stillNeeded) {
        if (blockLeft == 0) {
            // A delimiter here ends the frame early: the byte path's to judge.
            if (taken == available || bytes[taken] == DELIMITER)
                break;
            // Code bytes of 1: blocks of nothing but their implied zero, as zero padding makes them.
            if (auto const zeros =
                    run_of(bytes + taken, std::min(stillNeeded - produced, available - taken), 0x01)) {
                std::memset(out + produced, 0x00, zeros);
                produced += zeros;
                taken += zeros;
                noImpliedZero = false;
                continue;
            }
            std::uint8_t const code = bytes[taken++];
            blockLeft = code - 1u;
            noImpliedZero = code == FULL_BLOCK_CODE;
            continue;
        }
        std::size_t const limit = std::min({blockLeft, stillNeeded - produced, available - taken});
        std::size_t const run = run_before(bytes + taken, limit, DELIMITER);
        std::memcpy(out + produced, bytes + taken, run);
        produced += run;
        taken += run;
        blockLeft -= run;
        // Out of input, or a zero inside the block, which breaks the frame.
        if (limit == 0 || run < limit)
            break;
        if (blockLeft == 0 && !noImpliedZero) {
            if (produced == stillNeeded) {
                blockEndsWithPayload = true;
                break;
            }
            out[produced++] = 0x00;
        }
    }
    blockBytesLeft_ = static_cast<std::uint16_t>(blockLeft);
    blockHasNoImpliedZero_ = noImpliedZero;
    frame.commit(notifier, produced);
    if (frame.size() == payloadLength_)
        receiveState_ = ReceiveState::CRC_HIGH;
    if (blockEndsWithPayload)
        closeBlock(notifier, frame);
    return taken;
}

void Mcobs1Codec::takeWireByte(Notifier& notifier, std::uint8_t byte, Buffer& frame, FramePortal& portal)
{
    if (receiveState_ == ReceiveState::DISCARDING) {
        if (byte == DELIMITER)
            receiveState_ = ReceiveState::IDLE;
    } else if (blockBytesLeft_ == 0) {
        if (byte != DELIMITER)
            takeCodeByte(notifier, byte, frame);
        else if (receiveState_ != ReceiveState::IDLE)
            endFrame(notifier, frame, portal);
    } else if (byte == DELIMITER) {
        // The zero inside the block also ends the broken frame: the next byte is a code byte.
        blockBytesLeft_ = 0;
        dropFrame(notifier, ReceiveState::IDLE);
    } else {
        --blockBytesLeft_;
        takeFrameByte(notifier, byte, frame);
        if (blockBytesLeft_ == 0)
            closeBlock(notifier, frame);
    }
}

void Mcobs1Codec::takeCodeByte(Notifier& notifier, std::uint8_t code, Buffer& frame)
{
    blockBytesLeft_ = static_cast<std::uint16_t>(code - 1);
    blockHasNoImpliedZero_ = code == FULL_BLOCK_CODE;
    if (receiveState_ == ReceiveState::IDLE) {
        frame.clear();
        notifier.countOne(layer::CODEC, codec_counter::FRAME_STARTED);
        receiveState_ = ReceiveState::LENGTH_FIRST;
    }
    if (blockBytesLeft_ == 0)
        closeBlock(notifier, frame);
}

void Mcobs1Codec::closeBlock(Notifier& notifier, Buffer& frame)
{
    // A complete frame drops the implied zero of its last block.
    if (!blockHasNoImpliedZero_ && receiveState_ != ReceiveState::COMPLETE &&
        receiveState_ != ReceiveState::DISCARDING)
        takeFrameByte(notifier, 0x00, frame);
}

void Mcobs1Codec::takeFrameByte(Notifier& notifier, std::uint8_t byte, Buffer& frame)
{
    switch (receiveState_) {
    case ReceiveState::LENGTH_FIRST:
        lengthBytes_[0] = byte;
        payloadLength_ = byte;
        receiveState_ = twoByteLength() ? ReceiveState::LENGTH_SECOND : ReceiveState::FRAME_TYPE;
        break;
    case ReceiveState::LENGTH_SECOND:
        lengthBytes_[1] = byte;
        if ((byte & 0x80) != 0) {
            dropFrame(notifier, ReceiveState::DISCARDING);
            break;
        }
        payloadLength_ = static_cast<std::uint16_t>(((lengthBytes_[0] & 0x7F) << 7) | byte);
        receiveState_ = ReceiveState::FRAME_TYPE;
        break;
    case ReceiveState::FRAME_TYPE:
        frameType_ = byte;
        receiveState_ = payloadLength_ == 0 ? ReceiveState::CRC_HIGH : ReceiveState::PAYLOAD;
        break;
    case ReceiveState::PAYLOAD:
        if (!append_byte(notifier, frame, byte))
            dropFrame(notifier, ReceiveState::DISCARDING);
        else if (frame.size() == payloadLength_)
            receiveState_ = ReceiveState::CRC_HIGH;
        break;
    case ReceiveState::CRC_HIGH:
        receivedCrc_ = static_cast<std::uint16_t>(byte << 8);
        receiveState_ = ReceiveState::CRC_LOW;
        break;
    case ReceiveState::CRC_LOW:
        receivedCrc_ = static_cast<std::uint16_t>(receivedCrc_ | byte);
        receiveState_ = ReceiveState::COMPLETE;
        break;
    case ReceiveState::COMPLETE:
        dropFrame(notifier, ReceiveState::DISCARDING);
        break;
    case ReceiveState::IDLE:
    case ReceiveState::DISCARDING:
        break; // outside a frame nothing is fed here
    }
}

void Mcobs1Codec::endFrame(Notifier& notifier, Buffer const& frame, FramePortal& portal)
{
    if (receiveState_ != ReceiveState::COMPLETE) {
        dropFrame(notifier, ReceiveState::IDLE);
        return;
    }
    receiveState_ = ReceiveState::IDLE;
    std::uint16_t crc = crc16_spi_fujitsu(lengthBytes_.data(), payloadLength_ >= 128 ? 2 : 1);
    crc = crc16_spi_fujitsu(&frameType_, 1, crc);
    crc = crc16_spi_fujitsu(frame.data(), frame.size(), crc);
    if (crc != receivedCrc_) {
        notifier.countOne(layer::CODEC, codec_counter::CRC_ERROR);
        return;
    }
    portal.receiveFrame(notifier, frameType_, frame.data(), frame.size());
}

void Mcobs1Codec::dropFrame(Notifier& notifier, ReceiveState next)
{
    notifier.countOne(layer::CODEC, codec_counter::FRAME_DROPPED);
    receiveState_ = next;
    if (next == ReceiveState::DISCARDING)
        blockBytesLeft_ = 0;
}

void Mcobs1Codec::encode(Notifier& notifier, std::uint8_t frameType, Buffer const& payload, Buffer& output)
{
    std::size_t const length = payload.size();
    std::size_t const worstCase = length + 7 + (length + 7) / FULL_BLOCK_DATA;
    std::uint8_t* out = length <= MAX_ENCODED_PAYLOAD ? output.prepare(notifier, worstCase) : nullptr;
    if (out == nullptr) {
        notifier.countOne(layer::CODEC, codec_counter::ENCODE_REFUSED);
        return;
    }

    std::size_t codePosition = 0;
    std::size_t written = 1;
    std::size_t blockData = 0;
    auto const closeBlock = [&](std::uint8_t code) {
        out[codePosition] = code;
        codePosition = written++;
        blockData = 0;
    };
    auto const putRaw = [&](std::uint8_t const* bytes, std::size_t count) {
        for (std::size_t i = 0; i < count;) {
            if (bytes[i] == 0x00) {
                // Every zero after the first of a run closes an empty block: its code is 1.
                auto const zeros = run_of(bytes + i, count - i, 0x00);
                closeBlock(static_cast<std::uint8_t>(blockData + 1));
                std::memset(out + codePosition, 0x01, zeros - 1);
                codePosition += zeros - 1;
                written += zeros - 1;
                i += zeros;
                continue;
            }
            auto const run = run_before(bytes + i, std::min(FULL_BLOCK_DATA - blockData, count - i), 0x00);
            std::memcpy(out + written, bytes + i, run);
            written += run;
            blockData += run;
            i += run;
            if (blockData == FULL_BLOCK_DATA)
                closeBlock(FULL_BLOCK_CODE);
        }
    };

    std::array<std::uint8_t, 3> head{};
    std::size_t headSize = 0;
    if (length < 128) {
        head[headSize++] = static_cast<std::uint8_t>(length);
    } else {
        head[headSize++] = static_cast<std::uint8_t>(0x80 | (length >> 7));
        head[headSize++] = static_cast<std::uint8_t>(length & 0x7F);
    }
    head[headSize++] = frameType;
    std::uint16_t const crc =
        crc16_spi_fujitsu(payload.data(), length, crc16_spi_fujitsu(head.data(), headSize));
    std::array<std::uint8_t, 2> const tail{static_cast<std::uint8_t>(crc >> 8),
                                           static_cast<std::uint8_t>(crc)};

    // The head byte by byte: scanned as a run, its few bytes would be read eight at a time on a path that
    // is never taken but that the compiler warns about.
    for (std::size_t i = 0; i < headSize; ++i)
        putRaw(&head[i], 1);
    putRaw(payload.data(), length);
    putRaw(tail.data(), tail.size());
    out[codePosition] = static_cast<std::uint8_t>(blockData + 1);
    out[written++] = DELIMITER;
    output.commit(notifier, written);
}

} // namespace cvsw::vorlat
