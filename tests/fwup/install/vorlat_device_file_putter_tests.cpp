/*
 * Puts files to an emulated control pod with VorlatDeviceFilePutter and compares the commands the
 * pod received with the ones expected. A file travels as SET chunks, each answered with the offset
 * the unit has reached, and an empty chunk at the end closes it. When an answer is missing the
 * putter sends GETs on a table of waits, and the offset in the answer decides where it goes on.
 * The tests disturb the pod before the put, with lost answers, errors or wrong offsets, then look
 * at the result, the log messages and the stored bytes. The last one repeats a put over the HID
 * connection.
 */
#include "cvsw/vorlat/control/command_ids.h"
#include "cvsw/vorlat/control/control_message.h"
#include "fwup/connection/vorlat_connection.h"
#include "fwup/install/vorlat_device_file_putter.h"
#include "tests/fwup/install/frameless_pod_connection.h"
#include "tests/fwup/install/install_fixture.h"
#include "tests/support/emulated_replies.h"
#include "tests/support/message_capture.h"

#include <QSignalSpy>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

using cvsw::vorlat::control::ErrorCode;
using cvsw::vorlat::control::FilePutLpdChunkCommand;
using cvsw::vorlat::control::Mode;
using cvu::test::EmulatedControlPod;
using cvu::test::MessageCapture;
using cvu::test::TestFiles;
using fwup::VorlatDeviceFilePutter;
using Firmware = EmulatedControlPod::Firmware;
namespace file_id = cvsw::corvane::file_id;

// Milliseconds from a chunk to each of the seven GETs that ask for its missing answer. These short
// ones are for tests that want the schedule to run.
constexpr VorlatDeviceFilePutter::RetryWaits SHORT_WAITS = {5, 10, 20, 80, 320, 640, 1280};
// Long enough that a slow answer never draws a GET, where a test counts the commands sent.
constexpr VorlatDeviceFilePutter::RetryWaits PATIENT_WAITS = {1000, 1100, 1200, 1300, 1400, 1500, 1600};

// A File Put LPD command as the pod received it.
struct Sent {
    Mode mode;
    std::uint32_t offset = 0;
    std::size_t length = 0;
    qint64 atMs = 0;

    // Leaves out the arrival time, so expected commands can be written without one. Tests of the
    // waits read atMs directly.
    friend bool operator==(Sent const& left, Sent const& right)
    {
        return left.mode == right.mode && left.offset == right.offset && left.length == right.length;
    }
};

Sent set(std::uint32_t offset, std::size_t length)
{
    return {Mode::SET, offset, length};
}
// A request carries neither offset nor data, so both stay at 0 when it is compared.
Sent const GET{Mode::GET};

// Lets a failed comparison print its commands in a readable form, such as a mode followed by
// (1024, 1024).
std::ostream& operator<<(std::ostream& out, Sent const& sent)
{
    return out << cvsw::vorlat::control::to_cstr(sent.mode) << "(" << sent.offset << ", " << sent.length
               << ")";
}

struct LegacyFilePutterTest : testing::Test, TestFiles {
    // Without an operator login the pod answers a file put with an error, which the refusal tests
    // bring about by taking the login away.
    LegacyFilePutterTest() { pod.setOperatorLoggedIn(true); }

    // Blocks until the transfer has ended and tells whether it succeeded, so the tests can look at
    // the pod straight afterwards.
    bool put(QString const& path, VorlatDeviceFilePutter& with)
    {
        return with.filePutToDevice(*connection, path);
    }
    bool put(QString const& path) { return put(path, putter); }
    std::vector<Sent> sent() const
    {
        std::vector<Sent> commands;
        for (auto const& command : pod.received()) {
            if (command.id != FilePutLpdChunkCommand::ID)
                continue;
            // The fields of the command start at byte 3 of the message, and the decoder must not
            // see the bytes before them. The mode is passed along because a GET and a SET carry
            // different fields.
            cvsw::BigEndianByteExtractor in(command.message.data() + 3, command.message.size() - 3);
            auto const decoded =
                cvsw::vorlat::control::decode_command<FilePutLpdChunkCommand>(in, command.mode);
            commands.push_back({command.mode, decoded->offset, decoded->data.bytes.size(), command.atMs});
        }
        return commands;
    }
    std::vector<Sent> gets() const
    {
        std::vector<Sent> requests;
        for (auto const& command : sent())
            if (command.mode == Mode::GET)
                requests.push_back(command);
        return requests;
    }
    // The bytes of a file that has been closed. For one still open the helper gives a marker text
    // instead, so a partial file cannot pass for a whole one.
    QByteArray stored() const { return complete_file(pod, file_id::CONTROL_POD_FIRMWARE); }

    // Declared before the connection that is built on it, so it is constructed first and destroyed
    // last.
    EmulatedControlPod pod{Firmware::BOOTLOADER};
    std::shared_ptr<fwup::VorlatConnection> connection =
        std::make_shared<cvu::test::FramelessPodConnection>(pod);
    VorlatDeviceFilePutter putter{file_id::CONTROL_POD_FIRMWARE, 1024, PATIENT_WAITS};
};

// Each answer that moves the offset starts the schedule of re-requests again, so a link that loses the
// answer to every chunk still gets a file of a dozen chunks through.
TEST_F(LegacyFilePutterTest, AnAnswerLostOnEveryChunkStillCompletesTheFile)
{
    VorlatDeviceFilePutter quick(file_id::CONTROL_POD_FIRMWARE, 1024, SHORT_WAITS);
    pod.loseEveryAnswerTo(FilePutLpdChunkCommand::ID, Mode::SET);
    auto const content = patterned(12 * 1024);
    EXPECT_TRUE(put(writeFile("image.bin", content), quick));
    EXPECT_EQ(stored(), content);
    // Twelve data chunks and the closing one make 13 answers lost, and each takes at least one GET
    // to recover. That is more than the seven a single schedule offers, so the file gets through
    // only because progress starts it again.
    EXPECT_GE(gets().size(), 13u);
}

// A file size and chunk size with the exact commands and progress values they must lead to.
// Patient waits keep GETs out of the list.
struct SizeCase {
    qsizetype size;
    unsigned long chunkSize;
    std::vector<Sent> sent;
    std::vector<int> progress;
};

struct LegacyFilePutterSizes : LegacyFilePutterTest, testing::WithParamInterface<SizeCase> {};

TEST_P(LegacyFilePutterSizes, StoresTheFileByteForByteInChunksFromTheUnitsOffsets)
{
    VorlatDeviceFilePutter sized(file_id::CONTROL_POD_FIRMWARE, GetParam().chunkSize, PATIENT_WAITS);
    // The signal must come once and carry the final state, in agreement with the return value and
    // with state().
    QSignalSpy finished(&sized, &VorlatDeviceFilePutter::finished);
    std::vector<int> progress;
    QObject::connect(&sized, &VorlatDeviceFilePutter::filePutProgress,
                     [&](int percent) { progress.push_back(percent); });
    auto const content = patterned(GetParam().size);

    EXPECT_TRUE(put(writeFile("image.bin", content), sized));
    EXPECT_EQ(sized.state(), VorlatDeviceFilePutter::COMPLETE);
    EXPECT_EQ(stored(), content);
    EXPECT_EQ(sent(), GetParam().sent);
    EXPECT_EQ(progress, GetParam().progress);
    ASSERT_EQ(finished.size(), 1);
    EXPECT_EQ(finished.front().front().value<VorlatDeviceFilePutter::StateId>(),
              VorlatDeviceFilePutter::COMPLETE);
}

// Chunks of 65535 bytes fill the 16-bit length field; a larger chunk size gives the same chunks.
INSTANTIATE_TEST_SUITE_P(
    Sizes, LegacyFilePutterSizes,
    testing::Values(
        SizeCase{0, 1024, {set(0, 0)}, {}}, SizeCase{1024, 1024, {set(0, 1024), set(1024, 0)}, {100}},
        SizeCase{3000, 1024, {set(0, 1024), set(1024, 1024), set(2048, 952), set(3000, 0)}, {34, 68, 100}},
        SizeCase{1000,
                 333,
                 {set(0, 333), set(333, 333), set(666, 333), set(999, 1), set(1000, 0)},
                 {33, 66, 99, 100}},
        SizeCase{200000,
                 65535,
                 {set(0, 65535), set(65535, 65535), set(131070, 65535), set(196605, 3395), set(200000, 0)},
                 {32, 65, 98, 100}},
        SizeCase{200000,
                 65536,
                 {set(0, 65535), set(65535, 65535), set(131070, 65535), set(196605, 3395), set(200000, 0)},
                 {32, 65, 98, 100}}));

TEST_F(LegacyFilePutterTest, ALostAnswerIsAskedForWithAGetAndThePutGoesOnFromTheUnitsOffset)
{
    // The pod stores the first chunk, but its answer does not arrive.
    pod.loseReplies(1);
    auto const content = patterned(3000);

    EXPECT_TRUE(put(writeFile("image.bin", content)));
    EXPECT_EQ(stored(), content);
    auto const commands = sent();
    ASSERT_GE(commands.size(), 3u);
    // The unit took the first chunk: its offset says so, and the chunk does not go again.
    EXPECT_EQ(commands[0], set(0, 1024));
    EXPECT_EQ(commands[1], GET);
    EXPECT_EQ(commands[2], set(1024, 1024));
    // The GET must not come before the first wait of the table is over.
    EXPECT_GE(commands[1].atMs - commands[0].atMs, PATIENT_WAITS[0]);
}

struct LegacyFilePutterWaits : LegacyFilePutterTest,
                               testing::WithParamInterface<VorlatDeviceFilePutter::RetryWaits> {};

// Runs with the short table and with the putter's own, so the schedule is checked at its real
// length too.
TEST_P(LegacyFilePutterWaits, AUnitThatNeverAnswersIsAskedSevenTimesOnTheWaitTableThenGivenUp)
{
    pod.neverAnswer(FilePutLpdChunkCommand::ID);
    auto const waits = GetParam();
    VorlatDeviceFilePutter waiting(file_id::CONTROL_POD_FIRMWARE, 1024, waits);
    MessageCapture messages;

    EXPECT_FALSE(put(writeFile("image.bin", patterned(3000)), waiting));
    EXPECT_EQ(waiting.state(), VorlatDeviceFilePutter::ERROR);
    EXPECT_TRUE(messages.contains("Command retry exceeded, giving up"));
    auto const commands = sent();
    // One chunk and seven GETs. The chunk is not sent again while its fate is unknown.
    ASSERT_EQ(commands.size(), 8u);
    EXPECT_EQ(commands.front(), set(0, 1024));
    auto const chunkAt = commands.front().atMs;
    auto const requests = gets();
    ASSERT_EQ(requests.size(), waits.size());
    // Every wait counts from the chunk, not from the request before.
    for (std::size_t i = 0; i < waits.size(); ++i)
        EXPECT_GE(requests[i].atMs - chunkAt, waits[i]) << i;
    // Tells waits counted from the chunk from waits added up. With the short table the last GET is
    // due at 1280 ms and the limit is 1920 ms; added up, the seven waits would put it at 2355 ms.
    EXPECT_LT(requests.back().atMs - chunkAt, waits[6] + waits[5]);
}

INSTANTIATE_TEST_SUITE_P(Waits, LegacyFilePutterWaits,
                         testing::Values(SHORT_WAITS, VorlatDeviceFilePutter::RETRY_WAITS_MS),
                         [](auto const& info) { return info.index == 0 ? "Short" : "OwnTimings"; });

// A way to make the pod refuse, the file to put, and the texts that must then be in the log. The
// name becomes part of the test's name.
struct RefusalCase {
    char const* name;
    std::function<void(EmulatedControlPod&)> fault;
    cvsw::corvane::FileId fileId;
    std::vector<char const*> texts;
};

struct LegacyFilePutterRefusals : LegacyFilePutterTest, testing::WithParamInterface<RefusalCase> {};

// A refusal the put cannot get past ends it at the next poll; a refused offset is asked for again at
// once, a bounded number of times; an answer for another file is not taken and the schedule runs out.
TEST_P(LegacyFilePutterRefusals, EndsTheTransferInError)
{
    GetParam().fault(pod);
    VorlatDeviceFilePutter refused(GetParam().fileId, 1024, SHORT_WAITS);
    MessageCapture messages;

    EXPECT_FALSE(put(writeFile("image.bin", patterned(3000)), refused));
    EXPECT_EQ(refused.state(), VorlatDeviceFilePutter::ERROR);
    for (auto const* text : GetParam().texts)
        EXPECT_TRUE(messages.contains(text)) << text;
    // Whatever the pod has kept, it must not count as a complete file, or it could be taken for
    // usable firmware.
    EXPECT_TRUE(pod.storedFiles().empty() || !pod.storedFiles().begin()->second.complete);
}

// An ordinary answer in which the file id alone is changed, so nothing but the id can be the
// reason for turning it down.
std::vector<std::uint8_t> inf_for_another_file()
{
    auto reply = cvu::test::emulated::inf_reply<FilePutLpdChunkCommand>();
    reply.fileId = file_id::GRAPHICAL_ASSETS;
    return cvu::test::emulated::encoded(reply);
}

// ParameterEveryTime needs no fault in the pod, since the file id 999 is what it refuses. That
// refusal draws a new request each time until the limit on answers without progress ends the put.
// The first two cases are final at their first error.
INSTANTIATE_TEST_SUITE_P(
    Refusals, LegacyFilePutterRefusals,
    testing::Values(RefusalCase{"Unauthorised",
                                [](EmulatedControlPod& pod) { pod.setOperatorLoggedIn(false); },
                                file_id::CONTROL_POD_FIRMWARE,
                                {"Received ERR command :  4",
                                 "File put LPD unauthorised, is this device logged in as operator?",
                                 "File put LPD failed at offset"}},
                    RefusalCase{"Unhandled",
                                [](EmulatedControlPod& pod) { pod.setFirmware(Firmware::APPLICATION); },
                                file_id::CONTROL_POD_FIRMWARE,
                                {"Received ERR command :  9",
                                 "File put LPD unhandled, is this device a bootloader?"}},
                    RefusalCase{"ParameterEveryTime",
                                [](EmulatedControlPod&) {},
                                999,
                                {"Received ERR command :  2",
                                 "File put LPD parameter, is this device sending the correct offset?",
                                 "File put LPD made no progress in"}},
                    RefusalCase{"AnotherFile",
                                [](EmulatedControlPod& pod) {
                                    pod.answerWith(FilePutLpdChunkCommand::ID, inf_for_another_file());
                                },
                                file_id::CONTROL_POD_FIRMWARE,
                                {"Received unexpected", "Command retry exceeded, giving up"}}),
    [](auto const& info) { return info.param.name; });

TEST_F(LegacyFilePutterTest, ARefusalLeavesTheScheduleUnused)
{
    pod.setOperatorLoggedIn(false);
    EXPECT_FALSE(put(writeFile("image.bin", patterned(100))));
    // With the patient table the first GET would be due after a second. Having none shows that the
    // error ended the put and not the schedule.
    EXPECT_TRUE(gets().empty());
}

TEST_F(LegacyFilePutterTest, ARefusedOffsetIsAskedForAtOnceAndThePutGoesOn)
{
    // Refuses the first chunk once and answers normally from then on.
    pod.answerError(FilePutLpdChunkCommand::ID, ErrorCode::PARAMETER, 1);
    VorlatDeviceFilePutter patient(file_id::CONTROL_POD_FIRMWARE, 1024,
                                   VorlatDeviceFilePutter::RETRY_WAITS_MS);
    MessageCapture messages;
    auto const content = patterned(3000);

    EXPECT_TRUE(put(writeFile("image.bin", content), patient));
    EXPECT_EQ(stored(), content);
    auto const commands = sent();
    ASSERT_GE(commands.size(), 3u);
    EXPECT_EQ(commands[0], set(0, 1024));
    EXPECT_EQ(commands[1], GET);
    // The refused chunk was not stored, so the unit answers the GET with offset 0 and the same
    // chunk goes out again.
    EXPECT_EQ(commands[2], set(0, 1024));
    // Not the schedule's request.
    EXPECT_FALSE(messages.contains("Retrying with GET file put LPD"));
}

TEST_F(LegacyFilePutterTest, AHigherAcknowledgedOffsetFails)
{
    // The unit claims ten bytes more than it was sent. Going on from 1034 would leave a gap in the
    // file, so the put has to stop there.
    pod.acknowledgeOffsetOff(+10);
    MessageCapture messages;

    EXPECT_FALSE(put(writeFile("image.bin", patterned(3000))));
    EXPECT_EQ(putter.state(), VorlatDeviceFilePutter::ERROR);
    EXPECT_TRUE(messages.contains("File offset mismatch 1034 instead of 1024"));
    // No GET and no second chunk follow the impossible offset.
    EXPECT_EQ(sent(), (std::vector<Sent>{set(0, 1024)}));
}

TEST_F(LegacyFilePutterTest, ALowerAcknowledgedOffsetIsSentAgainFromThere)
{
    // Lowers the answer to the second chunk, and no other, by 100 bytes.
    pod.acknowledgeOffsetOff(-100, 1, 1);
    auto const content = patterned(3000);

    EXPECT_TRUE(put(writeFile("image.bin", content)));
    EXPECT_EQ(stored(), content);
    auto const commands = sent();
    ASSERT_GE(commands.size(), 3u);
    // The second chunk ends at 2048, so the answer says 1948. The next chunk starts there at full
    // length and reaches 2972, which leaves 28 bytes for the one after. The 100 bytes sent twice
    // must not appear twice in the stored file.
    EXPECT_EQ(commands[2], set(1948, 1024));
}

TEST_F(LegacyFilePutterTest, DataLostBeforeTheClosingChunkIsSentAgainAndTheFileClosedAgain)
{
    // The unit answers the last data chunk in full, then loses 100 bytes of it.
    pod.forgetAfterAcknowledging(100, 2);
    auto const content = patterned(3000);

    EXPECT_TRUE(put(writeFile("image.bin", content)));
    EXPECT_EQ(stored(), content);
    // The closing chunk at 3000 is answered with 2900. The missing 100 bytes go out again, and a
    // second closing chunk is needed because the first did not complete the file.
    EXPECT_EQ(sent(), (std::vector<Sent>{set(0, 1024), set(1024, 1024), set(2048, 952), set(3000, 0),
                                         set(2900, 100), set(3000, 0)}));
}

TEST_F(LegacyFilePutterTest, AUnitThatNeverTakesTheNextChunkIsGivenUp)
{
    // Every data chunk is answered with the offset the unit held before it.
    pod.acknowledgeOffsetOff(-1024, 1000);
    MessageCapture messages;

    EXPECT_FALSE(put(writeFile("image.bin", patterned(3000))));
    EXPECT_TRUE(messages.contains("File put LPD made no progress in"));
    // After the permitted number of answers without progress one more command still goes out, and
    // its answer ends the put.
    EXPECT_EQ(sent().size(), VorlatDeviceFilePutter::MAX_ANSWERS_WITHOUT_PROGRESS + 1);
}

TEST_F(LegacyFilePutterTest, AFileThatShrinksUnderTheTransferFailsInsteadOfClosingShort)
{
    // Larger than what the file reads ahead, so that the chunks beyond come from the shrunken file.
    auto const path = writeFile("image.bin", patterned(40000));
    // Cuts the file down during the put, from the progress signal that follows the first chunk.
    QObject::connect(&putter, &VorlatDeviceFilePutter::filePutProgress, [&] { QFile::resize(path, 1500); });
    MessageCapture messages;

    EXPECT_FALSE(put(path));
    EXPECT_TRUE(messages.contains("Failed to read chunk from firmware file:"));
    // The closing chunk was not sent. Had the putter taken the early end of the file for its real
    // end, the pod would hold a shortened image marked complete.
    EXPECT_EQ(stored(), QByteArray("<not complete>"));
}

TEST_F(LegacyFilePutterTest, AFileThatCannotBeOpenedFailsAtOnce)
{
    MessageCapture messages;
    EXPECT_FALSE(put(folder.filePath("missing.bin")));
    EXPECT_TRUE(messages.contains("Could not open"));
    // The file is opened before the first command, so the pod hears nothing of the attempt.
    EXPECT_TRUE(pod.received().empty());
}

TEST_F(LegacyFilePutterTest, ASecondPutAskedForWhileOneRunsIsRefused)
{
    auto const content = patterned(3000);
    auto const path = writeFile("image.bin", content);
    std::optional<bool> nested;
    // The slot runs inside the first put, which makes the inner call a true overlap. The guard
    // keeps it to one attempt, although progress is reported several times.
    QObject::connect(&putter, &VorlatDeviceFilePutter::filePutProgress, [&] {
        if (!nested)
            nested = put(path);
    });

    EXPECT_TRUE(put(path));
    // An optional without a value is not equal to false, so this also proves that the inner put
    // was tried.
    EXPECT_EQ(nested, false);
    EXPECT_EQ(stored(), content);
}

TEST_F(LegacyFilePutterTest, APutterDestroyedWhileItPutsLeavesItsCallerAFailure)
{
    auto owned = std::make_unique<VorlatDeviceFilePutter>(file_id::CONTROL_POD_FIRMWARE, 1024, SHORT_WAITS);
    // The timer puts the destruction off until the putter's signal has returned and its event loop
    // turns again. Resetting inside the slot would destroy the object in the middle of its own
    // emit.
    QObject::connect(owned.get(), &VorlatDeviceFilePutter::filePutProgress,
                     [&] { QTimer::singleShot(0, [&] { owned.reset(); }); });
    // With 30000 bytes there are about thirty chunks, so the put is still under way when the timer
    // fires. The call must then return false without using the destroyed object's members.
    EXPECT_FALSE(owned->filePutToDevice(*connection, writeFile("image.bin", patterned(30000))));
    EXPECT_FALSE(owned);
}

TEST(LegacyFilePutter, AChunkSizeOfZeroIsRefused)
{
    // An empty chunk is what closes a file, so a chunk size of zero could not carry data.
    EXPECT_THROW(VorlatDeviceFilePutter(file_id::CONTROL_POD_FIRMWARE, 0), std::invalid_argument);
}

TEST(LegacyFilePutter, ANewPutterIsIdleAndStatesHaveTheirNames)
{
    VorlatDeviceFilePutter const fresh(file_id::CONTROL_POD_FIRMWARE, 1024);
    EXPECT_EQ(fresh.state(), VorlatDeviceFilePutter::IDLE);
    // Idle counts as running, so isRunning tells that a put has not ended yet, not that one has
    // begun.
    EXPECT_TRUE(fresh.isRunning());
    EXPECT_FALSE(fresh.hasCompletedSuccessfully());
    EXPECT_STREQ(fwup::to_cstr(VorlatDeviceFilePutter::WAIT_FOR_FILE_PUT), "WAIT_FOR_FILE_PUT");
    EXPECT_STREQ(fwup::to_cstr(VorlatDeviceFilePutter::ERROR), "ERROR");
    // A value outside the named states gives a fixed text, so logging an odd state still prints
    // something.
    EXPECT_STREQ(fwup::to_cstr(static_cast<VorlatDeviceFilePutter::StateId>(5)), "?INVALID_STATE?");
}

// Replaces the direct connection to the pod by the detector fixture, so the commands pass through
// the HID connection as well.
struct LegacyFilePutterOverHid : cvu::test::DetectorFixture {};

TEST_F(LegacyFilePutterOverHid, PutsAFileThroughTheRealHidConnectionAtItsOwnWaits)
{
    detector.pod().setFirmware(Firmware::BOOTLOADER);
    detector.pod().setOperatorLoggedIn(true);
    // Opening the connection can fail and give null, so it is asserted before the put dereferences
    // it.
    auto const connection = fwup::VorlatConnection::establishConnection(detector.location());
    ASSERT_TRUE(connection);
    // No waits are passed, so the putter's own table applies.
    VorlatDeviceFilePutter putter(file_id::GRAPHICAL_ASSETS, 1024);
    auto const content = patterned(5000, 7);

    EXPECT_TRUE(putter.filePutToDevice(*connection, writeFile("gfx.bin", content)));
    EXPECT_EQ(complete_file(detector.pod(), file_id::GRAPHICAL_ASSETS), content);
}

} // namespace
