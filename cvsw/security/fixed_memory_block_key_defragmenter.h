#pragma once

#include "cvsw/log/log.h"
#include "cvsw/security/key_provider.h"
#include "cvsw/security/sha256.h"
#include "cvsw/security/software_component.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace cvsw::security {

// Keeps up to KEY_COUNT keys scattered among filler in a fixed memory block; row i of the index table
// names, byte by byte, where key i lies in the block. The block's last 32 bytes are the SHA-256 digest of
// the bytes before them, so a damaged block is noticed and then only empty keys are handed out.
template <std::size_t KeyLength, typename KeyId>
class FixedMemoryBlockKeyDefragmenter : public qem::SoftwareComponent, public IKeyProvider<KeyLength, KeyId> {
public:
    static constexpr std::size_t KEY_COUNT = 32;
    static constexpr std::size_t INDEX_COUNT = KEY_COUNT * KeyLength;
    static constexpr std::uint16_t LOG_MODULE = 0x5EC5;
    using Key = std::array<unsigned char, KeyLength>;

    // The memory and the index table (INDEX_COUNT entries) are not owned; the store starts invalid.
    FixedMemoryBlockKeyDefragmenter(unsigned char const* memory, std::size_t memorySize,
                                    std::uint16_t const* keyIndexes)
        : memory(memory)
        , memorySize(memorySize)
        , keyIndexes(keyIndexes)
    {}

    void initialise() override { valid = validate(); }
    void shutdown() override {}
    bool isOperational() const override { return valid; }

    Key getKey(KeyId id) const override
    {
        auto const number = static_cast<long long>(id);
        if (!this->isOperational()) {
            CVSW_LOG(log::Level::WARNING, LOG_MODULE, "Providing Empty Key Id: %1",
                     static_cast<std::int32_t>(number));
            return {};
        }
        if (number < 0 || number >= static_cast<long long>(KEY_COUNT)) {
            CVSW_LOG(log::Level::WARNING, LOG_MODULE, "Key Id out of range: %1",
                     static_cast<std::int32_t>(number));
            return {};
        }
        Key key{};
        auto const* row = keyIndexes + static_cast<std::size_t>(number) * KeyLength;
        for (std::size_t k = 0; k < KeyLength; ++k) {
            if (row[k] >= memorySize)
                return {};
            key[k] = memory[row[k]];
        }
        return key;
    }

private:
    bool validate() const
    {
        if (memory == nullptr || memorySize < Sha256::DIGEST_LENGTH)
            return false;
        if (!std::all_of(keyIndexes, keyIndexes + INDEX_COUNT,
                         [this](std::uint16_t i) { return i < memorySize; }))
            return false;
        auto const contentLength = memorySize - Sha256::DIGEST_LENGTH;
        auto const digest = Sha256::of({std::span(memory, contentLength)});
        return std::memcmp(digest.data(), memory + contentLength, digest.size()) == 0;
    }

    unsigned char const* memory;
    std::size_t memorySize;
    std::uint16_t const* keyIndexes;
    bool valid = false;
};

} // namespace cvsw::security
