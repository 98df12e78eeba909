#include "bench/bench_summary.h"
#include "cvsw/vorlat/dle16_escaped_codec.h"
#include "cvsw/vorlat/mcobs1_codec.h"
#include "cvsw/vorlat/seven_e_demarcated_codec.h"
#include "tests/support/vorlat_test_doubles.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using namespace cvsw::vorlat;

// The file-transfer chunk size; the pattern holds every byte value, so escapes and blocks occur.
constexpr std::size_t FRAME_SIZE = 1024;

cvu::test::Bytes chunk()
{
    cvu::test::Bytes bytes(FRAME_SIZE);
    for (std::size_t i = 0; i < FRAME_SIZE; ++i)
        bytes[i] = static_cast<std::uint8_t>(i);
    return bytes;
}

template <typename MakeCodec> void encode_frames(benchmark::State& state, MakeCodec makeCodec)
{
    auto codec = makeCodec();
    cvu::test::CountingNotifier notifier;
    auto const payload = cvu::test::buffer_of(chunk());
    BasicStdVectorBuffer<> output;
    for (auto _ : state) {
        output.clear();
        codec->encode(notifier, frame_type::CONTROL, payload, output);
        benchmark::DoNotOptimize(output.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * FRAME_SIZE));
}

// Counts the frames delivered whole; keeping copies of them would time the allocator.
class CountingPortal final : public FramePortal {
public:
    void receiveFrame(Notifier&, std::uint8_t, std::uint8_t const*, std::size_t size) override
    {
        if (size == FRAME_SIZE)
            ++frames;
    }
    bool takeOutboundFrame(Notifier&, std::uint8_t&, Buffer*&) override { return false; }

    std::int64_t frames = 0;
};

template <typename MakeCodec> void decode_frames(benchmark::State& state, MakeCodec makeCodec)
{
    auto encoder = makeCodec();
    cvu::test::CountingNotifier notifier;
    BasicStdVectorBuffer<> wire;
    encoder->encode(notifier, frame_type::CONTROL, cvu::test::buffer_of(chunk()), wire);

    auto decoder = makeCodec();
    BasicStdVectorBuffer<> frame;
    CountingPortal portal;
    for (auto _ : state)
        decoder->decode(notifier, wire, frame, portal);
    if (portal.frames != state.iterations())
        state.SkipWithError("frames went missing");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * FRAME_SIZE));
}

auto const seven_e = [] {
    return std::make_unique<SevenEDemarcatedCodec>(FRAME_SIZE);
};
auto const dle16 = [] {
    return std::make_unique<Dle16EscapedCodec>();
};
auto const mcobs1 = [] {
    return std::make_unique<Mcobs1Codec>();
};

BENCHMARK_CAPTURE(encode_frames, seven_e, seven_e);
BENCHMARK_CAPTURE(decode_frames, seven_e, seven_e);
BENCHMARK_CAPTURE(encode_frames, dle16, dle16);
BENCHMARK_CAPTURE(decode_frames, dle16, dle16);
BENCHMARK_CAPTURE(encode_frames, mcobs1, mcobs1);
BENCHMARK_CAPTURE(decode_frames, mcobs1, mcobs1);

} // namespace

void cvu::bench::print_summary(Results const& results)
{
    for (auto const* codec : {"seven_e", "dle16", "mcobs1"})
        if (auto const rate = counter_of(results, std::string("decode_frames/") + codec, "bytes_per_second"))
            summary_line("Decoding 1 KiB frames, %s codec: %.0f MiB/s (target 500 MB/s)", codec,
                         *rate / (1 << 20));
}
