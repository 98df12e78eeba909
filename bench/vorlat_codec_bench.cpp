// Encoding and decoding of 1 KiB frames (the file-transfer chunk size) by each codec, on payloads that
// meet the codec's special byte (the one it escapes, or for 0x7E the one it hunts for) in every way that
// matters: never, in turn with every other value, only, at random, every other byte, every fourth byte, and
// as firmware of 16-bit little-endian words with a zero high byte has it, where the special byte takes the
// zero's place. Three runs of each, summed up by their medians: the machine is shared.
#include "bench/bench_summary.h"
#include "cvsw/vorlat/dle16_escaped_codec.h"
#include "cvsw/vorlat/mcobs1_codec.h"
#include "cvsw/vorlat/seven_e_demarcated_codec.h"
#include "tests/support/vorlat_test_doubles.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>

namespace {

using namespace cvsw::vorlat;

constexpr std::size_t FRAME_SIZE = 1024;
constexpr double TARGET_MB_PER_SECOND = 500;

struct CodecKind {
    char const* name;
    // The byte the framing treats specially inside a frame: 0x7E is only hunted for, never escaped.
    std::uint8_t special;
    std::function<std::unique_ptr<Codec>()> make;
};

CodecKind const CODECS[] = {
    {"seven_e", SevenEDemarcatedCodec::START,
     [] {
         return std::make_unique<SevenEDemarcatedCodec>(FRAME_SIZE);
     }},
    {"dle16", Dle16EscapedCodec::DLE,
     [] {
         return std::make_unique<Dle16EscapedCodec>();
     }},
    {"mcobs1", Mcobs1Codec::DELIMITER,
     [] {
         return std::make_unique<Mcobs1Codec>();
     }},
};

struct PayloadKind {
    char const* name;
    cvu::test::Bytes (*make)(std::uint8_t special);
};

cvu::test::Bytes cycle(std::uint8_t)
{
    cvu::test::Bytes bytes(FRAME_SIZE);
    for (std::size_t i = 0; i < FRAME_SIZE; ++i)
        bytes[i] = static_cast<std::uint8_t>(i);
    return bytes;
}

// The cycle without the special byte.
cvu::test::Bytes nothing_escaped(std::uint8_t special)
{
    auto bytes = cycle(special);
    std::replace(bytes.begin(), bytes.end(), special, static_cast<std::uint8_t>(special + 1));
    return bytes;
}

cvu::test::Bytes random_bytes(std::uint8_t)
{
    std::mt19937 random(33);
    cvu::test::Bytes bytes(FRAME_SIZE);
    for (auto& byte : bytes)
        byte = static_cast<std::uint8_t>(random());
    return bytes;
}

// The special byte at every `period`th place of `filler`.
cvu::test::Bytes special_every(std::size_t period, std::uint8_t special, cvu::test::Bytes filler)
{
    for (std::size_t i = 0; i < filler.size(); i += period)
        filler[i] = special;
    return filler;
}

PayloadKind const PAYLOADS[] = {
    {"nothing_escaped", nothing_escaped},
    {"cycle", cycle},
    {"all_escaped",
     [](std::uint8_t special) {
         return cvu::test::Bytes(FRAME_SIZE, special);
     }},
    {"random", random_bytes},
    {"every_other_escaped",
     [](std::uint8_t special) {
         return special_every(2, special, nothing_escaped(special));
     }},
    {"every_fourth_escaped",
     [](std::uint8_t special) {
         return special_every(4, special, nothing_escaped(special));
     }},
    // Words whose low bytes are any value, the special one too, so that runs of one to three special bytes
    // come in among the single ones.
    {"firmware_words",
     [](std::uint8_t special) {
         auto bytes = special_every(2, special, random_bytes(special));
         std::rotate(bytes.begin(), bytes.begin() + 1, bytes.end());
         return bytes;
     }},
};

void encode_frames(benchmark::State& state, CodecKind const& codecKind, PayloadKind const& payloadKind)
{
    auto codec = codecKind.make();
    cvu::test::CountingNotifier notifier;
    auto const payload = cvu::test::buffer_of(payloadKind.make(codecKind.special));
    BasicStdVectorBuffer<> output;
    for (auto _ : state) {
        output.clear();
        codec->encode(notifier, frame_type::CONTROL, payload, output);
        benchmark::DoNotOptimize(output.data());
    }
    if (output.size() == 0)
        state.SkipWithError("the frame was not encoded");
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

void decode_frames(benchmark::State& state, CodecKind const& codecKind, PayloadKind const& payloadKind)
{
    auto encoder = codecKind.make();
    cvu::test::CountingNotifier notifier;
    BasicStdVectorBuffer<> wire;
    encoder->encode(notifier, frame_type::CONTROL, cvu::test::buffer_of(payloadKind.make(codecKind.special)),
                    wire);

    auto decoder = codecKind.make();
    BasicStdVectorBuffer<> frame;
    CountingPortal portal;
    for (auto _ : state)
        decoder->decode(notifier, wire, frame, portal);
    if (portal.frames != state.iterations())
        state.SkipWithError("frames went missing");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * FRAME_SIZE));
}

struct Direction {
    char const* name;
    char const* doing;
    void (*run)(benchmark::State&, CodecKind const&, PayloadKind const&);
};

Direction const DIRECTIONS[] = {{"encode", "Encoding", encode_frames}, {"decode", "Decoding", decode_frames}};

std::string benchmark_name(Direction const& direction, CodecKind const& codec, PayloadKind const& payload)
{
    return std::string(direction.name) + "/" + codec.name + "/" + payload.name;
}

bool const REGISTERED = [] {
    for (auto const& codec : CODECS)
        for (auto const& direction : DIRECTIONS)
            for (auto const& payload : PAYLOADS)
                benchmark::RegisterBenchmark(benchmark_name(direction, codec, payload).c_str(), direction.run,
                                             codec, payload)
                    ->Repetitions(3)
                    ->ReportAggregatesOnly(true);
    return true;
}();

} // namespace

void cvu::bench::print_summary(Results const& results)
{
    summary_line("MB/s of 1 KiB frames by payload kind, target %.0f MB/s for every codec and kind",
                 TARGET_MB_PER_SECOND);
    for (auto const& codec : CODECS)
        for (auto const& direction : DIRECTIONS) {
            std::string line;
            std::optional<double> slowest;
            char const* slowestKind = nullptr;
            for (auto const& payload : PAYLOADS) {
                auto const rate =
                    counter_of(results, benchmark_name(direction, codec, payload), "bytes_per_second");
                if (!rate)
                    continue;
                line += std::string(line.empty() ? "" : ", ") + payload.name + " " +
                        std::to_string(std::lround(*rate / 1e6));
                if (!slowest || *rate < *slowest) {
                    slowest = rate;
                    slowestKind = payload.name;
                }
            }
            if (slowest)
                summary_line("%s, %s codec: %s; slowest %s, %.0f MB/s", direction.doing, codec.name,
                             line.c_str(), slowestKind, *slowest / 1e6);
        }
}
