#pragma once

#include "cvsw/cvbv3/auth_response_generator.h"
#include "cvsw/cvbv3/block_reader.h"
#include "cvsw/cvbv3/block_registry.h"
#include "cvsw/cvbv3/cvb_block.h"
#include "cvsw/cvbv3/cvb_file.h"
#include "cvsw/cvbv3/metadata_headers.h"
#include "fwup/core/version.h"
#include "fwup/firmware/block_type_key.h"

#include <QString>
#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

// What the firmware parsers and extractors share in reading the blocks of a container.
namespace fwup::detail {

// The block type's generator from the global block registry; null when the type has none.
std::shared_ptr<cvsw::cvbv3::AuthResponseGenerator> generator_for(cvsw::cvbv3::BlockTypeId const& blockId);

// Loads and checks the container at `path`; throws the container library's exceptions.
std::unique_ptr<cvsw::cvbv3::CvbFile> load_container(QString const& path);

Version to_version(cvsw::cvbv3::SoftwareVersion const& version);

// Calls `add` with every hardware version set in `mask`, ascending, each after its "Adding block" message.
void for_each_supported_hardware_version(QString const& path, std::size_t blockIndex, std::uint32_t mask,
                                         std::function<void(std::uint32_t)> const& add);

// One parser's walk over the blocks of one type and the texts it logs.
struct BlockWalk {
    cvsw::cvbv3::BlockTypeId blockId;
    // Critical, when the block type has no generator.
    char const* missingGeneratorMessage;
    // Logged at `blockFailureLevel` with the exception's text when one block cannot be read.
    QtMsgType blockFailureLevel;
    char const* blockFailureMessage;
};

using BlockVisitor =
    std::function<void(std::shared_ptr<cvsw::cvbv3::CvbBlock> const& block, std::size_t index,
                       std::shared_ptr<cvsw::cvbv3::AuthResponseGenerator> const& generator)>;

// Loads the container and visits its blocks of the walk's type in block order. A container that cannot be
// loaded is logged and visits nothing; a block whose visit throws is logged and left out.
void walk_blocks(QString const& path, BlockWalk const& walk, BlockVisitor const& visit);

// Visits the checked metadata header of every readable block of the walk's type with the block's index.
template <typename Header, typename Record>
void for_each_block_header(QString const& path, BlockWalk const& walk, BlockSecret const& secret,
                           Record const& record)
{
    walk_blocks(path, walk, [&](auto const& block, std::size_t index, auto const& generator) {
        cvsw::cvbv3::BlockReader<Header> const reader(block, generator, secret);
        record(index, *reader.metadataHeader());
    });
}

} // namespace fwup::detail
