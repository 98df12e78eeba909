#include "fwup/firmware/container_blocks.h"

#include "cvsw/cvbv3/file_source.h"

#include <QDebug>

#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

namespace fwup::detail {

namespace {
constexpr std::uint32_t READ_CHUNK_SIZE = 4096;
} // namespace

std::shared_ptr<cvsw::cvbv3::AuthResponseGenerator> generator_for(cvsw::cvbv3::BlockTypeId const& blockId)
{
    auto const& registry = cvsw::cvbv3::globalBlockRegistry();
    auto const found = registry.find(blockId);
    if (found == registry.end())
        return nullptr;
    return found->second();
}

std::unique_ptr<cvsw::cvbv3::CvbFile> load_container(QString const& path)
{
    auto file = std::make_unique<cvsw::cvbv3::CvbFile>();
    file->loadFromFileSource(std::make_unique<cvsw::cvbv3::QFileSource>(path));
    return file;
}

Version to_version(cvsw::cvbv3::SoftwareVersion const& version)
{
    return {version.major, version.minor, version.patch};
}

void for_each_supported_hardware_version(QString const& path, std::size_t blockIndex, std::uint32_t mask,
                                         std::function<void(std::uint32_t)> const& add)
{
    for (std::uint32_t bit = 0; bit < 32; ++bit) {
        if ((mask >> bit & 1U) == 0)
            continue;
        qDebug() << "Adding block" << blockIndex << "from" << path << "which supports HW version" << bit;
        add(bit);
    }
}

void read_to_end(cvsw::cvbv3::CvbBlock::DataSource& source,
                 std::function<void(std::uint8_t const* bytes, std::uint32_t count)> const& take)
{
    std::vector<std::uint8_t> buffer(READ_CHUNK_SIZE);
    std::uint32_t emptyReads = 0;
    while (!source.endOfData()) {
        auto const count = source.readChunk(buffer.data(), READ_CHUNK_SIZE);
        if (count == 0) {
            // A source that keeps returning nothing before its end would hold the reader forever.
            if (++emptyReads == cvsw::cvbv3::CvbBlock::MAX_ZERO_READS)
                throw std::runtime_error("The image stopped delivering bytes before its end.");
            continue;
        }
        emptyReads = 0;
        take(buffer.data(), count);
    }
}

void verify_payload(cvsw::cvbv3::CvbBlock::DataSource& payload, std::size_t blockIndex)
{
    try {
        read_to_end(payload, [](std::uint8_t const*, std::uint32_t) {});
    } catch (std::exception const& error) {
        throw UntrustworthyContainer("block " + std::to_string(blockIndex) + ": " + error.what());
    }
}

void walk_blocks(QString const& path, BlockWalk const& walk, BlockVisitor const& visit)
{
    auto const generator = generator_for(walk.blockId);
    if (!generator) {
        qCritical("%s", walk.missingGeneratorMessage);
        return;
    }
    std::unique_ptr<cvsw::cvbv3::CvbFile> file;
    try {
        file = load_container(path);
    } catch (std::exception const& error) {
        qDebug() << "Failed to load CVB for parsing:" << error.what();
        return;
    }
    for (std::size_t i = 0; i < file->blockCount(); ++i) {
        auto const block = file->blockByIndex(i);
        if (!block)
            return;
        if (block->header().blockId() != walk.blockId)
            continue;
        try {
            visit(block, file->lookupBlockIndex(block.get()), generator);
        } catch (UntrustworthyContainer const&) {
            throw;
        } catch (std::exception const& error) {
            QDebug(walk.blockFailureLevel) << walk.blockFailureMessage << error.what();
        }
    }
}

} // namespace fwup::detail
