/*
 * Hands the input to the shared codec check, with a factory for new codecs and this codec's
 * payload limit.
 */
#include "cvsw/vorlat/dle16_escaped_codec.h"
#include "fuzz/codec_fuzzing.h"

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    return cvu::fuzz::fuzz_codec(
        data, size, [] { return std::make_unique<cvsw::vorlat::Dle16EscapedCodec>(); }, cvu::test::dle_frame,
        cvsw::vorlat::Dle16EscapedCodec::MAX_ENCODED_PAYLOAD);
}
