/*
 * Tests reading the metadata header that leads a block's decrypted payload, and streaming the
 * image behind it. Each test builds a container in memory, loads it and constructs a `BlockReader`
 * for one header type; construction decrypts and checks the header, so header errors are thrown
 * there. The image is then read from the reader's data source through a wrapper that skips the
 * header. Damage to the image shows only at the end of that stream.
 */
#include "cvsw/cvbv3/block_reader.h"
#include "cvsw/cvbv3/block_registry.h"
#include "cvsw/cvbv3/metadata_headers.h"
#include "cvsw/cvbv3/skip_header_data_source.h"
#include "tests/cvsw/cvbv3/cvbv3_test_helpers.h"
#include "tests/support/containers/container_builder.h"

#include <gtest/gtest.h>

namespace {

using namespace cvsw::cvbv3;
using cvbv3_test::load;
using cvbv3_test::pattern;
using cvbv3_test::read_all;
using cvbv3_test::throws;
using cvu::test::pellam_block_key;
using cvu::test::revisioned_metadata_header;
using cvu::test::short_metadata_header;

// The block ids select the registry entry and the key, and each test pairs them with the header
// type expected in that block.
auto const CONTROL_POD = block_type_id("PLLMCP01");
auto const CPUAPP = block_type_id("PLLMOSA1");
auto const CPUNET = block_type_id("PLLMOSN1");
auto const GRAPHICS = block_type_id("GRAPHAS1");

// A one-block container whose decrypted payload is `plaintext`, loaded.
std::unique_ptr<CvbFile> container_of(BlockTypeId const& id, QByteArray const& plaintext)
{
    // The whole plaintext goes in as the metadata part and the image part stays empty, so a test
    // can cut or alter the header freely. The key has to be the one `reader_of` derives from the
    // same id.
    return load(cvu::test::ContainerBuilder().add({id, plaintext, {}, pellam_block_key(id)}).build());
}

template <typename Header>
BlockReader<Header> reader_of(CvbFile const& file, BlockTypeId const& id)
{
    // The header type is chosen by the caller and is not derived from the id, so both must be kept
    // in step. Constructing the reader is enough to trigger all header checks.
    return BlockReader<Header>(file.blockByIndex(0), globalBlockRegistry().at(id)(), pellam_block_key(id));
}

// Consecutive values from `first`, so an id read from a wrong offset does not compare equal.
PairingId pairing(std::uint8_t first)
{
    PairingId id{};
    for (std::size_t i = 0; i < id.size(); ++i)
        id[i] = static_cast<std::uint8_t>(first + i);
    return id;
}

TEST(BlockReader, ReadsARevisionedHeaderAndLeavesTheImageToStream)
{
    cvu::test::RevisionedHeaderSpec spec;
    // Each field gets its own value, so that two fields swapped in parsing would fail the
    // comparisons below.
    spec.softwareVersion = {3, 44, 2};
    spec.supportedHardwareVersions = 0b1010;
    spec.pairingId = pairing(9);
    spec.compatibilityId = 0xBEEF;
    auto const file = container_of(CONTROL_POD, revisioned_metadata_header(spec) + pattern(5000));
    auto const reader = reader_of<pellam::v1::PellamControlPodHeader>(*file, CONTROL_POD);

    ASSERT_TRUE(reader.metadataHeader());
    auto const& header = *reader.metadataHeader();
    EXPECT_EQ(header.product.softwareVersion.major, 3);
    EXPECT_EQ(header.product.softwareVersion.minor, 44);
    EXPECT_EQ(header.product.softwareVersion.patch, 2);
    EXPECT_EQ(header.product.supportedHardwareVersions, 0b1010u);
    EXPECT_EQ(header.pairingId, pairing(9));
    EXPECT_EQ(header.compatibilityId, 0xBEEF);

    // The reader's source delivers the payload from its first byte, metadata included, although
    // the reader has already parsed that part. The header length is therefore skipped here to
    // reach the image.
    SkipHeaderDataSource image(pellam::v1::PellamControlPodHeader::METADATA_SERIALISED_LENGTH,
                               reader.dataSource());
    // Needed after construction as well: it starts the stream again from the beginning of the
    // payload, and the skipping wrapper drops the header at this point.
    image.beginReadData();
    EXPECT_EQ(read_all(image, 4096), pattern(5000));
}

TEST(BlockReader, ReadsShortHeadersAndHeadersWithoutImage)
{
    cvu::test::ShortHeaderSpec spec;
    spec.pairingId = pairing(200);
    // The payload ends with the header, so the reader must not depend on any image bytes following
    // it. The second half checks the same for a revisioned header with default values.
    auto const file = container_of(GRAPHICS, short_metadata_header(spec));
    auto const reader = reader_of<gfx::v1::GraphicalAssetsHeaderFields>(*file, GRAPHICS);
    EXPECT_EQ(reader.metadataHeader()->pairingId, pairing(200));

    auto const pod = container_of(CPUAPP, revisioned_metadata_header({}));
    EXPECT_NO_THROW(reader_of<tamber::v1::TamberCpuAppHeader>(*pod, CPUAPP));
}

TEST(BlockReader, ChecksVersionsBeforeTheChecksum)
{
    auto revisioned = [](std::uint32_t headerVersion, std::uint32_t extendedVersion) {
        cvu::test::RevisionedHeaderSpec spec;
        spec.headerVersion = headerVersion;
        spec.extendedHeaderVersion = extendedVersion;
        return revisioned_metadata_header(spec);
    };
    auto shortHeader = [](std::uint32_t version) {
        cvu::test::ShortHeaderSpec spec;
        spec.headerVersion = version;
        return short_metadata_header(spec);
    };
    // Flips one bit after the header has been built, so the checksum stored in it no longer fits
    // the fields.
    auto corrupted = [](QByteArray header, int offset) {
        header[offset] = static_cast<char>(header[offset] ^ 1);
        return header;
    };
    struct Case {
        char const* name;
        BlockTypeId id;
        QByteArray plaintext;
        // The reader is a template, so each case carries a function that fixes the header type;
        // this lets one table cover all four.
        std::function<void(CvbFile const&)> read;
        char const* message;
    };
    auto const readPod = [](CvbFile const& f) {
        reader_of<pellam::v1::PellamControlPodHeader>(f, CONTROL_POD);
    };
    auto const readApp = [](CvbFile const& f) {
        reader_of<tamber::v1::TamberCpuAppHeader>(f, CPUAPP);
    };
    auto const readNet = [](CvbFile const& f) {
        reader_of<tamber::v1::TamberCpuNetHeaderFields>(f, CPUNET);
    };
    auto const readGfx = [](CvbFile const& f) {
        reader_of<gfx::v1::GraphicalAssetsHeaderFields>(f, GRAPHICS);
    };
    // Three groups: a wrong version has to be named by its own message, each header type having
    // its own; an altered field with valid versions has to reach the checksum; a header cut short
    // has to fail on its length. The 64 bytes after the headers in the first two groups keep the
    // length check out of play.
    Case const cases[] = {
        {"common version 2", CONTROL_POD, revisioned(2, 1) + pattern(64), readPod,
         "Mis-matched block header version."},
        {"pod extended version 2", CONTROL_POD, revisioned(1, 2) + pattern(64), readPod,
         "Mis-matched block Pellam CP header version."},
        {"app extended version 2", CPUAPP, revisioned(1, 2) + pattern(64), readApp,
         "Mis-matched block Tamber CPUAPP header version."},
        {"net version 0", CPUNET, shortHeader(0) + pattern(64), readNet,
         "Mis-matched block for CPUNET header version."},
        {"graphics version 0", GRAPHICS, shortHeader(0) + pattern(64), readGfx,
         "Mis-matched block for Graphical Assets header version."},
        {"hardware mask byte", CONTROL_POD, corrupted(revisioned(1, 1), 8) + pattern(64), readPod,
         "Header checksum mis-matched."},
        {"compatibility byte", CPUAPP, corrupted(revisioned(1, 1), 48) + pattern(64), readApp,
         "Header checksum mis-matched."},
        {"pairing byte", CPUNET, corrupted(shortHeader(1), 20) + pattern(64), readNet,
         "Header checksum mis-matched."},
        {"52 bytes", CONTROL_POD, revisioned(1, 1).left(52), readPod,
         "Bytes read does not match the expected metadata header length."},
        {"39 bytes", GRAPHICS, shortHeader(1).left(39), readGfx,
         "Bytes read does not match the expected metadata header length."},
    };
    for (auto const& c : cases) {
        // Loading stays outside the expectation: the container itself is well formed, and the
        // error has to come from reading the block's metadata.
        auto const file = container_of(c.id, c.plaintext);
        EXPECT_TRUE(throws<std::runtime_error>([&] { c.read(*file); }, c.message)) << c.name;
    }
}

TEST(BlockReader, RefusesANullBlockAndAWrongKey)
{
    EXPECT_TRUE(throws<std::runtime_error>(
        [] {
            BlockReader<gfx::v1::GraphicalAssetsHeaderFields>(nullptr, globalBlockRegistry().at(GRAPHICS)(),
                                                              pellam_block_key(GRAPHICS));
        },
        "Invalid block provided to the block reader."));

    // The block is encrypted with a key from another key set than the one `reader_of` uses. The
    // crypto header already gives this away, so the error is about the response digest and not
    // about garbled metadata.
    auto const file = load(cvu::test::ContainerBuilder()
                               .add({CONTROL_POD, revisioned_metadata_header({}), pattern(10),
                                     pellam_block_key(CONTROL_POD, cvu::test::KeySet::PRODUCTION)})
                               .build());
    EXPECT_TRUE(
        throws<std::runtime_error>([&] { reader_of<pellam::v1::PellamControlPodHeader>(*file, CONTROL_POD); },
                                   "Crypto header response digest mis-matched."));
}

TEST(BlockReader, AnAlteredImageFailsItsDigestWhenTheStreamEnds)
{
    auto const container = cvu::test::ContainerBuilder()
                               .add({CONTROL_POD, revisioned_metadata_header({}), pattern(5000),
                                     pellam_block_key(CONTROL_POD)})
                               .build();
    auto const file = load(cvu::test::damaged(container, cvu::test::Damage::ALTERED_PAYLOAD));
    // Must succeed, since only the image was altered and the metadata in front of it still passes
    // its checks.
    auto const reader = reader_of<pellam::v1::PellamControlPodHeader>(*file, CONTROL_POD);
    SkipHeaderDataSource image(53, reader.dataSource());
    image.beginReadData();
    // The digest covers the whole payload and can be compared only after the last block, by which
    // time altered image bytes have been handed out. A consumer must therefore not act on the
    // image until the stream has ended without an exception.
    EXPECT_TRUE(throws<std::runtime_error>([&] { read_all(image, 4096); }, "Payload digest mis-matched."));
}

TEST(MetadataHeaders, AFieldBeyondTheBufferIsReportedAsRunningOutOfData)
{
    auto const header = short_metadata_header({});
    // The span only views `header`, which has to stay alive. Twenty bytes hold the version but not
    // the complete header, so parsing gets past the version check and then runs out.
    auto const bytes = std::span(reinterpret_cast<std::uint8_t const*>(header.constData()), 20);
    EXPECT_TRUE(throws<std::runtime_error>([&] { parse_short_header(bytes, "version"); },
                                           "Ran out of data when reading RXA metadata header"));
    // Two bytes cannot even hold the version, and this is reported with the version message
    // supplied by the caller, not with the one about running out of data.
    EXPECT_TRUE(
        throws<std::runtime_error>([&] { parse_short_header(bytes.first(2), "version"); }, "version"));
}

} // namespace
