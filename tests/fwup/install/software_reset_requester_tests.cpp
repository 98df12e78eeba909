/*
 * Tests the two requesters that make a unit restart and the getter that asks how much of a file a
 * unit already holds. They treat silence in opposite ways: a unit that restarts may never answer,
 * so for a reset silence counts as success, while for the offset it is a failure after several
 * attempts. The reset tests are typed and run once for each requester. All of them send through
 * the fixture's message centre and check the commands that the emulated pod received.
 */
#include "cvsw/vorlat/control/command_ids.h"
#include "fwup/conversation/command_message.h"
#include "fwup/install/file_put_offset_getter.h"
#include "fwup/install/software_reset_requesters.h"
#include "tests/fwup/install/install_fixture.h"

#include <gtest/gtest.h>

namespace {

using cvsw::vorlat::control::ErrorCode;
using cvu::test::InstallFixture;
using cvu::test::RunRecord;
namespace command_id = cvsw::vorlat::control::command_id;

template <typename Requester> struct ResetRequesterTest : InstallFixture {
    // Picks the command that belongs to the requester under test, so the same test bodies serve
    // both types.
    static constexpr std::uint16_t COMMAND_ID =
        std::is_same_v<Requester, fwup::SoftwareResetToBootloaderRequester>
            ? command_id::SOFTWARE_RESET_TO_BOOTLOADER
            : command_id::SOFTWARE_RESET;
    static constexpr std::uint64_t TIMEOUT_MS = 150;

    RunRecord request()
    {
        RunRecord run;
        requester.start(run.onDone(), run.onFailure());
        EXPECT_TRUE(QTest::qWaitFor([&] { return run.ended(); }, WAIT_LIMIT_MS));
        return run;
    }

    // Keeps the requester's own number of attempts but shortens its time-outs, so that a test of
    // silence takes 150 ms instead of a second.
    Requester requester{centre, Requester::ATTEMPTS, TIMEOUT_MS, TIMEOUT_MS};
};

using Requesters =
    testing::Types<fwup::SoftwareResetToBootloaderRequester, fwup::SoftwareResetToApplicationRequester>;
// The fixture is a template, so its members depend on the type and the test bodies have to reach
// them through this-> or TestFixture::.
TYPED_TEST_SUITE(ResetRequesterTest, Requesters);

TYPED_TEST(ResetRequesterTest, AnAnswerIsASuccess)
{
    auto const run = this->request();
    EXPECT_EQ(run.done, 1);
    EXPECT_TRUE(this->requester.wasAnswered());
    auto const sent = this->received(TestFixture::COMMAND_ID);
    ASSERT_EQ(sent.size(), 1u);
    // SET, group 2, the command id, no body.
    EXPECT_EQ(sent[0].message,
              (std::vector<std::uint8_t>{0x42, 0x00, std::uint8_t(TestFixture::COMMAND_ID)}));
}

// Its owner learns that the request may never have arrived, also after an earlier one was answered.
TYPED_TEST(ResetRequesterTest, AUnitThatRestartsWithoutAnsweringIsASuccessAfterOneTransmission)
{
    // The first request is answered in order to set wasAnswered(). The false expected after the
    // second one then proves that each start clears the old value.
    ASSERT_EQ(this->request().done, 1);
    ASSERT_TRUE(this->requester.wasAnswered());
    this->pod.neverAnswer(TestFixture::COMMAND_ID);
    QElapsedTimer clock;
    clock.start();
    auto const run = this->request();

    EXPECT_EQ(run.done, 1);
    EXPECT_FALSE(this->requester.wasAnswered());
    // Success by silence may be reported only after the whole time-out, since an answer or a
    // refusal could still come until then.
    EXPECT_GE(clock.elapsed(), qint64(TestFixture::TIMEOUT_MS));
    // One command from the answered request and one from the silent run: a reset is not repeated,
    // as a repetition could restart the unit again.
    EXPECT_EQ(this->received(TestFixture::COMMAND_ID).size(), 2u);
}

TYPED_TEST(ResetRequesterTest, ARefusalIsAFailure)
{
    this->pod.answerError(TestFixture::COMMAND_ID, ErrorCode::UNAUTHORISED);
    // An answer with an error shows that the unit is still there and will not restart, so unlike
    // silence it fails the request.
    EXPECT_EQ(this->request().failed, 1);
}

TYPED_TEST(ResetRequesterTest, TheRealTimeOutIsOneSecond)
{
    // Built with its default attempts and time-outs, which the fixture's requester overrides.
    TypeParam requester(this->centre);
    this->pod.neverAnswer(TestFixture::COMMAND_ID);
    RunRecord run;
    QElapsedTimer clock;
    clock.start();
    requester.start(run.onDone(), run.onFailure());
    ASSERT_TRUE(QTest::qWaitFor([&] { return run.ended(); }, 5000));
    EXPECT_EQ(run.done, 1);
    EXPECT_GE(clock.elapsed(), 1000);
}

struct FilePutOffsetGetterTest : InstallFixture {
    std::optional<unsigned> offset;
    bool failed = false;

    void read(cvsw::corvane::FileId id)
    {
        // The getter and both results are used again by later reads; without clearing them, the
        // wait below would end at once on an old value.
        offset.reset();
        failed = false;
        getter.start([this](unsigned const& value) { offset = value; }, [this] { failed = true; }, id);
        EXPECT_TRUE(QTest::qWaitFor([&] { return offset || failed; }, WAIT_LIMIT_MS));
    }

    fwup::FilePutOffsetGetter getter{centre, 3, 100, 100};
};

TEST_F(FilePutOffsetGetterTest, TellsHowMuchOfAPendingFileTheUnitHolds)
{
    namespace file_id = cvsw::corvane::file_id;
    // The pod refuses this question to anyone not logged in, as the next test shows.
    pod.setOperatorLoggedIn(true);
    read(file_id::CONTROL_POD_FIRMWARE);
    // An empty optional never equals a number, so this also proves that an answer came and was not
    // a failure.
    EXPECT_EQ(offset, 0u);
    // GET, group 2, File Put LPD, the file id.
    EXPECT_EQ(received(command_id::FILE_PUT_LPD).back().message,
              (std::vector<std::uint8_t>{0x02, 0x00, 0x4E, 0x2A, 0xF8}));

    cvsw::vorlat::control::FilePutLpdChunkCommand chunk;
    chunk.mode = cvsw::vorlat::control::Mode::SET;
    chunk.fileId = file_id::GRAPHICAL_ASSETS;
    chunk.data.bytes.assign(700, 0x5A);
    // Sent past the getter, straight through the message centre, to leave 700 bytes of a file on
    // the pod.
    fwup::queue_command(*centre, chunk);
    // The command is merely queued at this point. Asking before the pod has stored the piece could
    // still give 0.
    ASSERT_TRUE(QTest::qWaitFor([&] { return pod.storedFile(file_id::GRAPHICAL_ASSETS).has_value(); }, 1000));
    read(file_id::GRAPHICAL_ASSETS);
    EXPECT_EQ(offset, 700u);
}

TEST_F(FilePutOffsetGetterTest, ARefusalOrSilenceIsAFailure)
{
    read(cvsw::corvane::file_id::CONTROL_POD_FIRMWARE); // not logged in
    EXPECT_TRUE(failed);
    pod.setOperatorLoggedIn(true);
    pod.setSilent(true);
    read(cvsw::corvane::file_id::CONTROL_POD_FIRMWARE);
    EXPECT_TRUE(failed);
    // The refused read takes one command, because an error answer is final; the silent one uses
    // all three attempts.
    EXPECT_EQ(received(command_id::FILE_PUT_LPD).size(), 1u + 3u);
}

} // namespace
