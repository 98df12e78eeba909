// Throughput of block decryption (1 and 64 MiB blocks) and of the SHA-256 compression, and the peak
// memory while a large block is decrypted from a file (streamed, never held whole). OpenSSL's SHA-256,
// measured here too, is this machine's reference: a keystream block costs one compression per 32 bytes and
// the payload digest one per 64, so decryption can at best run at a third of OpenSSL's SHA-256 rate.
#include "bench/bench_summary.h"
#include "bench/bench_support.h"
#include "cvsw/cvbv3/block_registry.h"
#include "cvsw/cvbv3/cvb_file.h"
#include "cvsw/cvbv3/decrypt_data_source.h"
#include "cvsw/cvbv3/encrypt_data_source.h"
#include "cvsw/cvbv3/file_source.h"
#include "cvsw/cvbv3/raw_block_data_source.h"
#include "cvsw/security/sha256.h"
#include "cvsw/security/sha256_compression.h"
#include "tests/support/containers/container_builder.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <openssl/evp.h>
#include <string>
#include <vector>

namespace {

using namespace cvsw::cvbv3;

using cvu::bench::GeneratedPlaintext;

// A one-block container of `megabytes` MiB of plaintext, written to a temporary folder.
struct LargeContainer {
    QTemporaryDir folder;
    std::string path = folder.filePath("large.cvb").toStdString();
    cvu::test::Key key = cvu::test::pellam_block_key(block_type_id("PLLMCP01"));

    explicit LargeContainer(std::int64_t megabytes)
    {
        auto const blockBytes = static_cast<std::uint64_t>(megabytes) << 20;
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
    // The argument is the block's size in MiB.
    auto const blockBytes = static_cast<std::uint64_t>(state.range(0)) << 20;
    auto const& container = cvu::bench::made_once<LargeContainer>(state);
    CvbFile file;
    file.loadFromFileSource(std::make_unique<QFileSource>(QString::fromStdString(container.path)));
    cvu::bench::ResidentPeakWatch const watch;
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
    state.counters["peak_rss_MiB"] = static_cast<double>(watch.peakKib()) / 1024;
    state.counters["peak_rss_growth_MiB"] = static_cast<double>(watch.growthKib()) / 1024;
}
BENCHMARK(BM_DecryptLargeBlock)->Arg(1)->Arg(64)->Unit(benchmark::kMillisecond);

constexpr std::size_t REFERENCE_MESSAGE = 16384;
constexpr std::size_t BLOCKS_PER_MESSAGE = REFERENCE_MESSAGE / cvsw::security::Sha256::BLOCK_LENGTH;

// OpenSSL's SHA-256 of one reference message, reused.
class OpenSslSha256 {
public:
    OpenSslSha256()
        : sha256_(EVP_MD_fetch(nullptr, "SHA256", nullptr))
        , context_(EVP_MD_CTX_new())
    {
    }
    ~OpenSslSha256()
    {
        EVP_MD_CTX_free(context_);
        EVP_MD_free(sha256_);
    }
    OpenSslSha256(OpenSslSha256 const&) = delete;
    OpenSslSha256& operator=(OpenSslSha256 const&) = delete;

    bool digest(std::vector<std::uint8_t> const& message)
    {
        unsigned int length = 0;
        bool const done = EVP_DigestInit_ex2(context_, sha256_, nullptr) == 1 &&
                          EVP_DigestUpdate(context_, message.data(), message.size()) == 1 &&
                          EVP_DigestFinal_ex(context_, digest_, &length) == 1;
        benchmark::DoNotOptimize(digest_);
        return done;
    }

private:
    EVP_MD* sha256_;
    EVP_MD_CTX* context_;
    unsigned char digest_[EVP_MAX_MD_SIZE];
};

// Our compression one block per call, as the login and the keystream call it, beside OpenSSL over its
// reference messages (its rate is the message's blocks per second), the two timed in turn within every
// iteration so that both meet the machine in the same state.
void BM_Sha256CompressionBesideOpenSsl(benchmark::State& state)
{
    cvsw::security::Sha256 context;
    std::uint8_t block[64];
    std::memset(block, 0x61, sizeof block);
    std::vector<std::uint8_t> const message(REFERENCE_MESSAGE, 0x61);
    OpenSslSha256 openSsl;
    auto const seconds = cvu::bench::time_in_turn(
        state,
        [&] {
            for (std::size_t i = 0; i < BLOCKS_PER_MESSAGE; ++i) {
                context.processBlock(block);
                benchmark::DoNotOptimize(context.state);
            }
            return true;
        },
        [&] { return openSsl.digest(message); }, "OpenSSL refused the digest");
    state.counters["compressions"] = BLOCKS_PER_MESSAGE / seconds.first;
    state.counters["openssl_compressions"] = BLOCKS_PER_MESSAGE / seconds.second;
}
BENCHMARK(BM_Sha256CompressionBesideOpenSsl)->Repetitions(9)->ReportAggregatesOnly(true);

// Our digest of whole reference messages, beside OpenSSL's the same way.
void BM_Sha256MessageBesideOpenSsl(benchmark::State& state)
{
    std::vector<std::uint8_t> const message(REFERENCE_MESSAGE, 0x61);
    OpenSslSha256 openSsl;
    auto const seconds = cvu::bench::time_in_turn(
        state,
        [&] {
            benchmark::DoNotOptimize(cvsw::security::Sha256::of({message}));
            return true;
        },
        [&] { return openSsl.digest(message); }, "OpenSSL refused the digest");
    state.counters["bytes_per_second"] = REFERENCE_MESSAGE / seconds.first;
    state.counters["openssl_bytes_per_second"] = REFERENCE_MESSAGE / seconds.second;
}
BENCHMARK(BM_Sha256MessageBesideOpenSsl)->Repetitions(9)->ReportAggregatesOnly(true);

} // namespace

void cvu::bench::print_summary(Results const& results)
{
    constexpr double mega = 1e6;
    auto const compression = "BM_Sha256CompressionBesideOpenSsl";
    auto const ours = counter_of(results, compression, "compressions");
    auto const theirs = counter_of(results, compression, "openssl_compressions");
    if (ours && theirs)
        summary_line("SHA-256 compressions, one block per call (%s): %.2f M/s, OpenSSL %.2f M/s: %.0f %% of "
                     "OpenSSL (target 80 %%)",
                     cvsw::security::sha256_compression::available().back().name, *ours / mega,
                     *theirs / mega, 100 * *ours / *theirs);
    auto const message = "BM_Sha256MessageBesideOpenSsl";
    auto const ourBytes = counter_of(results, message, "bytes_per_second");
    auto const openSsl = counter_of(results, message, "openssl_bytes_per_second");
    if (ourBytes && openSsl)
        summary_line("SHA-256 of 16 KiB messages: %.0f MB/s, OpenSSL %.0f MB/s: %.0f %% of OpenSSL",
                     *ourBytes / mega, *openSsl / mega, 100 * *ourBytes / *openSsl);
    auto const decryption = counter_of(results, "BM_DecryptLargeBlock/64", "bytes_per_second");
    if (decryption && openSsl)
        summary_line(
            "Decryption of a 64 MiB block: %.0f MB/s, bound (OpenSSL SHA-256 / 3) %.0f MB/s: ratio %.2f "
            "(target 0.50)",
            *decryption / mega, *openSsl / 3 / mega, *decryption / (*openSsl / 3));
    if (auto const growth = counter_of(results, "BM_DecryptLargeBlock/64", "peak_rss_growth_MiB"))
        summary_line("Peak memory growth while decrypting it: %.1f MiB (target below 32 MiB)", *growth);
}
