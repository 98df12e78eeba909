#include "cvsw/vorlat/mcobs1_codec.h"

#include "cvsw/vorlat/crc.h"
#include "cvsw/vorlat/payload_runs.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace cvsw::vorlat {

namespace {

struct Decoded {
    std::size_t taken;
    std::size_t produced;
};

// Eight payload bytes made of blocks that all have the same code of 1, 2, 4 or 8, as zeros at a fixed
// spacing make them (zero padding, 16- and 32-bit words with a zero byte): the code bytes sit where
// `codes` keeps the wire word and equal `pattern`, and the payload is the wire word one byte on, with
// the code bytes that follow each block zeroed as `data` does.
struct BlockShape {
    std::uint64_t codes;
    std::uint64_t pattern;
    std::uint64_t data;
};

// No word of blocks has this shape: no wire word kept as `codes` says is `pattern`.
constexpr BlockShape NO_SHAPE{0, 1, 0};

constexpr BlockShape block_shape(std::size_t code)
{
    if (code == 0 || WORD % code != 0)
        return NO_SHAPE;
    std::array<std::uint8_t, WORD> codes{};
    std::array<std::uint8_t, WORD> pattern{};
    std::array<std::uint8_t, WORD> data{};
    for (std::size_t i = 0; i < WORD; ++i) {
        bool const startsBlock = i % code == 0;
        codes[i] = startsBlock ? 0xFF : 0x00;
        pattern[i] = startsBlock ? static_cast<std::uint8_t>(code) : 0x00;
        data[i] = (i + 1) % code == 0 ? 0x00 : 0xFF;
    }
    return {std::bit_cast<std::uint64_t>(codes), std::bit_cast<std::uint64_t>(pattern),
            std::bit_cast<std::uint64_t>(data)};
}

// By code byte, from 0 to a word.
constexpr auto BLOCK_SHAPES = [] {
    std::array<BlockShape, WORD + 1> shapes{};
    for (std::size_t code = 0; code <= WORD; ++code)
        shapes[code] = block_shape(code);
    return shapes;
}();

// Whole blocks from a block's start, while the wire at hand holds no zero and both sides have a word to
// spare beyond the block: their data bytes then need no test of their own and are copied a word at a
// time. The blocks of the last few payload bytes, where a block's implied zero may be the CRC's, are left
// to the careful path.
Decoded take_whole_blocks(std::uint8_t const* wire, std::size_t available, std::uint8_t* out,
                          std::size_t needed)
{
    // The payload's wire bytes reach no further: one code byte to a block, and every block but the last
    // gives a zero or holds 254 bytes.
    std::size_t const reach = std::min(available, needed + needed / Mcobs1Codec::FULL_BLOCK_DATA + 1);
    auto const* const zero =
        static_cast<std::uint8_t const*>(std::memchr(wire, Mcobs1Codec::DELIMITER, reach));
    std::size_t const clean = zero ? static_cast<std::size_t>(zero - wire) : reach;
    std::size_t taken = 0;
    std::size_t produced = 0;
    while (taken < clean && produced < needed) {
        std::size_t const code = wire[taken];
        // Code bytes of 1, blocks of nothing but their implied zero, as zero padding makes them.
        if (code == 1) {
            auto const zeros = run_of(wire + taken, std::min(clean - taken, needed - produced), 0x01);
            std::memset(out + produced, 0x00, zeros);
            taken += zeros;
            produced += zeros;
            continue;
        }
        // Short blocks of one shape a word at a time: the wire moves on by a word whatever their code, so
        // the next word need not wait for this one's code byte to be read.
        if (code <= WORD && taken + WORD < clean && taken + WORD < available && produced + WORD <= needed) {
            auto const& shape = BLOCK_SHAPES[code];
            if ((load_word(wire + taken) & shape.codes) == shape.pattern) {
                store_word(out + produced, load_word(wire + taken + 1) & shape.data);
                taken += WORD;
                produced += WORD;
                continue;
            }
        }
        if (taken + code > clean || taken + code + WORD > available || produced + code + WORD > needed)
            break;
        store_word(out + produced, load_word(wire + taken + 1));
        for (std::size_t i = WORD; i + 1 < code; i += WORD)
            store_word(out + produced + i, load_word(wire + taken + 1 + i));
        // Written for a full block too, whose next block writes over it.
        out[produced + code - 1] = 0x00;
        taken += code;
        produced += code == Mcobs1Codec::FULL_BLOCK_CODE ? Mcobs1Codec::FULL_BLOCK_DATA : code;
    }
    return {taken, produced};
}

// What a word of payload with zeros in it becomes, by which of its bytes are zeros: each zero but the
// last becomes the code of the block that it begins, the distance to the next zero; the first zero closes
// the block open before the word, the last begins the block left open after it.
struct ZeroBlocks {
    std::uint64_t codes;
    std::uint8_t first;
    std::uint8_t last;
};

constexpr auto ZERO_BLOCKS = [] {
    std::array<ZeroBlocks, 256> table{};
    for (unsigned zeros = 1; zeros < table.size(); ++zeros) {
        std::array<std::uint8_t, WORD> codes{};
        std::size_t last = WORD;
        for (std::size_t lane = WORD; lane-- > 0;) {
            if ((zeros >> lane & 1) == 0)
                continue;
            if (last < WORD)
                codes[lane] = static_cast<std::uint8_t>(last - lane);
            else
                table[zeros].last = static_cast<std::uint8_t>(lane);
            last = lane;
        }
        table[zeros].first = static_cast<std::uint8_t>(last);
        table[zeros].codes = std::bit_cast<std::uint64_t>(codes);
    }
    return table;
}();

} // namespace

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
    bool wholeBlocksTaken = false;
    // A block that ends with the payload leaves its implied zero to the CRC.
    bool blockEndsWithPayload = false;
    while (produced < stillNeeded) {
        if (blockLeft == 0) {
            if (!wholeBlocksTaken) {
                wholeBlocksTaken = true;
                auto const whole = take_whole_blocks(bytes + taken, available - taken, out + produced,
                                                     stillNeeded - produced);
                taken += whole.taken;
                produced += whole.produced;
                continue;
            }
            // A delimiter here ends the frame early: the byte path's to judge.
            if (taken == available || bytes[taken] == DELIMITER)
                break;
            std::uint8_t const code = bytes[taken++];
            blockLeft = code - 1u;
            noImpliedZero = code == FULL_BLOCK_CODE;
            // A code of 1 is a block of nothing but its implied zero, as zero padding makes them.
            if (blockLeft == 0)
                out[produced++] = 0x00;
            continue;
        }
        std::size_t const limit = std::min({blockLeft, stillNeeded - produced, available - taken});
        std::size_t const run = copy_before(bytes + taken, out + produced, limit, DELIMITER);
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
    auto const putByte = [&](std::uint8_t byte) {
        if (byte == 0x00) {
            closeBlock(static_cast<std::uint8_t>(blockData + 1));
            return;
        }
        out[written++] = byte;
        if (++blockData == FULL_BLOCK_DATA)
            closeBlock(FULL_BLOCK_CODE);
    };
    auto const putRaw = [&](std::uint8_t const* bytes, std::size_t count) {
        std::size_t i = 0;
        for (; i + WORD <= count; i += WORD) {
            auto const word = load_word(bytes + i);
            if (word == 0) {
                // A run of zeros, as zero padding makes: the first closes the open block, each of the others
                // an empty one, whose code is 1.
                auto const zeros = run_of(bytes + i, count - i, 0x00);
                closeBlock(static_cast<std::uint8_t>(blockData + 1));
                std::memset(out + codePosition, 0x01, zeros - 1);
                codePosition += zeros - 1;
                written += zeros - 1;
                i += zeros - WORD;
                continue;
            }
            auto const zeros = lanes_of(word, 0x00);
            if (blockData + WORD <= FULL_BLOCK_DATA) {
                if (zeros == 0) {
                    store_word(out + written, word);
                    written += WORD;
                    blockData += WORD;
                    if (blockData == FULL_BLOCK_DATA)
                        closeBlock(FULL_BLOCK_CODE);
                    continue;
                }
                auto const& blocks = ZERO_BLOCKS[lane_bits(zeros)];
                out[codePosition] = static_cast<std::uint8_t>(blockData + blocks.first + 1);
                store_word(out + written, word | blocks.codes);
                codePosition = written + blocks.last;
                written += WORD;
                blockData = WORD - 1 - blocks.last;
                continue;
            }
            for (std::size_t k = 0; k < WORD; ++k)
                putByte(bytes[i + k]);
        }
        for (; i < count; ++i)
            putByte(bytes[i]);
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

    for (std::size_t i = 0; i < headSize; ++i)
        putByte(head[i]);
    putRaw(payload.data(), length);
    for (auto const byte : tail)
        putByte(byte);
    out[codePosition] = static_cast<std::uint8_t>(blockData + 1);
    out[written++] = DELIMITER;
    output.commit(notifier, written);
}

} // namespace cvsw::vorlat
