// Loads arbitrary bytes as a container and reads every block: stored, decrypted, and through the
// metadata-header reader of its type.
#include "cvsw/cvbv3/block_reader.h"
#include "cvsw/cvbv3/block_registry.h"
#include "cvsw/cvbv3/cvb_file.h"
#include "cvsw/cvbv3/metadata_headers.h"
#include "cvsw/cvbv3/raw_block_data_source.h"
#include "cvsw/cvbv3/skip_header_data_source.h"
#include "fuzz/fuzz_support.h"
#include "tests/support/containers/container_builder.h"
#include "tests/support/containers/memory_sources.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>

namespace {

using namespace cvsw::cvbv3;

struct BlockType {
    std::shared_ptr<AuthResponseGenerator> generator;
    cvu::test::Key key;
};

// Generators and keys are read from the key material once; reading them per input would time the
// settings store instead of the container code.
std::map<BlockTypeId, BlockType> const& block_types()
{
    static auto const types = [] {
        std::map<BlockTypeId, BlockType> result;
        for (auto const& [id, factory] : globalBlockRegistry()) {
            cvu::test::Key key{};
            try {
                key = cvu::test::pellam_block_key(id);
            } catch (std::invalid_argument const&) {
            }
            result.emplace(id, BlockType{factory(), key});
        }
        return result;
    }();
    return types;
}

void drain(CvbBlock::DataSource& source)
{
    std::uint8_t buffer[257];
    source.beginReadData();
    std::uint32_t emptyReads = 0;
    while (emptyReads < CvbBlock::MAX_ZERO_READS) {
        if (source.readChunk(buffer, sizeof buffer) != 0)
            continue;
        if (source.endOfData())
            break;
        ++emptyReads;
    }
}

template <typename Header>
void read_header_and_image(std::shared_ptr<CvbBlock> const& block, BlockType const& type)
{
    BlockReader<Header> reader(block, type.generator, type.key);
    SkipHeaderDataSource image(Header::METADATA_SERIALISED_LENGTH, reader.dataSource());
    drain(image);
}

void read_block(std::shared_ptr<CvbBlock> const& block)
{
    RawBlockDataSource raw(block);
    drain(raw);

    auto const id = block->header().blockId();
    auto const type = block_types().find(id);
    if (type == block_types().end())
        return;
    try {
        DecryptDataSource decrypt(std::make_shared<RawBlockDataSource>(block));
        decrypt.setSecret(type->second.key);
        decrypt.registerAuthGenerator(type->second.generator);
        drain(decrypt);
    } catch (std::exception const&) {
    }
    try {
        if (id == block_type_id("PLLMCP01"))
            read_header_and_image<pellam::v1::PellamControlPodHeader>(block, type->second);
        else if (id == block_type_id("PLLMOSA1"))
            read_header_and_image<tamber::v1::TamberCpuAppHeader>(block, type->second);
        else if (id == block_type_id("PLLMOSN1"))
            read_header_and_image<tamber::v1::TamberCpuNetHeaderFields>(block, type->second);
        else if (id == block_type_id("GRAPHAS1"))
            read_header_and_image<gfx::v1::GraphicalAssetsHeaderFields>(block, type->second);
    } catch (std::exception const&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    cvu::fuzz::silence_logging();
    block_types();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    CvbFile file;
    try {
        file.loadFromFileSource(std::make_unique<cvu::test::ByteArrayFileSource>(
            QByteArray(reinterpret_cast<char const*>(data), static_cast<qsizetype>(size))));
    } catch (std::exception const&) {
        return 0;
    }
    for (std::uint32_t i = 0; i < file.blockCount(); ++i)
        read_block(file.blockByIndex(i));
    return 0;
}
