// The RO V2U API codec reads whatever the server sends: lines in pieces of any size, split anywhere.
#include "fuzz/fuzz_support.h"
#include "fwup/connection/vk_m2m_api_codec.h"
#include "tests/support/vorlat_test_doubles.h"

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    cvu::fuzz::silence_logging();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    if (size == 0)
        return 0;
    std::size_t const pieceSize = 1 + data[0] % 64;
    ++data;
    --size;

    fwup::VKM2MAPICodec codec(QUuid::fromString(QStringLiteral("{0f8fad5b-d9cb-469f-a165-70867728950e}")));
    cvu::test::CountingNotifier notifier;
    cvu::test::RecordingPortal portal;
    // A frame sent first puts the codec in wait of the connect answer, so that those checks run too.
    cvsw::vorlat::BasicStdVectorBuffer<> sent;
    codec.encode(notifier, 0xFF, cvu::test::buffer_of({1, 2, 3}), sent);

    cvsw::vorlat::BasicStdVectorBuffer<> frame;
    for (std::size_t position = 0; position < size; position += pieceSize) {
        std::size_t const piece = size - position < pieceSize ? size - position : pieceSize;
        cvsw::vorlat::BasicStdVectorBuffer<> input;
        cvsw::vorlat::append_bytes(notifier, input, data + position, piece);
        codec.decode(notifier, input, frame, portal);
        if (frame.size() > fwup::VKM2MAPICodec::MAX_LINE_BYTES)
            std::abort();
    }
    return 0;
}
