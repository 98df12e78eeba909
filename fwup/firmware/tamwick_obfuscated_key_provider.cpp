/*
 * Fills a static memory block and a table of positions in it from one seed, and hands out the
 * single key store laid over them. The order matters: the arrays are filled, then the store is
 * built on them, then initialised, all within the first call of the accessor. The contents depend
 * on the seed alone, so the same seed gives the same store in every run.
 */
#include "fwup/firmware/tamwick_obfuscated_key_provider.h"

#include "cvsw/security/key_material.h"
#include "cvsw/security/sha256.h"

#include <algorithm>
#include <span>

namespace fwup {

namespace {

using cvsw::security::Sha256;

// Fills `output` with SHA-256(seed ‖ counter) for counters 0, 1, 2, ... (big-endian).
void expand(QByteArray const& seed, std::span<std::uint8_t> output)
{
    auto const seedBytes = std::span(reinterpret_cast<std::uint8_t const*>(seed.constData()),
                                     static_cast<std::size_t>(seed.size()));
    // Each round yields 32 bytes and the last digest is cut to fit: the 32736 bytes of content
    // take counters 0 to 1022.
    for (std::uint32_t counter = 0; !output.empty(); ++counter) {
        std::uint8_t const counterBytes[4] = {
            static_cast<std::uint8_t>(counter >> 24), static_cast<std::uint8_t>(counter >> 16),
            static_cast<std::uint8_t>(counter >> 8), static_cast<std::uint8_t>(counter)};
        auto const digest = Sha256::of({seedBytes, counterBytes});
        auto const taken = std::min(output.size(), digest.size());
        std::copy_n(digest.begin(), taken, output.begin());
        output = output.subspan(taken);
    }
}

// The memory block is filler with the keys among it, closed by the digest that the self-check expects;
// the index table points into the filler.
void fill_contents()
{
    auto const seed = cvsw::security::key_material(cvsw::security::KeyMaterialId::KEY_STORE_SEED);
    constexpr auto contentLength = TamwickObfuscatedKeyProvider::MEMORY_SIZE - Sha256::DIGEST_LENGTH;
    auto* memory = TamwickObfuscatedKeyProvider::obfuscatedKeyMemory;
    expand(seed, std::span(memory, contentLength));
    // The digest covers the content only, not the last bytes of the block, where it is stored
    // itself.
    auto const digest = Sha256::of({std::span(memory, contentLength)});
    std::copy(digest.begin(), digest.end(), memory + contentLength);

    std::uint8_t indexBytes[TamwickObfuscatedKeyProvider::INDEX_COUNT * 2];
    // The suffix gives the indexes a byte stream of their own, apart from the one that filled the
    // memory.
    expand(seed + "/indexes", indexBytes);
    // The remainder keeps each index out of the closing digest: bytes 0x80 0x05 make 32773, which
    // becomes 37.
    for (std::size_t i = 0; i < TamwickObfuscatedKeyProvider::INDEX_COUNT; ++i)
        TamwickObfuscatedKeyProvider::generatedKeyIndexes[i] =
            static_cast<std::uint16_t>((indexBytes[2 * i] << 8 | indexBytes[2 * i + 1]) % contentLength);
}

} // namespace

unsigned char TamwickObfuscatedKeyProvider::obfuscatedKeyMemory[MEMORY_SIZE];
std::uint16_t TamwickObfuscatedKeyProvider::generatedKeyIndexes[INDEX_COUNT];

TamwickObfuscatedKeyProvider::TamwickObfuscatedKeyProvider()
    : FixedMemoryBlockKeyDefragmenter(obfuscatedKeyMemory, MEMORY_SIZE, generatedKeyIndexes)
{}

TamwickObfuscatedKeyProvider& tamwick_obfuscated_key_provider()
{
    // A local static is initialised once even when several threads make the first call together.
    static TamwickObfuscatedKeyProvider& provider = []() -> TamwickObfuscatedKeyProvider& {
        fill_contents();
        static TamwickObfuscatedKeyProvider store;
        store.initialise();
        return store;
    }();
    return provider;
}

} // namespace fwup
