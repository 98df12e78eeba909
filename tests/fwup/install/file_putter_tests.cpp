/*
 * Sends files to an emulated pod in chunks and checks the bytes stored, the offsets sent, the
 * progress reported and which end callback ran. The pod acknowledges a chunk with the offset it
 * expects next; the putter goes on from there, and an empty chunk at the file's size closes the
 * transfer. Most tests use put(), which starts a transfer and runs the event loop until it has
 * ended. Others set the pod to acknowledge wrongly, stay silent or refuse, and the last sends a
 * file over a HID connection.
 */
#include "cvsw/vorlat/control/command_ids.h"
#include "cvsw/vorlat/control/control_message.h"
#include "cvsw/vorlat/hid/hid_api.h"
#include "fwup/connection/hid_connection_mechanism_factory.h"
#include "fwup/connection/vorlat_connection.h"
#include "fwup/conversation/operator_user_login_agent.h"
#include "fwup/install/file_putter.h"
#include "tests/fwup/install/install_fixture.h"
#include "tests/support/emulated_pellam_detector.h"
#include "tests/support/message_capture.h"
#include "tests/support/registered_password_generators.h"
#include "tests/support/scoped_registration.h"

#include <QTimer>

#include <gtest/gtest.h>

#include <limits>

namespace {

using cvsw::vorlat::control::FilePutLpdChunkCommand;
using cvu::test::InstallFixture;
using cvu::test::MessageCapture;
using cvu::test::RunRecord;
namespace file_id = cvsw::corvane::file_id;

constexpr std::uint16_t CHUNK = 1024;
// Counts the sends of one chunk in total, the first included, not the resends after it.
constexpr unsigned ATTEMPTS = 3;
constexpr std::uint64_t TIMEOUT_MS = 100;

struct FilePutterTest : InstallFixture {
    // The pod answers chunks with an error unless an operator is logged in, so the fixture logs
    // one in for all tests.
    FilePutterTest() { pod.setOperatorLoggedIn(true); }

    RunRecord put(QString const& path, cvsw::corvane::FileId id = file_id::CONTROL_POD_FIRMWARE)
    {
        RunRecord run;
        putter.start(run.onDone(), run.onProgress(), run.onFailure(), path, id);
        // A transfer that neither completes nor fails is reported here once the limit has passed,
        // but the record is still returned, so the caller's own checks run as well.
        EXPECT_TRUE(QTest::qWaitFor([&] { return run.ended(); }, WAIT_LIMIT_MS));
        return run;
    }
    // The offsets of the chunks sent, and their lengths.
    std::vector<std::pair<std::uint32_t, std::size_t>> chunks() const
    {
        // Lists chunks as they arrived, so one that was resent appears again, as do those of an
        // earlier put() in the same test.
        std::vector<std::pair<std::uint32_t, std::size_t>> sent;
        for (auto const& command : received(FilePutLpdChunkCommand::ID)) {
            // The parameters start after the first three bytes. The message must be at least that
            // long, because the unsigned subtraction would otherwise wrap to a huge length.
            cvsw::BigEndianByteExtractor in(command.message.data() + 3, command.message.size() - 3);
            auto const decoded =
                cvsw::vorlat::control::decode_command<FilePutLpdChunkCommand>(in, command.mode);
            sent.emplace_back(decoded->offset, decoded->data.bytes.size());
        }
        return sent;
    }

    fwup::FilePutter putter{centre, CHUNK, ATTEMPTS, TIMEOUT_MS, TIMEOUT_MS};
};

// Gives a file size with the chunks expected as offset and length, and the percentages expected in
// order.
struct SizeCase {
    qsizetype size;
    std::vector<std::pair<std::uint32_t, std::size_t>> chunks;
    std::vector<int> progress;
};

struct FilePutterSizes : FilePutterTest, testing::WithParamInterface<SizeCase> {};

TEST_P(FilePutterSizes, StoresTheFileByteForByteInChunksTheUnitAcknowledges)
{
    auto const content = patterned(GetParam().size);
    auto const run = put(writeFile("image.bin", content));

    EXPECT_EQ(run.done, 1);
    EXPECT_EQ(run.failed, 0);
    EXPECT_EQ(complete_file(pod, file_id::CONTROL_POD_FIRMWARE), content);
    EXPECT_EQ(chunks(), GetParam().chunks);
    EXPECT_EQ(run.progress, GetParam().progress);
}

// For 3000 bytes the chunks start at 0, 1024 and 2048, the last with 952 bytes, and an empty one
// at 3000 closes the file. Progress is 1024/3000 = 34 and 2048/3000 = 68, rounded down, then 100;
// the closing chunk adds no report. An empty file is just the closing chunk, with no progress at
// all. Sizes that are a multiple of 1024 need the closing chunk too, as a full chunk does not show
// that the file ends.
INSTANTIATE_TEST_SUITE_P(
    Sizes, FilePutterSizes,
    testing::Values(SizeCase{0, {{0, 0}}, {}}, SizeCase{1, {{0, 1}, {1, 0}}, {100}},
                    SizeCase{1024, {{0, 1024}, {1024, 0}}, {100}},
                    SizeCase{2048, {{0, 1024}, {1024, 1024}, {2048, 0}}, {50, 100}},
                    SizeCase{3000, {{0, 1024}, {1024, 1024}, {2048, 952}, {3000, 0}}, {34, 68, 100}}));

TEST_F(FilePutterTest, AUnitThatAcknowledgesTheCompletionWithTheSizeCompletesItToo)
{
    // With the pod's usual reply the same 2048 bytes report 50 and 100 once, as the size cases
    // show.
    pod.setCompletionAcknowledgesSize(true);
    auto const content = patterned(2048);
    auto const run = put(writeFile("image.bin", content));

    EXPECT_EQ(run.done, 1);
    EXPECT_EQ(complete_file(pod, file_id::CONTROL_POD_FIRMWARE), content);
    // The last acknowledgement is exact, so it reports again.
    EXPECT_EQ(run.progress, (std::vector<int>{50, 100, 100}));
}

TEST_F(FilePutterTest, ALowerAcknowledgedOffsetIsSentAgainFromThere)
{
    // The first acknowledgement is exact and the second is 100 short: 2048 - 100 = 1948. The third
    // chunk must start there, and as 1052 bytes remain, it is a full one.
    pod.acknowledgeOffsetOff(-100, 1, 1);
    auto const content = patterned(3000);
    auto const run = put(writeFile("image.bin", content));

    EXPECT_EQ(run.done, 1);
    EXPECT_EQ(complete_file(pod, file_id::CONTROL_POD_FIRMWARE), content);
    auto const sent = chunks();
    ASSERT_GE(sent.size(), 3u);
    EXPECT_EQ(sent[2], (std::pair<std::uint32_t, std::size_t>{1948, 1024}));
}

TEST_F(FilePutterTest, ThreeShortAcknowledgementsInARowAreToleratedAndTheFourthFails)
{
    // Short acknowledgements need not concern the same chunk: the first gives 1023 instead of
    // 1024, the putter moves on from there, and the next one short still adds to the count.
    pod.acknowledgeOffsetOff(-1, 3);
    auto const content = patterned(2000);
    EXPECT_EQ(put(writeFile("tolerated.bin", content)).done, 1);
    EXPECT_EQ(complete_file(pod, file_id::CONTROL_POD_FIRMWARE), content);

    // Created after the first transfer, so the message checked below can come from the second
    // alone.
    MessageCapture messages;
    pod.acknowledgeOffsetOff(-1, 4);
    auto const run = put(writeFile("refused.bin", content));
    EXPECT_EQ(run.failed, 1);
    EXPECT_TRUE(messages.contains("Exceeded retransmissions of packet at"));
}

TEST_F(FilePutterTest, ShortAcknowledgementsSpreadThroughALargeFileAreTolerated)
{
    // Every other acknowledgement short, eight in all, but never two in a row: each exact one starts the
    // count again.
    pod.acknowledgeOffsetOff(-1, 8, 0, 2);
    // Eight is well above the three in a row that are tolerated, so a count over the whole file
    // would wrongly fail this transfer.
    auto const content = patterned(12 * CHUNK);
    auto const run = put(writeFile("image.bin", content));
    EXPECT_EQ(run.done, 1);
    EXPECT_EQ(complete_file(pod, file_id::CONTROL_POD_FIRMWARE), content);
}

TEST_F(FilePutterTest, AUnitThatKeepsTakingBackWhatItAcknowledgedIsGivenUp)
{
    // Every other acknowledgement throws away the chunk before as well, so each exact one that follows
    // starts the count of short ones again while the transfer never gets past the second chunk.
    pod.acknowledgeOffsetOff(-2 * CHUNK, std::numeric_limits<unsigned>::max(), 0, 2);
    // The limit on short acknowledgements in a row cannot end this transfer, so a separate limit
    // on passes over the file has to. The message shows which of the two gave up.
    MessageCapture messages;
    auto const run = put(writeFile("image.bin", patterned(4 * CHUNK)));
    EXPECT_EQ(run.failed, 1);
    EXPECT_TRUE(messages.contains("The unit keeps taking back what it acknowledged"));
    // Three passes over the four chunks and the closing one, and the short acknowledgements tolerated.
    EXPECT_LE(chunks().size(),
              fwup::FilePutter::MAX_PASSES * (4 + 1) + fwup::FilePutter::MAX_RESENDS_IN_A_ROW + 1);
}

TEST_F(FilePutterTest, AHigherAcknowledgedOffsetFails)
{
    MessageCapture messages;
    // The first chunk ends at 1024 but the unit claims 1034, ten bytes it was never sent. Going on
    // from there would leave a gap in the file, so this fails instead of being resent.
    pod.acknowledgeOffsetOff(+10);
    auto const run = put(writeFile("image.bin", patterned(3000)));

    EXPECT_EQ(run.failed, 1);
    EXPECT_EQ(run.done, 0);
    EXPECT_TRUE(messages.contains("File offset mismatch 1034 instead of 1024"));
}

TEST_F(FilePutterTest, ALostReplyIsResentAndAUnitThatNeverAnswersFailsAfterTheAttempts)
{
    pod.dropFirstRequests(1);
    auto const content = patterned(1500);
    EXPECT_EQ(put(writeFile("image.bin", content)).done, 1);
    EXPECT_EQ(complete_file(pod, file_id::CONTROL_POD_FIRMWARE), content);

    pod.setSilent(true);
    // The pod's record still holds the chunks of the first transfer, so they are subtracted.
    auto const before = received(FilePutLpdChunkCommand::ID).size();
    auto const run = put(writeFile("again.bin", content));
    EXPECT_EQ(run.failed, 1);
    EXPECT_EQ(received(FilePutLpdChunkCommand::ID).size() - before, ATTEMPTS);
}

TEST_F(FilePutterTest, AFileThatCannotBeOpenedFailsAtOnce)
{
    RunRecord run;
    putter.start(run.onDone(), run.onProgress(), run.onFailure(), folder.filePath("missing.bin"),
                 file_id::CONTROL_POD_FIRMWARE);
    // Checked without running the event loop: the failure must be reported from within start()
    // itself.
    EXPECT_EQ(run.failed, 1);
    EXPECT_TRUE(pod.received().empty());
}

TEST_F(FilePutterTest, AnErrorReplyFails)
{
    pod.setOperatorLoggedIn(false);
    EXPECT_EQ(put(writeFile("image.bin", patterned(10))).failed, 1);
}

TEST_F(FilePutterTest, AProgressCallbackThatThrowsEndsTheTransferAsAFailure)
{
    RunRecord run;
    // The exception is thrown while the putter handles an acknowledgement. It must be caught there
    // and turned into the failure callback, since Qt does not support exceptions that pass through
    // its event loop.
    putter.start(
        run.onDone(), [](fwup::Percent) { throw std::runtime_error("broken bar"); }, run.onFailure(),
        writeFile("image.bin", patterned(3000)), file_id::CONTROL_POD_FIRMWARE);
    ASSERT_TRUE(QTest::qWaitFor([&] { return run.ended(); }, WAIT_LIMIT_MS));
    EXPECT_EQ(run.failed, 1);
    // The putter must be idle after the failure, not left as if the transfer were still running.
    EXPECT_FALSE(putter.isBusy());
}

TEST_F(FilePutterTest, AFileThatShrinksUnderTheTransferFailsInsteadOfEndingShort)
{
    // Larger than what one read of the file keeps, so that the shrinking shows.
    auto const path = writeFile("image.bin", patterned(40000));
    RunRecord run;
    putter.start(
        run.onDone(),
        [&](fwup::Percent) {
            // Runs from the first progress report on, while most of the 40000 bytes are still to
            // be read. Later calls set the same size again and change nothing.
            QFile file(path);
            file.resize(1500);
        },
        run.onFailure(), path, file_id::CONTROL_POD_FIRMWARE);
    ASSERT_TRUE(QTest::qWaitFor([&] { return run.ended(); }, WAIT_LIMIT_MS));
    EXPECT_EQ(run.failed, 1);
    // Chunks have been stored by now, but no closing one may follow, or the pod would take the
    // shortened file for a whole one.
    EXPECT_FALSE(pod.storedFile(file_id::CONTROL_POD_FIRMWARE)->complete);
}

TEST_F(FilePutterTest, EmptyCallbacksAreRefused)
{
    RunRecord run;
    // The file "x" need not exist. An empty callback is a caller's error and is thrown, not
    // reported through onFailure, which in the third case is the one that is empty.
    EXPECT_THROW(putter.start({}, run.onProgress(), run.onFailure(), "x", 1), std::invalid_argument);
    EXPECT_THROW(putter.start(run.onDone(), {}, run.onFailure(), "x", 1), std::invalid_argument);
    EXPECT_THROW(putter.start(run.onDone(), run.onProgress(), {}, "x", 1), std::invalid_argument);
}

// The owner pumps its link every 10 ms, as the workers that hold a putter do.
TEST(FilePutterOverHid, PutsAFileThroughTheRealHidConnection)
{
    // The bus, the override and the factory must exist before the connection is established, and
    // being declared first, they are destroyed after it.
    cvu::test::FakeHidBus bus;
    cvsw::vorlat::ScopedHidApiOverride hid(bus);
    cvu::test::ScopedRegistration<fwup::ConnectionMechanismFactory> factory(
        fwup::vorlat_connection_mechanism_factory_registry(),
        QSharedPointer<fwup::HidConnectionMechanismFactory>::create());
    cvu::test::EmulatedPellamDetector detector(bus, "/dev/put");
    detector.pod().setFirmware(cvu::test::EmulatedControlPod::Firmware::BOOTLOADER);
    detector.pod().setOperatorLoggedIn(true);

    auto connection = fwup::VorlatConnection::establishConnection(detector.location());
    ASSERT_TRUE(connection);
    auto centre = std::make_shared<cvsw::vorlat::ControlCentre>();
    // The putter talks through the centre alone, so the centre has to be attached to the
    // connection before the transfer starts.
    connection->addControlCentre(centre);
    QTimer pump;
    QObject::connect(&pump, &QTimer::timeout, &pump, [&] { connection->process(); });
    pump.start(10);

    QTemporaryDir folder;
    auto const content = InstallFixture::patterned(5000, 7);
    QFile file(folder.filePath("gfx.bin"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
    // Closing writes out what QFile still buffers, so that the putter finds all 5000 bytes.
    file.close();

    // Longer timeouts than in the fixture, as replies here wait for the 10 ms pump as well.
    fwup::FilePutter putter(centre, CHUNK, ATTEMPTS, 1000, 250);
    RunRecord run;
    putter.start(run.onDone(), run.onProgress(), run.onFailure(), file.fileName(), file_id::GRAPHICAL_ASSETS);
    ASSERT_TRUE(QTest::qWaitFor([&] { return run.ended(); }, 20000));

    EXPECT_EQ(run.done, 1);
    auto const stored = detector.pod().storedFile(file_id::GRAPHICAL_ASSETS);
    // Both the entry and its flag are tested before the bytes are used, because nothing is stored
    // under this file id if the transfer went wrong.
    ASSERT_TRUE(stored && stored->complete);
    EXPECT_EQ(InstallFixture::bytes_of(stored->bytes), content);
    EXPECT_EQ(run.progress.back(), 100);
}

} // namespace
