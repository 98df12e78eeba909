#pragma once

#include "cvsw/security/fixed_memory_block_key_defragmenter.h"

#include <cstddef>
#include <cstdint>

namespace fwup {

enum class ObfuscatedKeyId : std::int32_t {};

// The application's obfuscated key store. Its contents are derived from the key-store seed of the key
// material when it is first asked for.
class TamwickObfuscatedKeyProvider
    : public cvsw::security::FixedMemoryBlockKeyDefragmenter<32, ObfuscatedKeyId> {
public:
    static constexpr std::size_t MEMORY_SIZE = 32768;
    static constexpr std::size_t INDEX_COUNT = FixedMemoryBlockKeyDefragmenter::INDEX_COUNT;

    TamwickObfuscatedKeyProvider();

    static unsigned char obfuscatedKeyMemory[MEMORY_SIZE];
    static std::uint16_t generatedKeyIndexes[INDEX_COUNT];
};

// The one key store; the first call builds it and runs its self-check.
TamwickObfuscatedKeyProvider& tamwick_obfuscated_key_provider();

} // namespace fwup
