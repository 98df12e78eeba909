/*
 * Updates the firmware of an emulated Tamber module through the tunnel of a control pod and checks
 * the commands sent, the bytes stored, the progress and the outcome. Two layers are driven: the
 * file putter, which puts the images, resets the module and finds it again, and the component
 * updater, which adds checks of version, login and component validity. Both answer through
 * callbacks, so their fixtures start a run, turn the Qt event loop until it ends and return a
 * record to compare. TamberTest holds the images and the relocator they share; a test that needs
 * other ones sets them before the run.
 */
#include "cvsw/vorlat/control/command_ids.h"
#include "fwup/install/indirect_connection_component_relocator.h"
#include "fwup/install/tamber_component_updater.h"
#include "fwup/install/tamber_file_putter.h"
#include "tests/fwup/install/install_fixture.h"
#include "tests/support/message_capture.h"

#include <gtest/gtest.h>

namespace {

using cvu::test::EmulatedControlPod;
using cvu::test::EmulatedPellamDetector;
using cvu::test::MessageCapture;
using cvu::test::RunRecord;
using Unit = EmulatedPellamDetector::Unit;
namespace file_id = cvsw::corvane::file_id;
namespace command_id = cvsw::vorlat::control::command_id;
namespace product_type = cvsw::vorlat::product_type;

// Goes in front of the pod's location. The putter is given the joined string, the updater the
// location and the prefix apart.
QString const TUNNEL_PREFIX = QStringLiteral("TNLV3::1::OUT::0::");
constexpr unsigned char TAMBER_MODEL = 3;
constexpr fwup::Version TARGET{3, 0, 1};
// Short timings for the tests. The last test of the suite leaves them out and so waits through a
// restart of over 35 seconds.
fwup::TamberFilePutTiming const QUICK_PUT{2, 2, {}};

struct TamberTest : cvu::test::DetectorFixture {
    // The version the emulated module has after its restart. A test that wants a mismatch sets
    // another one before it starts the run.
    TamberTest() { detector.tamber().setNewFirmwareVersion(TARGET.major, TARGET.minor, TARGET.patch); }

    QString tunnel() const { return TUNNEL_PREFIX + detector.location(); }
    // The Tamber module's file puts and resets, in order, one entry per run of the same command.
    std::vector<std::uint16_t> tamberSteps() const
    {
        // File ids and command ids share this list: a put is entered as the id of its file, a
        // reset as the id of its command.
        std::vector<std::uint16_t> steps;
        for (auto const& [unit, command] : detector.commandLog()) {
            if (unit != Unit::TAMBER)
                continue;
            std::uint16_t step = command.id;
            // Bytes 3 and 4 hold the file id, high byte first, so 0x01 and 0x02 give 0x0102. A
            // message too short to hold both is entered as 0.
            if (command.id == command_id::FILE_PUT_LPD)
                step = command.message.size() > 4
                           ? std::uint16_t(command.message[3] << 8 | command.message[4])
                           : 0;
            else if (command.id != command_id::SOFTWARE_RESET)
                continue;
            // One file goes out as many chunks with the same id. Comparing with the last entry
            // alone folds them together but keeps a later return visible: 1, 1, 2, 1 becomes 1, 2,
            // 1.
            if (steps.empty() || steps.back() != step)
                steps.push_back(step);
        }
        return steps;
    }

    QByteArray cpuApp = patterned(3000, 3);
    QByteArray cpuNet = patterned(1500, 4);
    std::shared_ptr<fwup::IndirectConnectionComponentRelocator> relocator =
        std::make_shared<fwup::IndirectConnectionComponentRelocator>(30, 200);
};

struct PutRecord : RunRecord {
    std::vector<int> cpuNet;
    std::vector<int> finishing;
};

struct TamberFilePutterTest : TamberTest {
    // Starts a put and waits for it to end. The callbacks write into the local record by
    // reference, so the run has to be over before the function returns.
    PutRecord put(QString const& cpuAppPath, QString const& cpuNetPath, QString const& location)
    {
        PutRecord run;
        putter.start(
            relocator, cpuAppPath, cpuNetPath, "serial", location, run.onDone(), run.onProgress(),
            [&run](fwup::Percent p) { run.cpuNet.push_back(p.value()); },
            [&run](fwup::Percent p) { run.finishing.push_back(p.value()); }, run.onFailure());
        EXPECT_TRUE(waitFor(run));
        return run;
    }

    fwup::TamberFilePutter putter{product_type::NORDIC_BLUETOOTH_LE_GATEWAY, TAMBER_MODEL, QUICK_PUT};
};

TEST_F(TamberFilePutterTest, PutsBothImagesInOrderRestartsTheModuleAndFindsItAgain)
{
    auto const location = tunnel();
    auto const run = put(writeFile("cpuapp.upd", cpuApp), writeFile("cpunet.upd", cpuNet), location);

    EXPECT_EQ(run.done, 1);
    // The location reported at the end is the one the put began with: the restarted module is
    // found behind the same pod.
    EXPECT_EQ(run.location, location);
    EXPECT_EQ(complete_file(detector.tamber(), file_id::TAMBER_CPUAPP_IMAGE), cpuApp);
    EXPECT_EQ(complete_file(detector.tamber(), file_id::TAMBER_CPUNET_IMAGE), cpuNet);
    EXPECT_EQ(tamberSteps(),
              (std::vector<std::uint16_t>{file_id::TAMBER_CPUAPP_IMAGE, file_id::TAMBER_CPUNET_IMAGE,
                                          command_id::SOFTWARE_RESET}));
    // Percentages are rounded down: 1024 of 3000 bytes is 34.1, reported as 34, and 2048 is 68.
    EXPECT_EQ(run.progress, (std::vector<int>{34, 68, 100}));
    EXPECT_EQ(run.cpuNet, (std::vector<int>{68, 100}));
    // The finishing callback runs in two stretches, 0 to 90 for the restart and 90 to 100 for
    // finding the module again, so 90 is expected twice.
    std::vector<int> finishing;
    for (int p = 0; p <= 90; ++p)
        finishing.push_back(p);
    for (int p = 90; p <= 100; ++p)
        finishing.push_back(p);
    EXPECT_EQ(run.finishing, finishing);
    EXPECT_EQ(detector.tamber().identity().softwareMajor, TARGET.major);
}

TEST_F(TamberFilePutterTest, AnEmptyPathSkipsItsImage)
{
    auto const run = put(QString(), writeFile("cpunet.upd", cpuNet), tunnel());
    EXPECT_EQ(run.done, 1);
    EXPECT_EQ(tamberSteps(),
              (std::vector<std::uint16_t>{file_id::TAMBER_CPUNET_IMAGE, command_id::SOFTWARE_RESET}));

    // With neither image the login is followed by the reset.
    auto const puts = logged(Unit::TAMBER, command_id::FILE_PUT_LPD).size();
    // The log keeps growing over both runs, so the number of puts is taken beforehand and must be
    // the same afterwards.
    auto const bare = put(QString(), QString(), tunnel());
    EXPECT_EQ(bare.done, 1);
    EXPECT_EQ(logged(Unit::TAMBER, command_id::FILE_PUT_LPD).size(), puts);
    // One reset from each of the two runs.
    EXPECT_EQ(detector.tamber().resetCount(), 2);
}

TEST_F(TamberFilePutterTest, ALocationThatCannotBeOpenedFailsBeforeStartReturns)
{
    MessageCapture messages;
    PutRecord run;
    putter.start(
        relocator, "a", "b", "serial", TUNNEL_PREFIX + "HID::0x1a2b::0x1111::/dev/none", run.onDone(),
        run.onProgress(), [](fwup::Percent) {}, [](fwup::Percent) {}, run.onFailure());
    // Checked without turning the event loop, so the failure callback must have run inside start.
    EXPECT_EQ(run.failed, 1);
    EXPECT_TRUE(messages.contains("Failed to establish connection to"));
}

TEST_F(TamberFilePutterTest, AModuleThatDoesNotComeBackFails)
{
    relocator = std::make_shared<fwup::IndirectConnectionComponentRelocator>(2, 50);
    // The module stays silent for 60 seconds after its reset, longer than this relocator keeps
    // looking.
    detector.tamber().setRestartSilenceMs(60000);
    auto const run = put(writeFile("cpuapp.upd", cpuApp), writeFile("cpunet.upd", cpuNet), tunnel());
    EXPECT_EQ(run.failed, 1);
    // The count through the restart was completed, but the search after it brought no progress
    // beyond 90.
    EXPECT_EQ(run.finishing.back(), 90);
}

TEST_F(TamberFilePutterTest, AStartWhileBusyIsRefusedToTheSecondCallerAlone)
{
    PutRecord first;
    PutRecord second;
    auto const noop = [](fwup::Percent) {
    };
    putter.start(relocator, QString(), QString(), "serial", tunnel(), first.onDone(), noop, noop, noop,
                 first.onFailure());
    putter.start(relocator, QString(), QString(), "serial", tunnel(), second.onDone(), noop, noop, noop,
                 second.onFailure());
    // The refusal is there as soon as the second start returns, and it reaches the second caller's
    // failure callback. The first run must still end normally.
    EXPECT_EQ(second.failed, 1);
    ASSERT_TRUE(waitFor(first));
    EXPECT_EQ(first.done, 1);
}

struct TamberUpdaterTest : TamberTest {
    TamberUpdaterTest()
    {
        writeInto(*update.cpuAppFirmware, cpuApp);
        writeInto(*update.cpuNetFirmware, cpuNet);
        identity.serialNumber = "a0a1a2a3a4a5a6a7a8a9aaabacadaeaf";
    }
    // Writes through a second handle on the temporary file's path. Opening for writing alone
    // truncates, so passing empty content leaves a file of size 0, which the empty image test
    // relies on.
    static void writeInto(QTemporaryFile const& file, QByteArray const& content)
    {
        QFile out(file.fileName());
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(content);
    }

    struct Outcome {
        std::vector<bool> finished;
        std::vector<int> progress;
        bool started = false;
    };
    // Runs one update to its end, or for two minutes at most, and collects what it reported.
    Outcome run(fwup::TamberComponentUpdater& with)
    {
        Outcome outcome;
        outcome.started = with.startUpdate(
            identity, detector.location(), update,
            [&](fwup::Percent p) { outcome.progress.push_back(p.value()); },
            [&](bool updated) { outcome.finished.push_back(updated); }, TUNNEL_PREFIX);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !outcome.finished.empty(); }, 120000));
        // Keeps the event loop turning a little longer, so that a second finished callback would
        // land in the vector and break the comparison with a single value.
        QTest::qWait(50);
        return outcome;
    }
    Outcome run() { return run(updater); }

    fwup::TamberComponentIdentity identity;
    fwup::TamberComponentUpdate update{TARGET};
    fwup::TamberComponentUpdater updater{product_type::NORDIC_BLUETOOTH_LE_GATEWAY, TAMBER_MODEL, relocator,
                                         fwup::TamberUpdateTiming{5, 4, 20, QUICK_PUT}};
};

TEST_F(TamberUpdaterTest, UpdatesTheModuleChecksItsVersionLogsInAndFindsEveryComponentValid)
{
    auto const outcome = run();

    EXPECT_TRUE(outcome.started);
    EXPECT_EQ(outcome.finished, std::vector<bool>{true});
    EXPECT_EQ(complete_file(detector.tamber(), file_id::TAMBER_CPUAPP_IMAGE), cpuApp);
    EXPECT_EQ(complete_file(detector.tamber(), file_id::TAMBER_CPUNET_IMAGE), cpuNet);
    // Sorted allows equal neighbours, which the repeated values at the seams need.
    EXPECT_TRUE(std::is_sorted(outcome.progress.begin(), outcome.progress.end()));
    EXPECT_EQ(outcome.progress.back(), 100);
    // The images cover the first three quarters, the restart most of the rest; each check repeats its seam.
    EXPECT_EQ(outcome.progress.front(), 17);
    // Three checks follow the restart, going from 97 to 98, 98 to 99 and 99 to 100. Each reports
    // its start as well as its end, so 97 stands once more just before these six values.
    std::vector<int> const tail(outcome.progress.end() - 6, outcome.progress.end());
    EXPECT_EQ(tail, (std::vector<int>{97, 98, 98, 99, 99, 100}));
    EXPECT_EQ(*(outcome.progress.end() - 7), 97);
}

TEST_F(TamberUpdaterTest, AnotherVersionAfterTheRestartFails)
{
    MessageCapture messages;
    // Differs from the target in the patch number alone, which must be enough to fail the update.
    detector.tamber().setNewFirmwareVersion(3, 0, 2);
    EXPECT_EQ(run().finished, std::vector<bool>{false});
    EXPECT_TRUE(messages.contains(
        "Firmware update failed. Wanted to update to \"3.0.1\" but device now has \"3.0.2\""));
}

// What the module answers to the validity question, and whether the update should count as done.
// The module says that its check is incomplete for the first incompleteAnswers polls.
struct ValidityCase {
    std::uint32_t flags;
    std::uint32_t mask;
    unsigned incompleteAnswers;
    bool updated;
};

struct TamberValidity : TamberUpdaterTest, testing::WithParamInterface<ValidityCase> {};

TEST_P(TamberValidity, OnlyACompleteCheckOfNamedValidComponentsPasses)
{
    MessageCapture messages;
    auto& tamber = detector.tamber().identity();
    tamber.validFlags = GetParam().flags;
    tamber.validMask = GetParam().mask;
    detector.tamber().setValidityIncompleteFor(GetParam().incompleteAnswers);
    EXPECT_EQ(run().finished, std::vector<bool>{GetParam().updated});
    // The message must appear in exactly the failing cases, including the one where the check
    // stays incomplete.
    EXPECT_EQ(messages.contains("Component flags are invalid after update."), !GetParam().updated);
}

// The flags inside the mask must all be set: 0b1111 with mask 0b0111 passes, 0b011 with mask 0b111
// lacks a bit. An empty mask names no component, so it fails although no bit is missing.
INSTANTIATE_TEST_SUITE_P(Verdicts, TamberValidity,
                         testing::Values(ValidityCase{0b111, 0b111, 0, true},
                                         ValidityCase{0b1111, 0b0111, 0, true}, // flags outside the mask
                                         ValidityCase{0b011, 0b111, 0, false},
                                         ValidityCase{0b000, 0b000, 0, false},   // an empty mask
                                         ValidityCase{0b111, 0b111, 2, true},    // complete on the third poll
                                         ValidityCase{0b111, 0b111, 100, false}) // never complete
);

TEST_F(TamberUpdaterTest, AnEmptyImageIsRefusedBeforeAnythingIsSent)
{
    MessageCapture messages;
    writeInto(*update.cpuNetFirmware, {});
    Outcome outcome;
    outcome.started = updater.startUpdate(
        identity, detector.location(), update, [](fwup::Percent) {},
        [&](bool updated) { outcome.finished.push_back(updated); }, TUNNEL_PREFIX);
    EXPECT_FALSE(outcome.started);
    // Looked at before the event loop turns: a refusal returns false and also calls finished
    // before startUpdate returns.
    EXPECT_EQ(outcome.finished, std::vector<bool>{false});
    EXPECT_TRUE(messages.contains("CPUNET file has size of 0"));
    QTest::qWait(100);
    EXPECT_TRUE(detector.commandLog().empty());
    // Here the progress callback is left empty. The image is still empty too, but the missing
    // callback is answered with an exception and not with a finished callback.
    EXPECT_THROW(updater.startUpdate(
                     identity, detector.location(), update, {}, [](bool) {}, TUNNEL_PREFIX),
                 std::invalid_argument);
}

TEST_F(TamberUpdaterTest, TheModuleIsOutOfReachWhileThePodRunsItsBootloader)
{
    detector.pod().setFirmware(EmulatedControlPod::Firmware::BOOTLOADER);
    relocator = std::make_shared<fwup::IndirectConnectionComponentRelocator>(1, 50);
    // The fixture's updater was built with the earlier relocator, so replacing the member would
    // not reach it. This one gets the new relocator and gives up sooner.
    fwup::TamberComponentUpdater updater(product_type::NORDIC_BLUETOOTH_LE_GATEWAY, TAMBER_MODEL, relocator,
                                         fwup::TamberUpdateTiming{5, 4, 20, {2, 2, {100, 200}}});
    auto const outcome = run(updater);
    // The unreachable module is no reason to refuse the start. The failure comes later through the
    // finished callback.
    EXPECT_TRUE(outcome.started);
    EXPECT_EQ(outcome.finished, std::vector<bool>{false});
}

TEST_F(TamberUpdaterTest, AtItsOwnTimingsTheModuleIsUpdated)
{
    // Without a timing argument the updater uses its defaults.
    fwup::TamberComponentUpdater updater(
        product_type::NORDIC_BLUETOOTH_LE_GATEWAY, TAMBER_MODEL,
        std::make_shared<fwup::IndirectConnectionComponentRelocator>(30, 2000));
    QElapsedTimer clock;
    clock.start();
    auto const outcome = run(updater);
    EXPECT_EQ(outcome.finished, std::vector<bool>{true});
    // The restart alone takes 91 steps of 388 ms.
    EXPECT_GE(clock.elapsed(), 91 * fwup::TamberFilePutTiming::RESTART_STEP_MS);
}

} // namespace
