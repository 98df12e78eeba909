/*
 * Checks the container format in both directions against a file computed outside the C++ code. The
 * writer must turn the plaintext and key into exactly the stored bytes, and the reader must get
 * the header fields and the image back from them. Both directions use the same key and generator,
 * and both split the plaintext at byte 53.
 */
#include "cvsw/cvbv3/block_reader.h"
#include "cvsw/cvbv3/block_registry.h"
#include "cvsw/cvbv3/cvb_file.h"
#include "cvsw/cvbv3/metadata_headers.h"
#include "cvsw/cvbv3/skip_header_data_source.h"
#include "tests/cvsw/cvbv3/cvbv3_test_helpers.h"
#include "tests/support/containers/container_builder.h"

#include <QFile>

#include <gtest/gtest.h>

// data/vector.cvb is computed by data/make_vector.py from the format's formulas alone; these values are
// the script's inputs.
namespace {

using namespace cvsw::cvbv3;

// A file that cannot be opened fails the test here but still returns, so the comparisons after it
// fail as well.
QByteArray read_data(char const* name)
{
    QFile file(QStringLiteral(CVU_CVBV3_TEST_DATA "/") + QLatin1String(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return file.readAll();
}

// Counts up from 0x40: 0x40, 0x41, 0x42 and so on.
cvu::test::Key vector_key()
{
    cvu::test::Key key;
    for (std::size_t i = 0; i < key.size(); ++i)
        key[i] = static_cast<std::uint8_t>(0x40 + i);
    return key;
}

std::shared_ptr<AuthResponseGenerator> vector_generator()
{
    return std::make_shared<FixedSecretAuthResponseGenerator>("vector label", "vector secret");
}

TEST(IndependentVector, TheWriterProducesItsBytes)
{
    auto const plaintext = read_data("vector_plaintext.bin");
    // The first 53 bytes and the remainder are handed over as separate parts, and the block is
    // expected to hold them joined.
    auto const written = cvu::test::ContainerBuilder()
                             .setBuildDescription("vector container")
                             .add({block_type_id("PLLMCP01"), plaintext.left(53), plaintext.mid(53),
                                   vector_key(), vector_generator(), "vector block"})
                             .build();
    // Hex text keeps a failed comparison of binary data readable.
    EXPECT_EQ(written.toHex(), read_data("vector.cvb").toHex());
}

TEST(IndependentVector, TheReaderRecoversItsPlaintext)
{
    auto const plaintext = read_data("vector_plaintext.bin");
    auto const file = cvbv3_test::load(read_data("vector.cvb"));
    ASSERT_EQ(file->blockCount(), 1u);
    BlockReader<pellam::v1::PellamControlPodHeader> const reader(file->blockByIndex(0), vector_generator(),
                                                                 vector_key());
    auto const& header = *reader.metadataHeader();
    EXPECT_EQ(header.product.softwareVersion.minor, 44);
    EXPECT_EQ(header.product.supportedHardwareVersions, 0b1010u);
    EXPECT_EQ(header.compatibilityId, 0x1234);

    // Skips the 53 header bytes, so what is read starts where plaintext.mid(53) does.
    SkipHeaderDataSource image(53, reader.dataSource());
    image.beginReadData();
    EXPECT_EQ(cvbv3_test::read_all(image, 10), plaintext.mid(53));
}

} // namespace
