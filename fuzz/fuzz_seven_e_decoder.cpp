#include "cvsw/vorlat/seven_e_demarcated_codec.h"
#include "fuzz/codec_fuzzing.h"

// The decoder takes what the HID mechanism lets through; the encoder is held to the same limit, so that
// its frames decode.
constexpr std::uint16_t LARGEST_PAYLOAD = 256;

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    return cvu::fuzz::fuzz_codec(
        data, size, [] { return std::make_unique<cvsw::vorlat::SevenEDemarcatedCodec>(LARGEST_PAYLOAD); },
        cvu::test::seven_e_frame, LARGEST_PAYLOAD);
}
