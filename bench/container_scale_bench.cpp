// Loading and intake of containers of 10^3 to 10^6 blocks without payload: the shape of a crafted file that
// is nothing but block headers. The time per block must not grow with the count, and the memory taken only
// by what each block keeps.
#include "bench/bench_summary.h"
#include "bench/bench_support.h"
#include "bench/pellam_firmware.h"
#include "cvsw/cvbv3/cvb_file.h"
#include "cvsw/cvbv3/file_source.h"
#include "fwup/core/firmware_intake.h"
#include "fwup/firmware/filesystem_firmware_catalog.h"
#include "fwup/firmware/pellam_block_types.h"
#include "tests/support/containers/container_builder.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>

namespace {

constexpr std::array<std::int64_t, 4> BLOCK_COUNTS{1000, 10000, 100000, 1000000};

// The firmware's own messages would drown the figures.
bool const QUIET = cvu::bench::drop_messages();

struct EmptyBlocks {
    QTemporaryDir folder;
    QString path;
    std::int64_t bytes;

    explicit EmptyBlocks(std::int64_t count)
        : path(cvu::test::write_empty_block_container(folder.filePath("blocks.cvb"),
                                                      fwup::PELLAM_CONTROL_POD_BLOCK_ID,
                                                      static_cast<std::uint32_t>(count)))
        , bytes(QFile(path).size())
    {
    }
};

// Runs `work` over the container once per iteration; reports the time per block and the highest peak
// growth of an iteration, in all and per block.
template <typename Work> void measure(benchmark::State& state, Work&& work)
{
    auto const& container = cvu::bench::made_once<EmptyBlocks>(state);
    long peakKib = 0;
    for (auto _ : state) {
        state.PauseTiming();
        cvu::bench::ResidentPeakWatch const watch;
        state.ResumeTiming();
        if (!work(container)) {
            state.SkipWithError("the work failed");
            return;
        }
        state.PauseTiming();
        peakKib = std::max(peakKib, watch.growthKib());
        state.ResumeTiming();
    }
    auto const blocks = static_cast<double>(state.range(0));
    state.counters["container_MiB"] = static_cast<double>(container.bytes) / (1 << 20);
    state.counters["ns_per_block"] = benchmark::Counter(
        blocks * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["peak_growth_MiB"] = static_cast<double>(peakKib) / 1024;
    state.counters["peak_growth_bytes_per_block"] = static_cast<double>(peakKib) * 1024 / blocks;
}

// The container's format and CRC checks, which every parser runs first.
void BM_Load(benchmark::State& state)
{
    measure(state, [&](EmptyBlocks const& container) {
        cvsw::cvbv3::CvbFile file;
        file.loadFromFileSource(std::make_unique<cvsw::cvbv3::QFileSource>(container.path));
        return file.blockCount() == state.range(0);
    });
}

// What intake does with a dropped file: every parser walks its blocks, and a file without firmware is
// refused.
void BM_Intake(benchmark::State& state)
{
    auto const parser = cvu::bench::registered_pellam_parser();
    auto const manager = cvu::bench::registered_pellam_catalog_manager();
    QTemporaryDir catalogFolder;
    fwup::FilesystemFirmwareCatalog catalog{QDir(catalogFolder.path())};
    measure(state, [&](EmptyBlocks const& container) {
        return fwup::add_firmware_from_file(container.path, catalog).found == 0;
    });
}

// Three runs of each, summed up by their medians: the machine is shared, and the first read of a file just
// written meets its pages still being written back.
void block_counts(benchmark::internal::Benchmark* benchmark)
{
    for (auto const count : BLOCK_COUNTS)
        benchmark->Arg(count);
    benchmark->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);
}

BENCHMARK(BM_Load)->Apply(block_counts);
BENCHMARK(BM_Intake)->Apply(block_counts);

} // namespace

void cvu::bench::print_summary(Results const& results)
{
    for (auto const* work : {"BM_Load", "BM_Intake"}) {
        std::optional<double> smallest;
        std::optional<double> largest;
        for (auto const count : BLOCK_COUNTS) {
            auto const name = std::string(work) + '/' + std::to_string(count);
            auto const perBlock = counter_of(results, name, "ns_per_block");
            auto const growth = counter_of(results, name, "peak_growth_MiB");
            auto const growthPerBlock = counter_of(results, name, "peak_growth_bytes_per_block");
            if (!perBlock || !growth || !growthPerBlock)
                continue;
            summary_line("%s of %7lld empty blocks: %8.0f ns per block, peak growth %7.1f MiB (%5.0f bytes "
                         "per block)",
                         work + 3, static_cast<long long>(count), *perBlock, *growth, *growthPerBlock);
            smallest = smallest.value_or(*perBlock);
            largest = *perBlock;
        }
        if (smallest && largest)
            summary_line("%s: time per block at the largest count / at the smallest: %.2f (flat: near 1)",
                         work + 3, *largest / *smallest);
    }
}
