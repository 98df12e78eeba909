// Loads a container and reads every block: stored, decrypted, and through the metadata-header reader of its
// type. The first input byte chooses what the rest is: the file itself (even), or a description of its
// blocks (odd), which the test fixture's writer turns into a container with every CRC, size and count right
// and every payload encrypted with its type's key, so that what lies past the checks is reached. A
// described container must load, and each described block whose header versions are the supported one
// must read back its header's fields and its image.
#include "cvsw/cvbv3/block_reader.h"
#include "cvsw/cvbv3/block_registry.h"
#include "cvsw/cvbv3/cvb_file.h"
#include "cvsw/cvbv3/metadata_headers.h"
#include "cvsw/cvbv3/raw_block_data_source.h"
#include "cvsw/cvbv3/skip_header_data_source.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/metadata_header_fields.h"
#include "tests/support/containers/container_builder.h"
#include "tests/support/containers/memory_sources.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <vector>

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

QByteArray drain(CvbBlock::DataSource& source)
{
    QByteArray read;
    std::uint8_t buffer[257];
    source.beginReadData();
    std::uint32_t emptyReads = 0;
    while (emptyReads < CvbBlock::MAX_ZERO_READS) {
        if (auto const got = source.readChunk(buffer, sizeof buffer); got != 0) {
            read.append(reinterpret_cast<char const*>(buffer), got);
            continue;
        }
        if (source.endOfData())
            break;
        ++emptyReads;
    }
    return read;
}

// The image after the header, as its reader gives it.
template <typename Header>
QByteArray read_header_and_image(std::shared_ptr<CvbBlock> const& block, BlockType const& type)
{
    BlockReader<Header> reader(block, type.generator, type.key);
    SkipHeaderDataSource image(Header::METADATA_SERIALISED_LENGTH, reader.dataSource());
    return drain(image);
}

// Whether the block's header and image were read, and its image.
struct ReadBlock {
    bool headerRead = false;
    QByteArray image;
};

ReadBlock read_block(std::shared_ptr<CvbBlock> const& block)
{
    RawBlockDataSource raw(block);
    drain(raw);

    auto const id = block->header().blockId();
    auto const type = block_types().find(id);
    if (type == block_types().end())
        return {};
    try {
        DecryptDataSource decrypt(std::make_shared<RawBlockDataSource>(block));
        decrypt.setSecret(type->second.key);
        decrypt.registerAuthGenerator(type->second.generator);
        drain(decrypt);
    } catch (std::exception const&) {
    }
    try {
        if (id == block_type_id("PLLMCP01"))
            return {true, read_header_and_image<pellam::v1::PellamControlPodHeader>(block, type->second)};
        if (id == block_type_id("PLLMOSA1"))
            return {true, read_header_and_image<tamber::v1::TamberCpuAppHeader>(block, type->second)};
        if (id == block_type_id("PLLMOSN1"))
            return {true, read_header_and_image<tamber::v1::TamberCpuNetHeaderFields>(block, type->second)};
        if (id == block_type_id("GRAPHAS1"))
            return {true, read_header_and_image<gfx::v1::GraphicalAssetsHeaderFields>(block, type->second)};
    } catch (std::exception const&) {
    }
    return {};
}

// A block built from its description, with its header's CRC written; `readable` when the program can read
// it back: its header passes its checks and its type has a key.
struct DescribedBlock {
    BlockTypeId id{};
    QByteArray header;
    QByteArray image;
    bool readable = false;
};

constexpr std::size_t MOST_DESCRIBED_BLOCKS = 8;

// The header of a described block; `readable` when it passes its checks.
template <typename Header> QByteArray described_header(std::span<std::uint8_t const>& input, bool& readable)
{
    auto const fields = input.first(std::min(input.size(), Header::METADATA_SERIALISED_LENGTH - 4));
    input = input.subspan(fields.size());
    auto const header = cvu::fuzz::with_crc<Header>(fields);
    try {
        Header::parse(cvu::fuzz::span_of(header));
        readable = true;
    } catch (std::exception const&) {
        readable = false;
    }
    return header;
}

// One record per block: its type (an index into the block types, one past them for a type without a key),
// its header's fields without the CRC, the length of its image and the image's bytes.
std::vector<DescribedBlock> read_description(std::span<std::uint8_t const> input)
{
    static BlockTypeId const TYPES[] = {block_type_id("PLLMCP01"), block_type_id("PLLMOSA1"),
                                        block_type_id("PLLMOSN1"), block_type_id("GRAPHAS1"),
                                        block_type_id("UNKNOWN1")};
    std::vector<DescribedBlock> blocks;
    while (input.size() >= 2 && blocks.size() < MOST_DESCRIBED_BLOCKS) {
        DescribedBlock block;
        auto const type = input[0] % std::size(TYPES);
        input = input.subspan(1);
        block.id = TYPES[type];
        bool readable = false;
        block.header = type == 1   ? described_header<tamber::v1::TamberCpuAppHeader>(input, readable)
                       : type == 0 ? described_header<pellam::v1::PellamControlPodHeader>(input, readable)
                                   : described_header<tamber::v1::TamberCpuNetHeaderFields>(input, readable);
        // A block of a type without a key is stored and never read.
        block.readable = readable && type < 4;
        if (input.empty())
            break;
        auto const imageLength = std::min<std::size_t>(input[0], input.size() - 1);
        block.image = cvu::fuzz::bytes_of(input.data() + 1, imageLength);
        input = input.subspan(1 + imageLength);
        blocks.push_back(std::move(block));
    }
    return blocks;
}

QByteArray build(std::vector<DescribedBlock> const& blocks)
{
    cvu::test::ContainerBuilder builder;
    for (auto const& block : blocks) {
        auto type = block_types().find(block.id);
        bool const known = type != block_types().end();
        // A type without a key is encrypted with another type's generator and an empty key.
        if (!known)
            type = block_types().begin();
        builder.add({block.id, block.header, block.image, known ? type->second.key : cvu::test::Key{},
                     type->second.generator});
    }
    return builder.build();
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
    if (size == 0)
        return 0;
    std::optional<std::vector<DescribedBlock>> described;
    if (data[0] % 2 == 1)
        described = read_description({data + 1, size - 1});
    auto const bytes = described ? build(*described) : cvu::fuzz::bytes_of(data + 1, size - 1);
    CvbFile file;
    try {
        file.loadFromFileSource(std::make_unique<cvu::test::ByteArrayFileSource>(bytes));
    } catch (std::exception const&) {
        if (described)
            std::abort();
        return 0;
    }
    if (described && file.blockCount() != described->size())
        std::abort();
    for (std::uint32_t i = 0; i < file.blockCount(); ++i) {
        auto const read = read_block(file.blockByIndex(i));
        if (described && (read.headerRead != (*described)[i].readable ||
                          (read.headerRead && read.image != (*described)[i].image)))
            std::abort();
    }
    return 0;
}
