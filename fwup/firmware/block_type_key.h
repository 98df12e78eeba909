#pragma once

#include <array>
#include <cstdint>

namespace fwup {

// An 8-byte block-type id, eight ASCII characters such as "PLLMCP01".
using BlockId = std::array<std::uint8_t, 8>;
// A block type's 32-byte secret for decrypting its payloads.
using BlockSecret = std::array<std::uint8_t, 32>;

// What an extractor holds to read the blocks of one type.
struct BlockTypeKey {
    BlockId blockId;
    BlockSecret secret;
};

} // namespace fwup
