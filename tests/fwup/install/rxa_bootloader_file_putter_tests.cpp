/*
 * Tests sending files to a control pod through its bootloader. From the application, the putter
 * resets the pod into the bootloader, finds it again with a relocator, sends the files and, if
 * asked to, resets it back and waits for the application. Since the emulated pod returns under a
 * new path after a reset, the location reported at the end matters as much as the stored content.
 * The fixture's put() runs one such round to its end, and the tests then read the pod's stored
 * files, its reset count and the command log. Tests that need a different relocator, or that step
 * in while a round is under way, call start() themselves.
 */
#include "cvsw/vorlat/control/command_ids.h"
#include "fwup/install/direct_connection_component_relocator.h"
#include "fwup/install/rxa_bootloader_file_putter.h"
#include "tests/fwup/install/install_fixture.h"
#include "tests/support/message_capture.h"

#include <gtest/gtest.h>

namespace {

using cvu::test::EmulatedControlPod;
using cvu::test::EmulatedPellamDetector;
using cvu::test::MessageCapture;
using cvu::test::RunRecord;
using Firmware = EmulatedControlPod::Firmware;
namespace file_id = cvsw::corvane::file_id;
namespace product_type = cvsw::vorlat::product_type;
namespace command_id = cvsw::vorlat::control::command_id;

constexpr std::uint64_t CHUNK_TIMEOUT_MS = 1000;

// Holds two files of different length and content, so that one stored under the other's id would
// be noticed. Their 3000 and 1000 bytes also give round shares of the overall progress.
struct BootloaderFilePutterTest : cvu::test::DetectorFixture {
    BootloaderFilePutterTest()
    {
        firmware = patterned(3000, 1);
        graphics = patterned(1000, 2);
        files = {{file_id::CONTROL_POD_FIRMWARE, writeFile("cp.rxa", firmware)},
                 {file_id::GRAPHICAL_ASSETS, writeFile("gfx.bin", graphics)}};
    }

    RunRecord put(bool resetToApplicationAfter, fwup::RxaBootloaderFilePutter& with)
    {
        RunRecord run;
        // The list is handed over as a copy, so the fixture keeps its own for further runs. The
        // relocator is new for each run and shares no state with an earlier one.
        with.start(std::make_shared<fwup::DirectConnectionComponentRelocator>(30, 50), fwup::FileList(files),
                   POD_SERIAL, detector.location(), run.onDone(), run.onProgress(), run.onFailure(),
                   resetToApplicationAfter);
        EXPECT_TRUE(waitFor(run));
        return run;
    }
    RunRecord put(bool resetToApplicationAfter) { return put(resetToApplicationAfter, putter); }
    void expectBothFilesStored()
    {
        EXPECT_EQ(complete_file(detector.pod(), file_id::CONTROL_POD_FIRMWARE), firmware);
        EXPECT_EQ(complete_file(detector.pod(), file_id::GRAPHICAL_ASSETS), graphics);
    }
    // The pod's commands of these ids, in order.
    std::vector<std::uint16_t> podCommands(std::set<std::uint16_t> const& ids) const
    {
        std::vector<std::uint16_t> commands;
        // Runs of the same id are folded into one entry, because a file takes many FILE_PUT_LPD
        // commands: reset, put, put, put, reset becomes reset, put, reset. The comparison is with
        // the last id kept, so commands outside the set do not split a run. Commands to the Tamber
        // module are left out.
        for (auto const& [unit, command] : detector.commandLog())
            if (unit == EmulatedPellamDetector::Unit::POD && ids.contains(command.id) &&
                (commands.empty() || commands.back() != command.id))
                commands.push_back(command.id);
        return commands;
    }

    QByteArray firmware;
    QByteArray graphics;
    fwup::FileList files;
    // The 100 ms shorten the putter's wait for the application after the last reset;
    // AtItsOwnTimingsTheWholeRoundFromTheApplicationSucceeds covers the default.
    fwup::RxaBootloaderFilePutter putter{product_type::PELLAM_CONTROL_POD_BOOTLOADER,
                                         product_type::PELLAM_CONTROL_POD, CHUNK_TIMEOUT_MS,
                                         fwup::BootloaderFilePutTiming{100}};
};

TEST_F(BootloaderFilePutterTest, FromTheApplicationThePodIsResetIntoItsBootloaderAndBack)
{
    auto const run = put(true);

    EXPECT_EQ(run.done, 1);
    expectBothFilesStored();
    EXPECT_EQ(detector.pod().firmware(), Firmware::APPLICATION);
    EXPECT_EQ(run.location, detector.location());
    // Two resets, into the bootloader and back, give the pod two new paths. The caller must be
    // told the last one, as the earlier ones no longer lead anywhere.
    EXPECT_TRUE(run.location.endsWith("/reset-2"));
    EXPECT_EQ(podCommands({command_id::SOFTWARE_RESET_TO_BOOTLOADER, command_id::FILE_PUT_LPD,
                           command_id::SOFTWARE_RESET}),
              (std::vector<std::uint16_t>{command_id::SOFTWARE_RESET_TO_BOOTLOADER, command_id::FILE_PUT_LPD,
                                          command_id::SOFTWARE_RESET}));
    EXPECT_TRUE(run.progressNeverFalls());
}

TEST_F(BootloaderFilePutterTest, InTheBootloaderWithNothingPendingTheFilesGoStraightAway)
{
    detector.pod().setFirmware(Firmware::BOOTLOADER);
    // Taken before the run: without a reset the pod keeps its path, and the putter must report
    // that same one.
    auto const location = detector.location();
    auto const run = put(false);

    EXPECT_EQ(run.done, 1);
    expectBothFilesStored();
    EXPECT_EQ(detector.pod().resetCount(), 0);
    EXPECT_EQ(run.location, location);
    // Files of 3000 and 1000 bytes: the first ends at three quarters.
    EXPECT_NE(std::find(run.progress.begin(), run.progress.end(), 75), run.progress.end());
    EXPECT_EQ(run.progress.back(), 100);
    EXPECT_TRUE(run.progressNeverFalls());
}

TEST_F(BootloaderFilePutterTest, APendingPartialTransferRestartsTheBootloaderAndEveryFileGoesFromItsStart)
{
    detector.pod().setFirmware(Firmware::BOOTLOADER);
    // The leftover belongs to the second file of the list, so the putter has to ask about more
    // than the file it sends first.
    detector.pod().holdFile(file_id::GRAPHICAL_ASSETS, std::vector<std::uint8_t>(512, 0xEE));
    auto const run = put(false);

    EXPECT_EQ(run.done, 1);
    // If the transfer went on after the 512 bytes already held, the stored graphics would begin
    // with the 0xEE filling and the comparison would fail.
    expectBothFilesStored();
    // The single reset is the one that clears the leftover; put(false) asks for none at the end.
    EXPECT_EQ(detector.pod().resetCount(), 1);
    EXPECT_EQ(run.location, detector.location());
    EXPECT_TRUE(run.location.endsWith("/reset-1"));
}

TEST_F(BootloaderFilePutterTest, OverallProgressCountsTheBytesOfEveryFile)
{
    files = {{file_id::CONTROL_POD_FIRMWARE, writeFile("small.rxa", patterned(1000))},
             {file_id::GRAPHICAL_ASSETS, writeFile("large.bin", patterned(3000))}};
    detector.pod().setFirmware(Firmware::BOOTLOADER);
    auto const run = put(false);

    // Of 4000 bytes in all, the small file makes 1000, or 25 percent. The next values fit pieces
    // of 1024 bytes with fractions cut off: 2024 of 4000 is 50.6 and 3048 is 76.2. Counting files
    // instead of bytes would show 50 after the first.
    EXPECT_EQ(run.progress, (std::vector<int>{25, 50, 76, 100}));
}

TEST_F(BootloaderFilePutterTest, APodThatStaysInItsBootloaderAfterTheResetToItsApplicationFails)
{
    detector.pod().setStaysInBootloaderAfterReset(true);
    // The files do arrive, but the pod found after the last reset is still of the bootloader's
    // product type, so the round must not count as done.
    auto const run = put(true);
    EXPECT_EQ(run.failed, 1);
    EXPECT_EQ(run.done, 0);
}

TEST_F(BootloaderFilePutterTest, APodThatCannotBeReachedFailsBeforeStartReturns)
{
    RunRecord run;
    putter.start(std::make_shared<fwup::DirectConnectionComponentRelocator>(1, 10), fwup::FileList(files),
                 POD_SERIAL, "HID::0x1a2b::0x1111::/dev/none", run.onDone(), run.onProgress(),
                 run.onFailure(), true);
    // There is no wait before this check on purpose: a failure delivered later from the event loop
    // would still leave the count at 0.
    EXPECT_EQ(run.failed, 1);
}

TEST_F(BootloaderFilePutterTest, APodLostForGoodAfterTheResetFails)
{
    detector.setReturnsAfterReset(false);
    RunRecord run;
    // Calls start() directly because put() allows 30 retries; three short ones end the search for
    // a pod that stays away much sooner.
    putter.start(std::make_shared<fwup::DirectConnectionComponentRelocator>(3, 20), fwup::FileList(files),
                 POD_SERIAL, detector.location(), run.onDone(), run.onProgress(), run.onFailure(), true);
    ASSERT_TRUE(waitFor(run));
    EXPECT_EQ(run.failed, 1);
}

TEST_F(BootloaderFilePutterTest, AStartWhileBusyIsRefusedToTheSecondCallerAlone)
{
    detector.pod().setFirmware(Firmware::BOOTLOADER);
    RunRecord first;
    RunRecord second;
    auto relocator = std::make_shared<fwup::DirectConnectionComponentRelocator>(30, 50);
    // Both calls get the same relocator through copies of the pointer. The refused second call
    // must therefore not disturb a relocator that the first run may be using.
    putter.start(std::shared_ptr(relocator), fwup::FileList(files), POD_SERIAL, detector.location(),
                 first.onDone(), first.onProgress(), first.onFailure(), false);
    putter.start(std::shared_ptr(relocator), fwup::FileList(files), POD_SERIAL, detector.location(),
                 second.onDone(), second.onProgress(), second.onFailure(), false);
    // Checked before any waiting, so the second caller is refused within its own call.
    EXPECT_EQ(second.failed, 1);
    ASSERT_TRUE(waitFor(first));
    EXPECT_EQ(first.done, 1);
}

TEST_F(BootloaderFilePutterTest, DestroyedWhileItWaitsForTheApplicationItStaysSilent)
{
    // The long wait of 2000 ms leaves a comfortable window in which to destroy the putter while it
    // is waiting.
    auto owned = std::make_unique<fwup::RxaBootloaderFilePutter>(
        product_type::PELLAM_CONTROL_POD_BOOTLOADER, product_type::PELLAM_CONTROL_POD, CHUNK_TIMEOUT_MS,
        fwup::BootloaderFilePutTiming{2000});
    RunRecord run;
    owned->start(std::make_shared<fwup::DirectConnectionComponentRelocator>(30, 50), fwup::FileList(files),
                 POD_SERIAL, detector.location(), run.onDone(), run.onProgress(), run.onFailure(), true);
    // The second reset is the one back to the application. Once it is counted, the files are
    // stored and what remains is the wait for the pod to start.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return detector.pod().resetCount() == 2; }, cvu::test::INSTALL_WAIT_LIMIT_MS));
    owned.reset();
    // Longer than the 2000 ms wait, so a timer that outlived the putter would fire within this
    // time and reach the callbacks.
    QTest::qWait(2500);
    EXPECT_FALSE(run.ended());
}

TEST_F(BootloaderFilePutterTest, AnAnswerRepeatedWhileItWaitsForTheApplicationIsTakenOnce)
{
    detector.pod().answerTwice(command_id::SOFTWARE_RESET);
    auto const run = put(true);
    // Well beyond the 100 ms wait, so that a second round of waiting and searching set off by the
    // repeated answer could finish and raise the count.
    QTest::qWait(500);
    EXPECT_EQ(run.done, 1);
    EXPECT_EQ(run.failed, 0);
    EXPECT_EQ(detector.pod().resetCount(), 2);
}

TEST_F(BootloaderFilePutterTest, AtItsOwnTimingsTheWholeRoundFromTheApplicationSucceeds)
{
    // Hides the fixture's putter of the same name. No timing is passed, so the default wait for
    // the application applies.
    fwup::RxaBootloaderFilePutter putter(product_type::PELLAM_CONTROL_POD_BOOTLOADER,
                                         product_type::PELLAM_CONTROL_POD, 10000);
    RunRecord run;
    QElapsedTimer clock;
    clock.start();
    putter.start(std::make_shared<fwup::DirectConnectionComponentRelocator>(30, 250), fwup::FileList(files),
                 POD_SERIAL, detector.location(), run.onDone(), run.onProgress(), run.onFailure(), true);
    ASSERT_TRUE(waitFor(run));
    EXPECT_EQ(run.done, 1);
    expectBothFilesStored();
    // The pod comes back on the bus sooner than its application can be relied on, so the round
    // must take at least the full wait.
    EXPECT_GE(clock.elapsed(), fwup::BootloaderFilePutTiming::APPLICATION_START_WAIT_MS);
}

} // namespace
