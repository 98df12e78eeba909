/*
 * Hands the input to the same shared check as the DLE16 target, with this codec's frames and
 * limit.
 */
#include "cvsw/vorlat/mcobs1_codec.h"
#include "fuzz/codec_fuzzing.h"

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    return cvu::fuzz::fuzz_codec(
        data, size, [] { return std::make_unique<cvsw::vorlat::Mcobs1Codec>(); }, cvu::test::cobs_frame,
        cvsw::vorlat::Mcobs1Codec::MAX_ENCODED_PAYLOAD);
}
