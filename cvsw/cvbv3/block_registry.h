#pragma once

#include "cvsw/cvbv3/auth_response_generator.h"

#include <array>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>

namespace cvsw::cvbv3 {

// A block-type id: the eight bytes of the block header's id field.
using BlockTypeId = std::array<unsigned char, 8>;
// Makes a new generator on every call.
using AuthResponseGeneratorFactory = std::function<std::shared_ptr<AuthResponseGenerator>()>;
using BlockRegistry = std::map<BlockTypeId, AuthResponseGeneratorFactory>;

// The process-wide map from block type to the factory of its generator; the block types are registered
// during static initialisation and the map is only read afterwards.
BlockRegistry& globalBlockRegistry();

// The id of an eight-character literal such as "PLLMCP01".
constexpr BlockTypeId block_type_id(char const (&text)[9])
{
    BlockTypeId id{};
    for (std::size_t i = 0; i < id.size(); ++i)
        id[i] = static_cast<unsigned char>(text[i]);
    return id;
}

} // namespace cvsw::cvbv3
