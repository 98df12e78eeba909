/*
 * Checks how a single block's image is taken out of a CVB container and written to a file. The
 * fixture builds one container with good and damaged blocks and puts known text into the output
 * file, so a test can tell an untouched output from a rewritten one. Failures are judged by the
 * false result together with the captured log messages. The final test skips the container and
 * hands the copying step a data source of its own.
 */
#include "cvsw/cvbv3/metadata_headers.h"
#include "fwup/firmware/block_to_file_extraction.h"
#include "tests/fwup/firmware/pellam_containers.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace firmware_test;
using cvu::test::ContainerBuilder;
using cvu::test::Damage;
using cvu::test::MessageCapture;
using ControlPodHeader = cvsw::cvbv3::pellam::v1::PellamControlPodHeader;
using GraphicsHeader = cvsw::cvbv3::gfx::v1::GraphicalAssetsHeaderFields;

// Pairs a block type's id with its key. Extraction needs both to fit the block, and the cases
// below break one at a time.
fwup::BlockTypeKey const CONTROL_POD_KEY{fwup::PELLAM_CONTROL_POD_BLOCK_ID,
                                         key(fwup::PELLAM_CONTROL_POD_BLOCK_ID)};
fwup::BlockTypeKey const GRAPHICS_KEY{fwup::GRAPHICAL_ASSETS_BLOCK_ID, key(fwup::GRAPHICAL_ASSETS_BLOCK_ID)};

class BlockToFileExtractionTest : public ::testing::Test {
public:
    void SetUp() override
    {
        // Block 0 is a good control pod with a 10000-byte image, block 1 is graphics with a header
        // and no image, and block 2 is a control pod like block 0 but with a bad header checksum.
        // The tests address blocks by these positions.
        ContainerBuilder builder;
        builder.add(control_pod(revisioned({6, 1, 0}, 0b10, 7, pairing(1)), controlPodImage))
            .add(graphics(pairing(1)))
            .add(with_bad_header_crc(
                control_pod(revisioned({6, 1, 0}, 0b10, 7, pairing(1)), controlPodImage)));
        // Kept in memory too, so tests can write damaged copies while the container itself stays
        // intact.
        bytes = builder.build();
        container = folder.filePath("firmware.cvb");
        ASSERT_TRUE(write_file(container, bytes));
        output = folder.filePath("image.bin");
        // The marker that shows whether a failed extraction touched the output.
        ASSERT_TRUE(write_file(output, "previous"));
    }

    QTemporaryDir folder;
    QByteArray const controlPodImage = image(10000, 1);
    QByteArray bytes;
    QString container;
    QString output;
    // Captures from construction on, so messages logged during SetUp would count as well.
    MessageCapture capture;
};

TEST_F(BlockToFileExtractionTest, WritesExactlyTheImageBehindTheHeader)
{
    // The old marker text is replaced rather than added to, and no header byte precedes the image.
    EXPECT_TRUE(fwup::extract_block_to_file<ControlPodHeader>(CONTROL_POD_KEY, container, 0, output));
    EXPECT_EQ(contents_of(output), controlPodImage);

    // A payload of the header alone gives an empty image.
    EXPECT_TRUE(fwup::extract_block_to_file<GraphicsHeader>(GRAPHICS_KEY, container, 1, output));
    EXPECT_TRUE(QFileInfo::exists(output));
    // The file held 10000 bytes from the first extraction, so being empty now shows that it was
    // truncated.
    EXPECT_EQ(contents_of(output), QByteArray());
}

// Each case must return false, end its log with the expected level and fragments, and leave the
// marker text in the output, which means the output may not be opened for writing until the block
// has been checked.
TEST_F(BlockToFileExtractionTest, FailuresBeforeTheCopyLogTheirCauseAndLeaveTheOutputAlone)
{
    struct Case {
        char const* name;
        std::function<bool(BlockToFileExtractionTest&)> extract;
        QStringList fragments;
        QtMsgType level;
    };
    Case const cases[] = {
        {"index past the last block",
         [](auto& t) {
             // The blocks are numbered 0 to 2, so 3 is the first index past the end.
             return fwup::extract_block_to_file<ControlPodHeader>(CONTROL_POD_KEY, t.container, 3, t.output);
         },
         {"CVB", "does not have block 3"},
         QtWarningMsg},
        {"block of another type",
         [](auto& t) {
             return fwup::extract_block_to_file<ControlPodHeader>(CONTROL_POD_KEY, t.container, 1, t.output);
         },
         {"Retrieved block blockId does not match expected blockId! Expected:  PLLMCP01  got:  GRAPHAS1"},
         QtDebugMsg},
        {"damaged header",
         [](auto& t) {
             // The container still loads with this block in it; the bad header shows only when the
             // block is read.
             return fwup::extract_block_to_file<ControlPodHeader>(CONTROL_POD_KEY, t.container, 2, t.output);
         },
         {"Failed to read block: Header checksum mis-matched."},
         QtWarningMsg},
        {"wrong secret",
         [](auto& t) {
             // The id is right and only the key belongs to another block type, so the id
             // comparison passes and reading the block fails.
             fwup::BlockTypeKey const wrong{fwup::PELLAM_CONTROL_POD_BLOCK_ID,
                                            key(fwup::PELLAM_CPUAPP_BLOCK_ID)};
             return fwup::extract_block_to_file<ControlPodHeader>(wrong, t.container, 0, t.output);
         },
         {"Failed to read block:"},
         QtWarningMsg},
        {"missing container",
         [](auto& t) {
             return fwup::extract_block_to_file<ControlPodHeader>(CONTROL_POD_KEY,
                                                                  t.folder.filePath("none.cvb"), 0, t.output);
         },
         {"Failed to load CVB @", "none.cvb\" - File does not exist"},
         QtWarningMsg},
        {"damaged container",
         [](auto& t) {
             auto const path = t.folder.filePath("damaged.cvb");
             // Block 2 is damaged while block 0 is requested: one bad data checksum makes the
             // whole container fail to load.
             write_file(path, cvu::test::damaged(t.bytes, Damage::BLOCK_DATA_CRC, 2));
             return fwup::extract_block_to_file<ControlPodHeader>(CONTROL_POD_KEY, path, 0, t.output);
         },
         {"Failed to load CVB @"},
         QtWarningMsg},
    };
    for (auto const& c : cases) {
        // Without this, a case that logs nothing would be judged by the message of the case before
        // it.
        capture.clear();
        EXPECT_FALSE(c.extract(*this)) << c.name;
        // The container library may log the cause first; the extraction's own message comes last.
        ASSERT_FALSE(capture.messages().empty()) << c.name;
        auto const& last = capture.messages().back();
        EXPECT_EQ(last.type, c.level) << c.name;
        for (auto const& fragment : c.fragments)
            EXPECT_TRUE(last.text.contains(fragment)) << c.name << ": " << last.text.toStdString();
        EXPECT_EQ(contents_of(output), "previous") << c.name;
    }
}

TEST_F(BlockToFileExtractionTest, ABlockTypeWithoutGeneratorIsAMisconfiguration)
{
    // A named object, so the block type stays without its generator until the test ends.
    BlockTypeOverride const missing(fwup::PELLAM_CONTROL_POD_BLOCK_ID);
    EXPECT_FALSE(fwup::extract_block_to_file<ControlPodHeader>(CONTROL_POD_KEY, container, 0, output));
    // Exactly one message is allowed, and nothing is cleared beforehand, so this also relies on
    // SetUp logging nothing.
    ASSERT_EQ(capture.messages().size(), 1U);
    EXPECT_EQ(capture.messages().front().type, QtCriticalMsg);
    EXPECT_EQ(capture.messages().front().text,
              "Misconfiguration: No AuthResponseGenerator for blocks of type \"PLLMCP01\"");
}

// Once copying has begun the output may already have been changed, so unlike the failures before
// the copy, its contents are not checked here.
TEST_F(BlockToFileExtractionTest, FailuresWhileCopyingAreFailedExtractions)
{
    // Extraction does not create the missing folder.
    auto const outputInMissingFolder = folder.filePath("absent/image.bin");
    EXPECT_FALSE(
        fwup::extract_block_to_file<ControlPodHeader>(CONTROL_POD_KEY, container, 0, outputInMissingFolder));
    EXPECT_TRUE(capture.contains("Could not open \"" + outputInMissingFolder + "\" - "));

    // The payload decrypts until its last cipher block, whose digest check throws in the middle of the copy.
    auto const altered = folder.filePath("altered.cvb");
    write_file(altered, cvu::test::damaged(bytes, Damage::ALTERED_PAYLOAD, 0));
    capture.clear();
    EXPECT_FALSE(fwup::extract_block_to_file<ControlPodHeader>(CONTROL_POD_KEY, altered, 0, output));
    EXPECT_TRUE(capture.contains("Failed to copy block 0 of")) << capture.texts().join('\n').toStdString();

    // Every byte written must reach the file: a full device fails the extraction.
    capture.clear();
    // On Linux this device opens normally and refuses every write for lack of space, so the error
    // appears only when data is written or flushed.
    EXPECT_FALSE(fwup::extract_block_to_file<ControlPodHeader>(CONTROL_POD_KEY, container, 0, "/dev/full"));
    EXPECT_TRUE(capture.contains("\"/dev/full\" - ")) << capture.texts().join('\n').toStdString();
}

// A source that keeps delivering nothing without reaching its end.
class StalledSource : public cvsw::cvbv3::CvbBlock::DataSource {
public:
    void beginReadData() override {}
    void endReadData() override {}
    // Zero bytes while endOfData stays false is what makes the stall: a loop that watched
    // endOfData alone would never finish.
    std::uint32_t readChunk(std::uint8_t*, std::uint32_t) override { return 0; }
    // A copy that sizes its reads by this hint must cope with zero as well.
    std::uint32_t chunkSizeHint() const override { return 0; }
    bool endOfData() const override { return false; }
};

// If the copy lost its check for empty reads, this test would hang rather than report a failed
// expectation.
TEST_F(BlockToFileExtractionTest, ASourceThatStallsEndsTheCopy)
{
    StalledSource stalled;
    EXPECT_FALSE(fwup::detail::copy_image_to_file(stalled, container, 0, output));
    EXPECT_TRUE(capture.contains("The image stopped delivering bytes before its end."));
}

} // namespace
