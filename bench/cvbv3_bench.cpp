// Throughput of block decryption (1 and 64 MiB blocks) and of the SHA-256 compression, and the peak
// memory while a large block is decrypted from a file (streamed, never held whole). scripts/bench prints the
// figures beside `openssl speed sha256` as the reference of this machine.
#include "bench/bench_support.h"
#include "cvsw/cvbv3/block_registry.h"
#include "cvsw/cvbv3/cvb_file.h"
#include "cvsw/cvbv3/decrypt_data_source.h"
#include "cvsw/cvbv3/encrypt_data_source.h"
#include "cvsw/cvbv3/file_source.h"
#include "cvsw/cvbv3/raw_block_data_source.h"
#include "cvsw/security/sha256.h"
#include "tests/support/containers/container_builder.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>

namespace {

using namespace cvsw::cvbv3;

using cvu::bench::GeneratedPlaintext;
using cvu::bench::peak_rss_kib;

// A one-block container of `blockBytes` of plaintext, written to a temporary folder.
struct LargeContainer {
    QTemporaryDir folder;
    std::string path = folder.filePath("large.cvb").toStdString();
    cvu::test::Key key = cvu::test::pellam_block_key(block_type_id("PLLMCP01"));

    explicit LargeContainer(std::uint64_t blockBytes)
    {
        CvbFile file;
        auto block = file.addBlock();
        block->header().setBlockId(block_type_id("PLLMCP01"));
        auto encrypt = std::make_shared<EncryptDataSource>(std::make_shared<GeneratedPlaintext>(blockBytes));
        encrypt->setSecret(key);
        encrypt->registerAuthGenerator(globalBlockRegistry().at(block_type_id("PLLMCP01"))());
        block->setDataSource(encrypt);
        if (!file.saveToFile(path))
            throw std::runtime_error("cannot write the large container");
    }
};

void BM_DecryptLargeBlock(benchmark::State& state)
{
    // One container per size for the whole run; the argument is the block's size in MiB.
    static std::map<std::int64_t, std::unique_ptr<LargeContainer>> containers;
    auto const blockBytes = static_cast<std::uint64_t>(state.range(0)) << 20;
    auto& slot = containers[state.range(0)];
    if (!slot)
        slot = std::make_unique<LargeContainer>(blockBytes);
    auto const& container = *slot;
    CvbFile file;
    file.loadFromFileSource(std::make_unique<QFileSource>(QString::fromStdString(container.path)));
    auto const rssBefore = peak_rss_kib();
    std::uint8_t buffer[4096];
    for (auto _ : state) {
        DecryptDataSource source(std::make_shared<RawBlockDataSource>(file.blockByIndex(0)));
        source.setSecret(container.key);
        source.registerAuthGenerator(globalBlockRegistry().at(block_type_id("PLLMCP01"))());
        source.beginReadData();
        std::uint64_t total = 0;
        while (auto const got = source.readChunk(buffer, sizeof buffer))
            total += got;
        if (total != blockBytes)
            state.SkipWithError("short plaintext");
        benchmark::DoNotOptimize(buffer);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * blockBytes));
    state.counters["block_MiB"] = static_cast<double>(blockBytes >> 20);
    state.counters["peak_rss_MiB"] = static_cast<double>(peak_rss_kib()) / 1024;
    state.counters["peak_rss_growth_MiB"] = static_cast<double>(peak_rss_kib() - rssBefore) / 1024;
}
BENCHMARK(BM_DecryptLargeBlock)->Arg(1)->Arg(64)->Unit(benchmark::kMillisecond);

void BM_Sha256Compression(benchmark::State& state)
{
    cvsw::security::Sha256 context;
    std::uint8_t block[64];
    std::memset(block, 0x61, sizeof block);
    for (auto _ : state) {
        context.processBlock(block);
        benchmark::DoNotOptimize(context.state);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * sizeof block));
    state.counters["compressions"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Sha256Compression);

} // namespace
