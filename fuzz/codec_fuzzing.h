#pragma once

#include "cvsw/vorlat/basic_std_vector_buffer.h"
#include "cvsw/vorlat/codec.h"
#include "tests/support/vorlat_test_doubles.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace cvu::fuzz {

// Feeds the input to a decoder in pieces whose sizes the input's first byte chooses, then checks that
// every delivered frame survives an encode and a decode on a fresh pair of codecs unchanged.
template <typename MakeCodec>
int fuzz_decoder(std::uint8_t const* data, std::size_t size, MakeCodec makeCodec) {
    if (size == 0)
        return 0;
    std::size_t const pieceSize = 1 + data[0] % 64;
    ++data;
    --size;

    auto decoder = makeCodec();
    test::CountingNotifier notifier;
    test::RecordingPortal portal;
    cvsw::vorlat::BasicStdVectorBuffer<> frame;
    for (std::size_t position = 0; position < size; position += pieceSize) {
        std::size_t const piece = size - position < pieceSize ? size - position : pieceSize;
        cvsw::vorlat::BasicStdVectorBuffer<> input;
        cvsw::vorlat::append_bytes(notifier, input, data + position, piece);
        decoder->decode(notifier, input, frame, portal);
    }

    for (auto const& received : portal.frames) {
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
