/*
 * Tests how firmware files get into the catalog: add_firmware_from_file() asks the registered
 * parsers directly, while FirmwareIntake does the reading on a thread of its own and reports back.
 * GatedParser holds that thread at a semaphore, so a test can look at the intake while it is busy
 * and then let it go on. The parsers are found through global registries, which the fixture clears
 * before and after each test. The last tests put a state machine on top of the intake and check
 * that it waits for a reading in progress.
 */
#include "fwup/core/firmware_intake.h"
#include "state_machine_fakes.h"

#include <QDir>
#include <QFile>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <thread>

namespace cvu::test {
namespace {

using State = fwup::FirmwareUpdateStateMachine::State;

// Stands for a parser that fails on a file: the exception must not reach the caller nor keep the
// other parsers from being asked.
class ThrowingParser : public fwup::FirmwareFileParser {
public:
    std::vector<std::unique_ptr<fwup::IFirmwareCatalogFile>> parseFile(QString const&) override
    {
        throw std::runtime_error("truncated container");
    }
};

// Finds firmware 6.2.0 in every ".cvb" file, each once the test lets it: it stands for a large file.
class GatedParser : public fwup::FirmwareFileParser {
public:
    std::vector<std::unique_ptr<fwup::IFirmwareCatalogFile>> parseFile(QString const& path) override
    {
        // Takes one permit per file, so the reading thread blocks here until the test opens the
        // gate.
        gate.acquire();
        parsedPaths << path;
        threads << QThread::currentThread();
        std::vector<std::unique_ptr<fwup::IFirmwareCatalogFile>> found;
        // Judged by the name alone, so the files the tests write can stay empty and paths such as
        // "/drop/x.cvb" need not exist.
        if (path.endsWith(".cvb"))
            found.push_back(std::make_unique<CatalogFile>(catalog_file(path, control_pod({6, 2, 0}))));
        return found;
    }

    // Adds 1000 permits, far more than a test has files, so one call lets everything given so far
    // and later pass.
    void open() { gate.release(OPEN); }

    static constexpr int OPEN = 1000;
    QSemaphore gate;
    // Written on the intake thread; read once it has settled.
    QStringList parsedPaths;
    QList<QThread*> threads;
};

class FirmwareIntakeTest : public ::testing::Test {
protected:
    FirmwareIntakeTest() { clear_state_machine_registries(); }
    ~FirmwareIntakeTest() override
    {
        // Destroying the intake waits until every file given has been read; with the gate shut,
        // the reset below would not return. Tests that did not call gateParsing() have no gate.
        if (gated)
            gated->open();
        intake.reset();
        clear_state_machine_registries();
    }

    void gateParsing()
    {
        // The parser is registered before the intake exists, so no file can be read without
        // passing the gate.
        gated = register_fake<GatedParser>(fwup::global_firmware_file_parser_registry());
        intake = std::make_unique<fwup::FirmwareIntake>(catalog);
    }

    QString writeFile(QString const& relativePath)
    {
        auto const path = folder.filePath(relativePath);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        return path;
    }

    QStringList catalogued() const
    {
        QStringList paths;
        // File names in catalog order; the folder is cut off because it is a temporary one that
        // differs from run to run.
        for (auto const& file : catalog.files)
            paths << QFileInfo(file.path()).fileName();
        return paths;
    }

    QTemporaryDir folder;
    // Declared before the intake, which works on it, so the catalog is still there when the intake
    // is destroyed.
    FakeCatalog catalog;
    QSharedPointer<GatedParser> gated;
    std::unique_ptr<fwup::FirmwareIntake> intake;
};

TEST_F(FirmwareIntakeTest, EveryParserIsAskedAndEveryFirmwareFoundIsCatalogued)
{
    auto const first = register_fake<FakeParser>(fwup::global_firmware_file_parser_registry());
    register_fake<ThrowingParser>(fwup::global_firmware_file_parser_registry());
    auto const second = register_fake<FakeParser>(fwup::global_firmware_file_parser_registry());
    first->yields = {catalog_file("pod", control_pod({1, 0, 0}))};
    second->yields = {catalog_file("tamber", control_pod({1, 1, 0})), catalog_file("assets", {})};

    // One from the first parser, none from the throwing one and two from the last make 3.
    EXPECT_EQ(fwup::add_firmware_from_file("/drop/a.cvb", catalog).found, 3u);
    EXPECT_EQ(second->parsedPaths, QStringList{"/drop/a.cvb"});
    ASSERT_EQ(catalog.files.size(), 3u);
    // The catalog keeps the order of the parsers and, within one, the order of its results: pod,
    // tamber, assets.
    EXPECT_EQ(catalog.files[2].path(), "assets");

    // What the catalog refuses still counts as found: the file was firmware.
    catalog.refusesAdditions = true;
    auto const refused = fwup::add_firmware_from_file("/drop/a.cvb", catalog);
    EXPECT_EQ(refused.found, 3u);
    // A refusal by the catalog shows here and not in the count, so callers can tell it from a file
    // without firmware.
    EXPECT_FALSE(refused.allTaken);
}

TEST_F(FirmwareIntakeTest, AFileNoParserReadsYieldsNothing)
{
    register_fake<ThrowingParser>(fwup::global_firmware_file_parser_registry());
    register_fake<FakeParser>(fwup::global_firmware_file_parser_registry());
    EXPECT_EQ(fwup::add_firmware_from_file("/drop/notes.txt", catalog).found, 0u);
    EXPECT_TRUE(catalog.files.empty());
}

TEST_F(FirmwareIntakeTest, ReadsOnItsOwnThreadInTheOrderGivenAndTellsWhichFilesHeldNoFirmware)
{
    gateParsing();
    writeFile("carried/a.cvb");
    writeFile("carried/nested/deeper/b.cvb");
    writeFile("carried/readme.txt");
    QStringList refused;
    int refusals = 0;
    QObject receiver;
    QSignalSpy settled(intake.get(), &fwup::FirmwareIntake::settled);

    intake->takeFolder(folder.filePath("carried"));
    intake->takeFiles({"/drop/x.cvb", "/drop/notes.txt"}, &receiver, [&](QStringList const& paths) {
        refused = paths;
        ++refusals;
    });
    // The gate is still shut, so the intake is certain to be unfinished at this point.
    EXPECT_TRUE(intake->isBusy());
    gated->open();
    ASSERT_TRUE(settled.wait(10000));

    EXPECT_FALSE(intake->isBusy());
    // Two requests were queued, but the intake settles once, after the last of them.
    EXPECT_EQ(settled.count(), 1);
    EXPECT_EQ(refusals, 1);
    // Names the file without firmware from this call only; carried/readme.txt held none either but
    // came in through takeFolder().
    EXPECT_EQ(refused, QStringList{"/drop/notes.txt"});
    ASSERT_EQ(gated->parsedPaths.size(), 5);
    // The order in which a folder is listed is not part of the contract, so its three files are
    // sorted before the comparison. The two files given by name must keep their order and come
    // after the folder.
    auto carried = gated->parsedPaths.mid(0, 3);
    carried.sort();
    EXPECT_EQ(carried,
              (QStringList{folder.filePath("carried/a.cvb"), folder.filePath("carried/nested/deeper/b.cvb"),
                           folder.filePath("carried/readme.txt")}));
    EXPECT_EQ(gated->parsedPaths.mid(3), (QStringList{"/drop/x.cvb", "/drop/notes.txt"}));
    for (auto* thread : gated->threads)
        EXPECT_NE(thread, QThread::currentThread());
    auto taken = catalogued();
    taken.sort();
    EXPECT_EQ(taken, (QStringList{"a.cvb", "b.cvb", "x.cvb"}));
}

TEST_F(FirmwareIntakeTest, TellsNoReceiverThatIsGoneAndReadsEverythingGivenBeforeItEnds)
{
    gateParsing();
    bool told = false;
    auto receiver = std::make_unique<QObject>();
    QSignalSpy settled(intake.get(), &fwup::FirmwareIntake::settled);
    intake->takeFiles({"/drop/notes.txt"}, receiver.get(), [&](QStringList const&) { told = true; });
    // The receiver goes while its file still waits at the gate, so the answer comes too late for
    // it and the callback must not run.
    receiver.reset();
    gated->open();
    ASSERT_TRUE(settled.wait(10000));
    EXPECT_FALSE(told);

    // Two files are still waiting for the gate when the intake is destroyed.
    gated->gate.acquire(gated->gate.available());
    intake->takeFiles({"/drop/a.cvb", "/drop/b.cvb"}, nullptr, [](QStringList const&) {});
    // The reset below blocks this thread until both files are read, so the gate has to be opened
    // from another one, 50 ms later.
    std::thread opener([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        gated->open();
    });
    intake.reset();
    opener.join();
    EXPECT_EQ(catalogued(), (QStringList{"a.cvb", "b.cvb"}));
}

// A detector found while the carried firmware is still being read is told of it, not that it is up to date.
class IntakeStateMachine : public FirmwareIntakeTest, protected RegisteredFakes {
protected:
    IntakeStateMachine()
    {
        // Drops the parsers registered so far, which leaves GatedParser as the only one that
        // decides what a file holds.
        fwup::global_firmware_file_parser_registry().clear();
        gateParsing();
        machine = std::make_unique<fwup::FirmwareUpdateStateMachine>(*intake);
        locator->locations << QStringLiteral("HID::1");
        // The detector runs 6.1.0 and GatedParser finds 6.2.0, so any ".cvb" file read is an
        // update for it.
        identifier->detectors.insert_or_assign(
            QStringLiteral("HID::1"),
            FakeIdentity(QStringLiteral("S1"), DetectorType::PELLAM_MODEL_1, control_pod({6, 1, 0})));
    }
    // The machine holds the intake's catalog, so it goes first.
    ~IntakeStateMachine() override
    {
        gated->open();
        machine.reset();
    }

    std::unique_ptr<fwup::FirmwareUpdateStateMachine> machine;
};

TEST_F(IntakeStateMachine, ADetectorFoundWhileFirmwareIsReadWaitsForTheReadingToEnd)
{
    writeFile("carried/firmware.cvb");
    intake->takeFolder(folder.filePath("carried"));
    machine->initiateUpdateProcess();
    machine->poll();
    EXPECT_EQ(machine->currentState(), State::SEARCHING_FOR_UPDATES);
    // Runs the event loop for 50 ms with the gate shut: passing time alone must not end the
    // search.
    QTest::qWait(50);
    EXPECT_EQ(machine->currentState(), State::SEARCHING_FOR_UPDATES)
        << "it waits as long as the reading takes";

    gated->open();
    // The machine leaves the state without a further poll(): the end of the reading drives it on.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return machine->currentState() != State::SEARCHING_FOR_UPDATES; }, 10000));
    EXPECT_EQ(machine->currentState(), State::AWAIT_FIRMWARE_SELECTION);
    EXPECT_EQ(machine->getLatestFirmwareVersion().versions, control_pod({6, 2, 0}));
}

TEST_F(IntakeStateMachine, WithTheReadingDoneADetectorIsToldAtOnce)
{
    // A file without firmware leaves the catalog empty. Once it has been read there is nothing to
    // wait for, and a single poll() reaches the verdict.
    intake->takeFiles({"/drop/notes.txt"}, nullptr, [](QStringList const&) {});
    gated->open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !intake->isBusy(); }, 10000));
    machine->initiateUpdateProcess();
    machine->poll();
    EXPECT_EQ(machine->currentState(), State::NO_UPDATES_AVAILABLE);
}

} // namespace
} // namespace cvu::test
