/*
 * Runs the firmware update state machine against a fake update service, from the search for
 * updates through the download to extraction or failure. The fixtures fill the process-wide parser
 * and locator registries, and the machine then finds the service's offer, downloads it and hands
 * it to a parser. Later fixtures rebuild the machine on an intake, which parses on a thread of its
 * own, so tests hold the parser at a gate or measure how long the event loop stands still.
 * Locators and service overrides have to be in place before reachOffer() starts the search.
 */
#include "cvsw/cvbv3/cvb_file.h"
#include "fwup/core/firmware_intake.h"
#include "fwup/remote/hub2_update_server_firmware_locator.h"
#include "state_machine_fixture.h"
#include "tests/fwup/firmware/pellam_containers.h"
#include "tests/support/containers/container_builder.h"
#include "tests/support/fake_update_service.h"
#include "tests/support/thread_run_clock.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSemaphore>
#include <QSignalSpy>
#include <QThread>
#include <QTimer>
#include <QUrlQuery>

#include <algorithm>
#include <atomic>
#include <exception>
#include <iostream>

namespace {

using cvu::test::FakeUpdateService;
using cvu::test::HttpReply;
using fwup::UpgradeableComponent;
using fwup::Version;

constexpr int WAIT_MS = 20000;
QString const NAME = QStringLiteral("PELLAM1");
// Has to agree with the versions RemoteOffer gives the service: 2.5.0 appears here as DETECTOR and
// 1.7.0 as POD.
fwup::ComponentVersions const OFFERED{{UpgradeableComponent::POD, {1, 7, 0}},
                                      {UpgradeableComponent::DETECTOR, {2, 5, 0}},
                                      {UpgradeableComponent::GROUND_PENETRATING_RADAR, {0, 0, 0}}};

// A container of one control-pod block, large enough for two segments.
QByteArray served_container()
{
    auto const id = cvsw::cvbv3::block_type_id("PLLMCP01");
    QByteArray image(900000, '\0');
    // The bytes run 7, 38, 69 and so on, cut to eight bits, so the pattern repeats after 256
    // bytes.
    for (qsizetype i = 0; i < image.size(); ++i)
        image[i] = static_cast<char>(i * 31 + 7);
    return cvu::test::ContainerBuilder()
        .add({id, cvu::test::revisioned_metadata_header({}), image, cvu::test::pellam_block_key(id)})
        .build();
}

// Takes every file that loads as a container, as the offered firmware.
class ContainerParser : public fwup::FirmwareFileParser {
public:
    std::vector<std::unique_ptr<fwup::IFirmwareCatalogFile>> parseFile(QString const& path) override
    {
        QFile file(path);
        // Kept before the container is loaded, so a test can compare the bytes even when loading
        // throws. A file that can't be opened leaves them empty.
        parsedBytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        std::vector<std::unique_ptr<fwup::IFirmwareCatalogFile>> found;
        try {
            cvsw::cvbv3::CvbFile container;
            container.loadFromFile(path.toStdString());
            found.push_back(
                std::make_unique<cvu::test::CatalogFile>(path, fwup::DetectorType::PELLAM_MODEL_1, OFFERED));
        } catch (std::exception const& error) {
            // An exception becomes a test failure here and the result stays empty, so nothing is
            // thrown into the code that called the parser.
            ADD_FAILURE() << "the download is no container: " << error.what();
        }
        return found;
    }

    QByteArray parsedBytes;
};

// The container is declared before the service because the service is built from it. The locator
// is left to each test, since the timeouts differ and an override may have to come first.
class RemoteOffer : public cvu::test::StateMachineTest {
protected:
    RemoteOffer()
        : container(served_container())
        , service(NAME, container, QStringLiteral("2.5.0"), QStringLiteral("1.7.0"))
    {
        // The registry is global, so it is emptied first: the fake is then the one parser that can
        // claim the download.
        fwup::global_firmware_file_parser_registry().clear();
        containerParser =
            cvu::test::register_fake<ContainerParser>(fwup::global_firmware_file_parser_registry());
    }

    void registerRemoteLocator(fwup::RequestTimeouts const& timeouts = {})
    {
        fwup::global_remote_firmware_locator_registry().append(
            QSharedPointer<fwup::Hub2UpdateServerFirmwareLocator>::create(fwup::DetectorType::PELLAM_MODEL_1,
                                                                          NAME, service.baseUrl(), timeouts));
    }

    bool waitFor(State wanted)
    {
        // qWaitFor keeps processing events between checks, which lets network replies and timers
        // move the machine on. It returns false after WAIT_MS.
        return QTest::qWaitFor([&] { return state() == wanted; }, WAIT_MS);
    }

    // Awaiting the user with the catalog's 6.2.0 and the service's offer.
    void reachOffer()
    {
        addCatalogFirmware(QStringLiteral("/catalog/a.cvb"), {6, 2, 0});
        plugIn(QStringLiteral("HID::1"));
        // The search is started by one poll() and ends by itself in the event loop, so the first
        // state is checked at once and the second is waited for.
        machine->initiateUpdateProcess();
        machine->poll();
        ASSERT_EQ(state(), State::SEARCHING_FOR_UPDATES);
        ASSERT_TRUE(waitFor(State::AWAIT_FIRMWARE_SELECTION));
    }

    QByteArray container;
    FakeUpdateService service;
    QSharedPointer<ContainerParser> containerParser;
};

TEST_F(RemoteOffer, IsDownloadedIntoTheCatalogAndExtracted)
{
    registerRemoteLocator();
    reachOffer();
    // The silent-download test holds back segment 2, so the container has to need exactly two.
    ASSERT_EQ(service.totalSegments(), 2);

    auto const offers = machine->getFirmwareList();
    ASSERT_EQ(offers.size(), 2u);
    EXPECT_EQ(offers[1].versions, OFFERED);
    EXPECT_TRUE(offers[1].requiresDownload);
    // Each segment adds 1024 plus the seven characters of the name, 2062 for two segments. The
    // container itself counts at four thirds of its size, and the cast drops the fraction.
    EXPECT_EQ(offers[1].downloadSize,
              static_cast<int>((1024 + NAME.size()) * 2 + container.size() * 4.0 / 3));
    EXPECT_EQ(machine->getLatestFirmwareVersion().versions, OFFERED);

    ASSERT_TRUE(machine->selectLatestFirmwareToUpgrade());
    EXPECT_EQ(state(), State::DOWNLOADING_FIRMWARE);
    ASSERT_TRUE(waitFor(State::EXTRACTING_FIRMWARE));

    EXPECT_TRUE(containerParser->parsedBytes == container) << "the whole container, byte for byte";
    EXPECT_GE(machine->downloadPercent(), 99);
    ASSERT_EQ(catalog.files.size(), 2u);
    EXPECT_EQ(catalog.files.back().versions(), OFFERED);

    // The machine stays in extraction until it is polled. By then the extractor and the updater
    // must have been given the file and versions that the download added to the catalog.
    machine->poll();
    EXPECT_EQ(state(), State::INSTALLING_FIRMWARE);
    EXPECT_EQ(extractor->extractedPaths, QStringList{catalog.files.back().path()});
    EXPECT_EQ(updater->updateVersions, OFFERED);
}

TEST_F(RemoteOffer, ASilentServiceFailsTheDownloadAndLeavesTheCatalogAsItWas)
{
    // Only requests with segnum 2 get a reply without a body. For the others nullopt leaves the
    // answer to the service, so the search succeeds and the download stalls halfway.
    service.override = [](QUrl const& url) -> std::optional<HttpReply> {
        if (QUrlQuery(url).queryItemValue(QStringLiteral("segnum")) == QLatin1String("2"))
            return HttpReply{200, {}, HttpReply::Body::NONE};
        return std::nullopt;
    };
    registerRemoteLocator({std::chrono::milliseconds(300)});
    reachOffer();
    ASSERT_TRUE(machine->selectLatestFirmwareToUpgrade());
    // Empties the log of the steps so far, so that the next take() holds nothing but the step to
    // FAILED.
    log.take();

    ASSERT_TRUE(waitFor(State::FAILED));
    EXPECT_EQ(log.take(),
              cvu::test::step(State::DOWNLOADING_FIRMWARE, State::FAILED, QStringLiteral("Download Failed")));
    EXPECT_EQ(catalog.files.size(), 1u);
    EXPECT_TRUE(containerParser->parsedBytes.isEmpty()) << "nothing was offered to the parsers";
}

TEST_F(RemoteOffer, ASilentServiceEndsTheSearchWithTheCatalogsFirmware)
{
    // Here the search itself gets no body, so it has to end by the 300 ms timeout, well within
    // WAIT_MS, and leave the catalog's one file to choose from.
    service.override = [](QUrl const&) -> std::optional<HttpReply> {
        return HttpReply{200, {}, HttpReply::Body::NONE};
    };
    registerRemoteLocator({std::chrono::milliseconds(300)});
    reachOffer();
    EXPECT_EQ(machine->getFirmwareList().size(), 1u);
}

// Takes the offered firmware from a download once the test lets it, on whatever thread reads it.
class GatedContainerParser : public ContainerParser {
public:
    std::vector<std::unique_ptr<fwup::IFirmwareCatalogFile>> parseFile(QString const& path) override
    {
        // Stored before entered is set, so a test that has seen entered can rely on thread. The
        // semaphore starts at zero, and acquire() therefore blocks until the test releases it.
        thread = QThread::currentThread();
        entered = true;
        gate.acquire();
        return ContainerParser::parseFile(path);
    }

    QSemaphore gate;
    std::atomic<bool> entered = false;
    std::atomic<QThread*> thread = nullptr;
};

// The machine on an intake, as start-up makes it.
class IntakeOffer : public RemoteOffer {
protected:
    IntakeOffer()
        : intake(catalog)
    {
        // Replaces the parser the base fixture registered. The machine built by the base has to go
        // as well, because the new one works through the intake, and the log must be attached to
        // it afresh.
        fwup::global_firmware_file_parser_registry() = {parser};
        registerRemoteLocator();
        machine.reset();
        machine = std::make_unique<fwup::FirmwareUpdateStateMachine>(intake);
        log.attach(*machine);
    }
    // A test that stops early may leave the intake's thread blocked in parseFile(). Opening the
    // gate here, before the members are destroyed, lets that thread finish.
    ~IntakeOffer() override { parser->gate.release(1000); }

    QSharedPointer<GatedContainerParser> parser = QSharedPointer<GatedContainerParser>::create();
    fwup::FirmwareIntake intake;
};

TEST_F(IntakeOffer, ADownloadIsTakenInOnTheIntakesThreadWhileTheMachineWaitsInItsDownloadingState)
{
    reachOffer();
    ASSERT_TRUE(machine->selectLatestFirmwareToUpgrade());
    ASSERT_TRUE(QTest::qWaitFor([this] { return parser->entered.load(); }, WAIT_MS));
    // Gives a wrong change of state time to happen while the gate is still shut.
    QTest::qWait(50);
    EXPECT_EQ(state(), State::DOWNLOADING_FIRMWARE);
    parser->gate.release();
    ASSERT_TRUE(waitFor(State::EXTRACTING_FIRMWARE));
    EXPECT_NE(parser->thread.load(), QThread::currentThread());
    EXPECT_TRUE(parser->parsedBytes == container);
    ASSERT_EQ(catalog.files.size(), 2u);
    EXPECT_EQ(catalog.files.back().versions(), OFFERED);
}

// The user gave up while the download was read: what the intake then tells of it reaches no one.
TEST_F(IntakeOffer, WhatTheIntakeTellsOfADownloadGivenUpMeanwhileIsIgnored)
{
    reachOffer();
    ASSERT_TRUE(machine->selectLatestFirmwareToUpgrade());
    ASSERT_TRUE(QTest::qWaitFor([this] { return parser->entered.load(); }, WAIT_MS));
    // Aborted only after the parser has the file, so the intake is certain to finish work that
    // nobody waits for any more.
    machine->abortUpdateProcess();
    ASSERT_EQ(state(), State::IDLE);
    log.take();
    // Made before the gate opens, so the signal can't be missed.
    QSignalSpy settled(&intake, &fwup::FirmwareIntake::settled);
    parser->gate.release();
    ASSERT_TRUE(settled.wait(WAIT_MS));
    // Lets calls still queued after the signal reach the machine before its state and log are
    // checked.
    QTest::qWait(50);
    EXPECT_EQ(state(), State::IDLE);
    EXPECT_TRUE(log.take().isEmpty());
}

// The longest wait between the ticks of a 10 ms timer while it lives: how long the event loop was held.
class EventLoopGaps {
public:
    EventLoopGaps()
    {
        ticks_.setInterval(10);
        QObject::connect(&ticks_, &QTimer::timeout, [this] {
            auto const now = clock_.elapsedMs();
            // exchange() stores this tick and yields the one before. Ticks at 10, 20 and 170 give
            // gaps of 10 and 150, so longest becomes 150.
            longest = std::max(longest, now - std::exchange(lastTick_, now));
        });
        ticks_.start();
    }

    qint64 longest = 0;

private:
    QTimer ticks_;
    // What the machine's load kept the thread waiting is not the program's.
    cvu::test::ThreadRunClock clock_;
    qint64 lastTick_ = 0;
};

// The update service on a thread of its own, so that the time it takes to make its answers is not the
// program's.
class ServiceOnItsOwnThread {
public:
    ServiceOnItsOwnThread(QString const& detectorName, QByteArray const& firmware)
    {
        // The context object lives on the thread, so what is invoked on it runs there. The
        // blocking call returns once the service exists, which keeps the captured references valid
        // and lets the getters be used straight away.
        context_.moveToThread(&thread_);
        thread_.start();
        QMetaObject::invokeMethod(
            &context_, [&] { service_ = std::make_unique<FakeUpdateService>(detectorName, firmware); },
            Qt::BlockingQueuedConnection);
    }
    ~ServiceOnItsOwnThread()
    {
        // The service is destroyed on the thread that made it, and that needs the thread's event
        // loop still running, so quit() comes afterwards. wait() lets the thread end before its
        // QThread is destroyed.
        QMetaObject::invokeMethod(
            &context_, [this] { service_.reset(); }, Qt::BlockingQueuedConnection);
        thread_.quit();
        thread_.wait();
    }
    ServiceOnItsOwnThread(ServiceOnItsOwnThread const&) = delete;
    ServiceOnItsOwnThread& operator=(ServiceOnItsOwnThread const&) = delete;

    // Fixed once made.
    QUrl baseUrl() const { return service_->baseUrl(); }
    int totalSegments() const { return service_->totalSegments(); }

private:
    QThread thread_;
    QObject context_;
    std::unique_ptr<FakeUpdateService> service_;
};

// A container of nothing but empty control-pod blocks, served by the update service: each of its blocks is
// tried and fails, and the download holds no firmware. CVU_LARGE_DOWNLOAD_BLOCKS sets the count.
class LargeDownload : public RemoteOffer {
protected:
    static constexpr std::uint32_t DEFAULT_BLOCKS = 1000000;

    LargeDownload()
        : largeService(NAME, empty_blocks())
        , intake(catalog)
    {
        // The real parser takes the place of the fake one, and the locator below points at
        // largeService. The base fixture's own service has no locator here and plays no part.
        fwup::global_firmware_file_parser_registry() = {
            QSharedPointer<fwup::PellamFirmwareFileParser>::create(firmware_test::pellam_parser())};
        fwup::global_remote_firmware_locator_registry().append(
            QSharedPointer<fwup::Hub2UpdateServerFirmwareLocator>::create(fwup::DetectorType::PELLAM_MODEL_1,
                                                                          NAME, largeService.baseUrl()));
        machine.reset();
        machine = std::make_unique<fwup::FirmwareUpdateStateMachine>(intake);
        log.attach(*machine);
    }

    static QByteArray empty_blocks()
    {
        bool countSet = false;
        // countSet stays false when the variable is missing or is no integer, and DEFAULT_BLOCKS
        // is then used.
        int const blocks = qEnvironmentVariableIntValue("CVU_LARGE_DOWNLOAD_BLOCKS", &countSet);
        QTemporaryDir folder;
        QFile file(cvu::test::write_empty_block_container(
            folder.filePath("blocks.cvb"), fwup::PELLAM_CONTROL_POD_BLOCK_ID,
            countSet ? static_cast<std::uint32_t>(blocks) : DEFAULT_BLOCKS));
        // Read whole before returning, because the temporary folder is deleted with its contents
        // at the end of this function.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    ServiceOnItsOwnThread largeService;
    fwup::FirmwareIntake intake;
};

TEST_F(LargeDownload, IsReadWhileTheEventLoopGoesOn)
{
    constexpr qint64 GAP_LIMIT_MS = 100;
    constexpr int READ_LIMIT_MS = 600000;
    reachOffer();
    ASSERT_TRUE(machine->selectLatestFirmwareToUpgrade());
    log.take();
    qint64 longestGap = 0;
    {
        EventLoopGaps gaps;
        ASSERT_TRUE(QTest::qWaitFor([this] { return state() == State::FAILED; }, READ_LIMIT_MS));
        longestGap = gaps.longest;
    }
    std::cout << "longest event-loop gap " << longestGap << " ms over " << largeService.totalSegments()
              << " segments\n";
    EXPECT_LT(longestGap, GAP_LIMIT_MS);
    EXPECT_EQ(log.take(), cvu::test::step(State::DOWNLOADING_FIRMWARE, State::FAILED,
                                          QStringLiteral("No firmwares found in the downloaded file")));
}

} // namespace
