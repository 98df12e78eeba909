#pragma once

#include "cvsw/vorlat/basic_std_vector_buffer.h"
#include "cvsw/vorlat/codec.h"
#include "tests/support/plain_frames.h"
#include "tests/support/vorlat_test_doubles.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <utility>

namespace cvu::fuzz {

// What a decoder made of its input: the frames it delivered and everything it reported.
struct Decoded {
    test::RecordingPortal portal;
    test::CountingNotifier notifier;
};

// Feeds the input to a fresh decoder in pieces of the sizes `nextPiece` gives.
template <typename MakeCodec, typename NextPiece>
Decoded decode_in_pieces(std::uint8_t const* data, std::size_t size, MakeCodec makeCodec, NextPiece nextPiece)
{
    Decoded decoded;
    auto decoder = makeCodec();
    cvsw::vorlat::BasicStdVectorBuffer<> frame;
    for (std::size_t position = 0; position < size;) {
        std::size_t const piece = std::min(nextPiece(), size - position);
        cvsw::vorlat::BasicStdVectorBuffer<> input;
        cvsw::vorlat::append_bytes(decoded.notifier, input, data + position, piece);
        decoder->decode(decoded.notifier, input, frame, decoded.portal);
        position += piece;
    }
    return decoded;
}

inline bool same(Decoded const& left, Decoded const& right)
{
    return left.portal.frames == right.portal.frames &&
           left.notifier.allEvents() == right.notifier.allEvents() &&
           left.notifier.allCounters() == right.notifier.allCounters();
}

// Checks a codec on one input, whose first byte chooses the ways it is cut up:
// - fed in pieces of one size, and in two pieces split anywhere, the decoder delivers and reports exactly
//   what it does fed one byte per call (its plain byte-by-byte state machine, beside which the payload
//   runs must agree);
// - every frame it delivers survives an encode and a decode on a fresh pair of codecs unchanged;
// - the input taken as a payload encodes exactly as the framing's plain definition has it, and decodes
//   back to itself.
template <typename MakeCodec>
int fuzz_codec(std::uint8_t const* data, std::size_t size, MakeCodec makeCodec,
               test::Bytes (*plainFrame)(std::uint8_t sequence, std::uint8_t type,
                                         test::Bytes const& payload),
               std::size_t largestPayload)
{
    if (size == 0)
        return 0;
    std::uint8_t const choice = data[0];
    ++data;
    --size;

    auto const bytewise = decode_in_pieces(data, size, makeCodec, [] { return std::size_t{1}; });
    auto const inPieces =
        decode_in_pieces(data, size, makeCodec, [&] { return std::size_t{1} + choice % 64; });
    std::size_t split = size * choice / 256;
    auto const inTwo =
        decode_in_pieces(data, size, makeCodec, [&] { return std::exchange(split, SIZE_MAX); });
    if (!same(inPieces, bytewise) || !same(inTwo, bytewise))
        std::abort();

    auto const roundTrip = [&](std::uint8_t type, test::Bytes const& payload) {
        test::CountingNotifier notifier;
        cvsw::vorlat::BasicStdVectorBuffer<> wire;
        makeCodec()->encode(notifier, type, test::buffer_of(payload), wire);
        test::RecordingPortal again;
        cvsw::vorlat::BasicStdVectorBuffer<> frame;
        makeCodec()->decode(notifier, wire, frame, again);
        if (again.frames.size() != 1 || !(again.frames.front() == test::ReceivedFrame{type, payload}))
            std::abort();
        return test::bytes_of(wire);
    };
    for (auto const& received : inPieces.portal.frames)
        roundTrip(received.type, received.payload);
    test::Bytes const payload(data, data + std::min(size, largestPayload));
    if (roundTrip(choice, payload) != plainFrame(0, choice, payload))
        std::abort();
    return 0;
}

} // namespace cvu::fuzz
