#pragma once

#include "cvsw/cvbv3/auth_response_generator.h"
#include "cvsw/cvbv3/block_reader.h"
#include "cvsw/cvbv3/block_registry.h"
#include "cvsw/cvbv3/cvb_block.h"
#include "cvsw/cvbv3/cvb_file.h"
#include "cvsw/cvbv3/metadata_headers.h"
#include "fwup/core/version.h"
#include "fwup/firmware/block_type_key.h"

#include <QDebug>
#include <QString>
#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

// What the firmware parsers and extractors share in reading the blocks of a container.
namespace fwup::detail {

// The block type's generator from the global block registry; null when the type has none.
std::shared_ptr<cvsw::cvbv3::AuthResponseGenerator> generator_for(cvsw::cvbv3::BlockTypeId const& blockId);

// Loads and checks the container at `path`; throws the container library's exceptions.
std::unique_ptr<cvsw::cvbv3::CvbFile> load_container(QString const& path);

// While one lives, the walks over the container at its path share one load of it: a parser walks a
// container once per block type, and every load reads the whole file to check its CRCs. One made while
// another for the same path lives leaves the sharing to that one.
class SharedContainerLoad {
public:
    explicit SharedContainerLoad(QString const& path);
    ~SharedContainerLoad();
    SharedContainerLoad(SharedContainerLoad const&) = delete;
    SharedContainerLoad& operator=(SharedContainerLoad const&) = delete;

    // The container at `path`: the shared load while one for the path lives, made at its first use, and
    // otherwise a load of its own. Throws as load_container does, each time for a shared load that failed.
    static std::shared_ptr<cvsw::cvbv3::CvbFile> load(QString const& path);

private:
    QString path_;
    SharedContainerLoad* outer_ = nullptr;
    bool sharing_ = false;
    std::shared_ptr<cvsw::cvbv3::CvbFile> file_;
    // What the shared load failed with, once it has.
    std::optional<std::string> failure_;
};

Version to_version(cvsw::cvbv3::SoftwareVersion const& version);

// A block whose metadata header reads but whose payload does not match its digests: the container was
// altered, and nothing in it is to be trusted.
class UntrustworthyContainer : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads a started source from where it stands to its end, handing each chunk to `take`; throws when the
// source fails or stops delivering before its end.
void read_to_end(cvsw::cvbv3::CvbBlock::DataSource& source,
                 std::function<void(std::uint8_t const* bytes, std::uint32_t count)> const& take);

// Reads the rest of a block's decrypted payload, so that its digest is checked; throws
// UntrustworthyContainer when it does not match.
void verify_payload(cvsw::cvbv3::CvbBlock::DataSource& payload, std::size_t blockIndex);

// What `parse` finds in the container at `path`, or nothing at all once it proves untrustworthy.
template <typename Parse>
auto unless_untrustworthy(QString const& path, Parse const& parse) -> decltype(parse())
{
    try {
        return parse();
    } catch (UntrustworthyContainer const& error) {
        qWarning() << "Refusing the firmware file" << path << "-" << error.what();
        return {};
    }
}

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
// loaded is logged and visits nothing; a block whose visit throws is left out, except that an untrustworthy
// container ends the walk with its exception. Each failure's text is logged once, with the number of
// blocks that failed alike after it.
void walk_blocks(QString const& path, BlockWalk const& walk, BlockVisitor const& visit);

// Visits the checked metadata header of every readable block of the walk's type with the block's index,
// once the block's whole payload has matched its digest.
template <typename Header, typename Record>
void for_each_block_header(QString const& path, BlockWalk const& walk, BlockSecret const& secret,
                           Record const& record)
{
    walk_blocks(path, walk, [&](auto const& block, std::size_t index, auto const& generator) {
        cvsw::cvbv3::BlockReader<Header> const reader(block, generator, secret);
        verify_payload(*reader.dataSource(), index);
        record(index, *reader.metadataHeader());
    });
}

} // namespace fwup::detail
