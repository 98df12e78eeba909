#pragma once

#include "cvsw/vorlat/basic_std_vector_buffer.h"
#include "cvsw/vorlat/codec.h"
#include "tests/support/vorlat_test_doubles.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace cvu::fuzz {

// What a decoder made of its input: the frames it delivered and everything it reported.
struct Decoded {
    test::RecordingPortal portal;
    test::CountingNotifier notifier;
};

template <typename MakeCodec>
void decode_in_pieces(std::uint8_t const* data, std::size_t size, std::size_t pieceSize, MakeCodec makeCodec,
                      Decoded& decoded) {
    auto decoder = makeCodec();
    cvsw::vorlat::BasicStdVectorBuffer<> frame;
    for (std::size_t position = 0; position < size; position += pieceSize) {
        std::size_t const piece = size - position < pieceSize ? size - position : pieceSize;
        cvsw::vorlat::BasicStdVectorBuffer<> input;
        cvsw::vorlat::append_bytes(decoded.notifier, input, data + position, piece);
        decoder->decode(decoded.notifier, input, frame, decoded.portal);
    }
}

// Feeds the input to a decoder in pieces whose sizes the input's first byte chooses, and checks that it
// delivers and reports exactly what it does fed one byte per call (the decoders' plain byte-by-byte state
// machine, beside which the payload runs must agree), and that every delivered frame survives an encode
// and a decode on a fresh pair of codecs unchanged.
template <typename MakeCodec>
int fuzz_decoder(std::uint8_t const* data, std::size_t size, MakeCodec makeCodec) {
    if (size == 0)
        return 0;
    std::size_t const pieceSize = 1 + data[0] % 64;
    ++data;
    --size;

    Decoded inPieces;
    decode_in_pieces(data, size, pieceSize, makeCodec, inPieces);
    Decoded bytewise;
    decode_in_pieces(data, size, 1, makeCodec, bytewise);
    if (!(inPieces.portal.frames == bytewise.portal.frames) ||
        inPieces.notifier.allEvents() != bytewise.notifier.allEvents() ||
        inPieces.notifier.allCounters() != bytewise.notifier.allCounters())
        std::abort();

    test::CountingNotifier notifier;
    for (auto const& received : inPieces.portal.frames) {
        auto encoder = makeCodec();
        cvsw::vorlat::BasicStdVectorBuffer<> wire;
        encoder->encode(notifier, received.type, test::buffer_of(received.payload), wire);
        auto fresh = makeCodec();
        test::RecordingPortal again;
        cvsw::vorlat::BasicStdVectorBuffer<> freshFrame;
        fresh->decode(notifier, wire, freshFrame, again);
        if (again.frames.size() != 1 || !(again.frames.front() == received))
            std::abort();
    }
    return 0;
}

} // namespace cvu::fuzz
