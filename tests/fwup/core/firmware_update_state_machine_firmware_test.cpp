/*
 * Walks the update state machine from the choice of firmware through download, extraction and
 * installation to the continuation of an incomplete update. The fakes from the fixture take the
 * place of detectors, parsers, extractors, updaters and remote locators; a test moves the machine
 * with poll() or by emitting a fake's signals. The log collects the state changes, and log.take()
 * empties it, so each check sees only the steps since the last one. Tables of cases cover the ways
 * a download or an installation can fail, with the reason the machine must give.
 */
#include "../../support/message_capture.h"
#include "state_machine_fixture.h"

#include <QFileInfo>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryFile>
#include <QVariant>

namespace cvu::test {
namespace {

using S = fwup::FirmwareUpdateStateMachine::State;
using Available = fwup::FirmwareUpdateStateMachine::AvailableFirmware;
using fwup::UpdaterStatus;

// Adds nothing to the fixture; it gives these tests a suite name of their own.
class StateMachineFirmware : public StateMachineTest {};

TEST_F(StateMachineFirmware, OffersCatalogFirmwareAsTheWindowReadsIt)
{
    // Before a detector is known the summary is empty, and a download size of -1 stands for no
    // size.
    auto const none = machine->getLatestFirmwareVersion();
    EXPECT_TRUE(none.versions.isEmpty());
    EXPECT_FALSE(none.requiresDownload);
    EXPECT_EQ(none.downloadSize, -1);

    addCatalogFirmware(QStringLiteral("/catalog/old.cvb"), {6, 0, 0});
    addCatalogFirmware(QStringLiteral("/catalog/new.cvb"), {6, 3, 0});
    // The highest version in the catalog, but for another detector type, so it must show up
    // neither in the list nor as the latest.
    addCatalogFirmware(QStringLiteral("/catalog/other.cvb"), {9, 0, 0}, DetectorType::NORU);
    plugIn(QStringLiteral("HID::1"));
    machine->initiateUpdateProcess();
    machine->poll();
    ASSERT_EQ(state(), S::AWAIT_FIRMWARE_SELECTION);

    auto const list = machine->getFirmwareList();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].versions, control_pod({6, 0, 0}));
    EXPECT_EQ(list[1].versions, control_pod({6, 3, 0}));
    EXPECT_FALSE(list[1].requiresDownload);
    EXPECT_EQ(list[1].downloadSize, -1);

    // The window keeps summaries in variants.
    auto const latest = QVariant::fromValue(machine->getLatestFirmwareVersion());
    // A QVariant finds its type through Qt's metatype system, so the full name, namespace and
    // class included, is pinned here.
    EXPECT_STREQ(latest.typeName(), "fwup::FirmwareUpdateStateMachine::AvailableFirmware");
    EXPECT_EQ(latest.value<Available>().versions, control_pod({6, 3, 0}));
}

TEST_F(StateMachineFirmware, SelectsTheLatestOrTheChosenFirmwareTheFirstOfEqualOnesWinning)
{
    addCatalogFirmware(QStringLiteral("/catalog/old.cvb"), {6, 0, 0});
    addCatalogFirmware(QStringLiteral("/catalog/new-1.cvb"), {6, 3, 0});
    addCatalogFirmware(QStringLiteral("/catalog/new-2.cvb"), {6, 3, 0});
    plugIn(QStringLiteral("HID::1"));
    machine->initiateUpdateProcess();
    machine->poll();
    // Drops the steps that led here, so the next check sees the selection alone.
    log.take();

    // Selecting only changes the state; the images are extracted on the next poll().
    EXPECT_TRUE(machine->selectLatestFirmwareToUpgrade());
    EXPECT_EQ(log.take(), step(S::AWAIT_FIRMWARE_SELECTION, S::EXTRACTING_FIRMWARE));
    machine->poll();
    // Two entries carry 6.3.0, and the one added first is taken.
    EXPECT_EQ(extractor->extractedPaths, QStringList{QStringLiteral("/catalog/new-1.cvb")});
    EXPECT_EQ(updater->updateVersions, control_pod({6, 3, 0}));

    // A new machine on the same catalog and fakes. The extractor keeps its earlier path, which is
    // why the last entry is checked below.
    makeMachine();
    machine->initiateUpdateProcess();
    machine->poll();
    EXPECT_TRUE(machine->selectFirmwareToUpgrade(control_pod({6, 0, 0})));
    machine->poll();
    EXPECT_EQ(extractor->extractedPaths.last(), QStringLiteral("/catalog/old.cvb"));
}

TEST_F(StateMachineFirmware, RefusesSelectionsOutsideTheirStatesAndOfUnknownFirmware)
{
    plugIn(QStringLiteral("HID::1"));
    machine->initiateUpdateProcess();
    machine->poll();
    ASSERT_EQ(state(), S::NO_UPDATES_AVAILABLE);
    log.take();
    {
        // Captures this block only, so the later capture starts without these messages.
        MessageCapture messages;
        EXPECT_FALSE(machine->selectLatestFirmwareToUpgrade());
        EXPECT_FALSE(machine->selectFirmwareToUpgrade(control_pod({6, 2, 0})));
        EXPECT_TRUE(messages.contains(QStringLiteral("Rejecting selection of latest firmware when in")));
        EXPECT_TRUE(messages.contains(QStringLiteral("NO_UPDATES_AVAILABLE")));
        EXPECT_TRUE(messages.contains(QStringLiteral("Rejecting selection of firmware when not in")));
    }

    makeMachine();
    // With firmware for the detector the machine now reaches the state that allows a selection,
    // and what is refused is the version itself.
    addCatalogFirmware(QStringLiteral("/catalog/a.cvb"), {6, 2, 0});
    machine->initiateUpdateProcess();
    machine->poll();
    ASSERT_EQ(state(), S::AWAIT_FIRMWARE_SELECTION);
    log.take();
    MessageCapture messages;
    EXPECT_FALSE(machine->selectFirmwareToUpgrade(control_pod({9, 9, 9})));
    EXPECT_TRUE(
        messages.contains(QStringLiteral("Rejecting selecting FW version as we don't know about it")));
    // A refused version leaves the machine waiting for another choice instead of failing.
    EXPECT_TRUE(log.events.isEmpty());
}

TEST_F(StateMachineFirmware, RemoteOffersAreAddedUnlessTheirDetectorVersionIsKnown)
{
    using C = UpgradeableComponent;
    // The catalog knows detector software 2.5.0. An offer is compared by that component alone: one
    // with 2.5.0 is dropped although its other components differ from the catalog's, and one with
    // 2.6.0 is added.
    catalog.files.push_back(
        catalog_file(QStringLiteral("/catalog/a.cvb"),
                     ComponentVersions{{C::DETECTOR, {2, 5, 0}}, {C::CONTROL_POD_SOFTWARE, {6, 2, 0}}}));
    // Locators are asked in the order of registration: this one declines, the next takes the
    // search on, and the third is not needed.
    auto const declining =
        register_fake<FakeRemoteLocator>(fwup::global_remote_firmware_locator_registry(), false);
    auto const searching =
        register_fake<FakeRemoteLocator>(fwup::global_remote_firmware_locator_registry(), true);
    auto const notAsked =
        register_fake<FakeRemoteLocator>(fwup::global_remote_firmware_locator_registry(), true);
    plugIn(QStringLiteral("HID::1"));

    struct Case {
        char const* name;
        Version offered;
        bool added;
    };
    for (auto const& c :
         {Case{"known detector version", {2, 5, 0}, false}, Case{"new detector version", {2, 6, 0}, true}}) {
        SCOPED_TRACE(c.name);
        makeMachine();
        // The QPointer owns nothing. It turns null when the downloader is deleted, which is how
        // the test sees that a dropped offer frees its downloader.
        QPointer<FakeDownloader> downloader = new FakeDownloader(c.offered, 4096);
        searching->nextDownloader.reset(downloader.data());
        machine->initiateUpdateProcess();
        log.take();
        machine->poll();
        // The poll only starts the search; its result arrives through the event loop, which the
        // wait below runs.
        EXPECT_EQ(log.take(), step(S::SEARCHING_FOR_DETECTOR, S::SEARCHING_FOR_UPDATES));
        ASSERT_TRUE(QTest::qWaitFor([&] { return state() != S::SEARCHING_FOR_UPDATES; }, 2000));
        EXPECT_EQ(log.take(), step(S::SEARCHING_FOR_UPDATES, S::AWAIT_FIRMWARE_SELECTION));

        auto const list = machine->getFirmwareList();
        // One entry comes from the catalog; an added offer follows it as the second.
        ASSERT_EQ(list.size(), c.added ? 2u : 1u);
        if (c.added) {
            EXPECT_EQ(list[1].versions, (ComponentVersions{{C::POD, {2, 0, 0}},
                                                           {C::DETECTOR, {2, 6, 0}},
                                                           {C::GROUND_PENETRATING_RADAR, {3, 0, 0}}}));
            EXPECT_TRUE(list[1].requiresDownload);
            EXPECT_EQ(list[1].downloadSize, 4096);
        } else {
            EXPECT_TRUE(downloader.isNull()) << "a known offer's downloader is dropped";
        }
    }
    // One start per case makes two: a locator that declines is asked again by the next machine.
    EXPECT_EQ(declining->starts, 2);
    EXPECT_EQ(notAsked->starts, 0);
}

TEST_F(StateMachineFirmware, RemoteSearchWithoutResultDecidesFromTheCatalog)
{
    // No downloader is prepared for this locator, so it accepts the search and ends it without an
    // offer.
    register_fake<FakeRemoteLocator>(fwup::global_remote_firmware_locator_registry(), true);
    plugIn(QStringLiteral("HID::1"));
    machine->initiateUpdateProcess();
    machine->poll();
    MessageCapture messages;
    ASSERT_TRUE(QTest::qWaitFor([&] { return state() != S::SEARCHING_FOR_UPDATES; }, 2000));
    // The catalog is empty as well, so the machine ends with no updates rather than with a
    // failure.
    EXPECT_EQ(state(), S::NO_UPDATES_AVAILABLE);
    EXPECT_TRUE(messages.contains(QStringLiteral("Search for updates yielded no results")));
}

TEST_F(StateMachineFirmware, DecliningRemoteLocatorLeavesTheDecisionToTheCatalogAtOnce)
{
    register_fake<FakeRemoteLocator>(fwup::global_remote_firmware_locator_registry(), false);
    addCatalogFirmware(QStringLiteral("/catalog/a.cvb"), {6, 2, 0});
    plugIn(QStringLiteral("HID::1"));
    machine->initiateUpdateProcess();
    log.take();
    machine->poll();
    // No search was started, so SEARCHING_FOR_UPDATES is skipped and a single poll decides.
    EXPECT_EQ(log.take(), step(S::SEARCHING_FOR_DETECTOR, S::AWAIT_FIRMWARE_SELECTION));
}

TEST_F(StateMachineFirmware, AbortCutsOffTheRemoteSearch)
{
    auto const remote =
        register_fake<FakeRemoteLocator>(fwup::global_remote_firmware_locator_registry(), true);
    plugIn(QStringLiteral("HID::1"));
    machine->initiateUpdateProcess();
    machine->poll();
    // The event loop has not run since the poll that started the search, so its result is still
    // outstanding.
    machine->abortUpdateProcess();
    log.take();
    // Gives the result time to arrive; the machine must not leave IDLE for it.
    QTest::qWait(20);
    EXPECT_TRUE(log.events.isEmpty());
    EXPECT_EQ(state(), S::IDLE);
}

// --- Download ----------------------------------------------------------------------------------------------

// Detector S1 whose only firmware is a remote offer for detector software 2.6.0.
class StateMachineDownload : public StateMachineTest {
protected:
    // Brings the machine to the point where the remote offer waits for selection. It may be called
    // again after makeMachine(): the locator and the detector are set up the first time only,
    // while each call prepares a new downloader.
    void reachOffer()
    {
        if (!remote) {
            remote = register_fake<FakeRemoteLocator>(fwup::global_remote_firmware_locator_registry(), true);
            plugIn(QStringLiteral("HID::1"));
        }
        downloader = new FakeDownloader({2, 6, 0});
        // Hands the downloader over to the locator; the QPointer just watches it from then on.
        remote->nextDownloader.reset(downloader.data());
        machine->initiateUpdateProcess();
        machine->poll();
        ASSERT_TRUE(QTest::qWaitFor([&] { return state() == S::AWAIT_FIRMWARE_SELECTION; }, 2000));
        log.take();
    }

    void reachDownloading()
    {
        reachOffer();
        ASSERT_TRUE(machine->selectLatestFirmwareToUpgrade());
        ASSERT_EQ(state(), S::DOWNLOADING_FIRMWARE);
        log.take();
    }

    // A parser result with exactly the versions of the offer, which is what the machine looks for
    // after the download. The offer is the last entry of the list.
    CatalogFile downloadedOffer(QString const& path) const
    {
        return catalog_file(path, machine->getFirmwareList().back().versions);
    }

    QSharedPointer<FakeRemoteLocator> remote;
    QPointer<FakeDownloader> downloader;
};

TEST_F(StateMachineDownload, DownloadsIntoATemporaryFileAndReportsProgress)
{
    reachOffer();
    EXPECT_TRUE(machine->selectLatestFirmwareToUpgrade());
    EXPECT_EQ(log.take(), step(S::AWAIT_FIRMWARE_SELECTION, S::DOWNLOADING_FIRMWARE));
    EXPECT_EQ(downloader->starts, 1);
    // The target file is there as soon as the download starts, before any data has arrived.
    EXPECT_TRUE(QFileInfo::exists(downloader->targetPath));

    QSignalSpy progress(machine.get(), &fwup::FirmwareUpdateStateMachine::downloadProgress);
    // The test plays the downloader's part by emitting its signals. The machine has to keep the
    // value for downloadPercent() and pass it on as a signal of its own.
    emit downloader->downloadProgress(55);
    EXPECT_EQ(machine->downloadPercent(), 55);
    ASSERT_EQ(progress.size(), 1);
    EXPECT_EQ(progress.at(0).at(0).toInt(), 55);
}

TEST_F(StateMachineDownload, TheDownloadLandsInTheCatalogAndIsExtractedFromThere)
{
    reachDownloading();
    // A second parser for the same file: what both find has to end up in the catalog, in the order
    // of the parsers.
    auto const second = register_fake<FakeParser>(fwup::global_firmware_file_parser_registry());
    parser->yields.push_back(downloadedOffer(QStringLiteral("/catalog/offer.cvb")));
    second->yields.push_back(catalog_file(QStringLiteral("/catalog/extra.cvb"), control_pod({6, 4, 0})));

    // Parsing, adding to the catalog and the change of state all happen within this one signal.
    emit downloader->finished(true);
    EXPECT_EQ(log.take(), step(S::DOWNLOADING_FIRMWARE, S::EXTRACTING_FIRMWARE));
    EXPECT_EQ(parser->parsedPaths, QStringList{downloader->targetPath});
    ASSERT_EQ(catalog.files.size(), 2u);
    EXPECT_EQ(catalog.files[0].path(), QStringLiteral("/catalog/offer.cvb"));
    EXPECT_EQ(catalog.files[1].path(), QStringLiteral("/catalog/extra.cvb"));

    machine->poll();
    // The path is the catalog's, not that of the temporary file the parser was given.
    EXPECT_EQ(extractor->extractedPaths, QStringList{QStringLiteral("/catalog/offer.cvb")});
    EXPECT_EQ(state(), S::INSTALLING_FIRMWARE);
}

TEST_F(StateMachineDownload, AnOfferMissingFromTheDownloadIsExtractedAsOfferedAndFails)
{
    reachDownloading();
    // This firmware suits the detector, so the download passes as usable, but it is not the one
    // that was offered.
    parser->yields.push_back(catalog_file(QStringLiteral("/catalog/other.cvb"), control_pod({6, 4, 0})));
    extractor->answers = false;
    emit downloader->finished(true);
    ASSERT_EQ(state(), S::EXTRACTING_FIRMWARE);
    log.take();
    machine->poll();
    // The offer itself is passed on, and it has no path because it came from a remote search,
    // hence the empty string.
    EXPECT_EQ(extractor->extractedPaths, QStringList{QString()});
    EXPECT_EQ(log.take(), step(S::EXTRACTING_FIRMWARE, S::FAILED, QStringLiteral("Invalid Firmware File")));
}

// One failure of a table: its test name, what goes wrong and the reason the machine gives.
template <typename Fault> struct FaultCase {
    char const* name;
    Fault fault;
    char const* reason;
};

// Names each instance after its case, so a failed run shows "NoParser" rather than an index.
// GoogleTest wants these names unique and made of letters, digits and underscores.
struct CaseName {
    // A template, because it serves several case types; each only needs a member called name.
    template <typename Case> std::string operator()(::testing::TestParamInfo<Case> const& info) const
    {
        return info.param.name;
    }
};

enum class DownloadFault {
    TRANSFER_FAILED,
    NO_PARSER,
    NOTHING_IN_FILE,
    CATALOG_REFUSES,
    NOT_FOR_THIS_DETECTOR
};

class StateMachineDownloadFault : public StateMachineDownload,
                                  public ::testing::WithParamInterface<FaultCase<DownloadFault>> {};

TEST_P(StateMachineDownloadFault, FailsWithItsReason)
{
    auto const [name, fault, reason] = GetParam();
    reachDownloading();
    switch (fault) {
    case DownloadFault::TRANSFER_FAILED:
    // Needs no preparation here: the parser yields nothing unless told to, and a failed transfer
    // is reported through the flag below.
    case DownloadFault::NOTHING_IN_FILE:
        break;
    case DownloadFault::NO_PARSER:
        // Cleared while the download is already running, so the registry has to be looked at when
        // the file arrives.
        fwup::global_firmware_file_parser_registry().clear();
        break;
    case DownloadFault::CATALOG_REFUSES:
        // Parsing finds the right firmware, so the refusal by the catalog is the only thing left
        // to fail.
        parser->yields.push_back(downloadedOffer(QStringLiteral("/catalog/offer.cvb")));
        catalog.refusesAdditions = true;
        break;
    case DownloadFault::NOT_FOR_THIS_DETECTOR:
        // The catalog takes this firmware, but it is for NORU, so nothing in the catalog fits the
        // detector that is connected.
        parser->yields.push_back(
            catalog_file(QStringLiteral("/catalog/noru.cvb"), control_pod({1, 0, 0}), DetectorType::NORU));
        break;
    }

    MessageCapture messages;
    // Only the transfer case reports false; the others have to get past this check to reach their
    // own failure.
    emit downloader->finished(fault != DownloadFault::TRANSFER_FAILED);
    EXPECT_EQ(log.take(), step(S::DOWNLOADING_FIRMWARE, S::FAILED, QString::fromUtf8(reason)));
    EXPECT_TRUE(messages.contains(QString::fromUtf8(reason)));
    EXPECT_TRUE(machine->getFirmwareList().back().requiresDownload) << "the known list keeps the offer";
}

INSTANTIATE_TEST_SUITE_P(
    Faults, StateMachineDownloadFault,
    ::testing::Values(
        FaultCase<DownloadFault>{"TransferFailed", DownloadFault::TRANSFER_FAILED, "Download Failed"},
        FaultCase<DownloadFault>{"NoParser", DownloadFault::NO_PARSER, "No firmware file parser registered"},
        FaultCase<DownloadFault>{"NothingInFile", DownloadFault::NOTHING_IN_FILE,
                                 "No firmwares found in the downloaded file"},
        FaultCase<DownloadFault>{"CatalogRefuses", DownloadFault::CATALOG_REFUSES,
                                 "Failed to add downloaded firmware to catalog"},
        FaultCase<DownloadFault>{"NotForThisDetector", DownloadFault::NOT_FOR_THIS_DETECTOR,
                                 "Firmware downloaded for detector is not available in catalog"}),
    CaseName());

TEST_F(StateMachineDownload, UncreatableDownloadFileFailsTheSelection)
{
    // A temporary folder that is a plain file: nothing can be created in it, not even by root.
    QTemporaryFile notAFolder;
    // QTemporaryFile has no final file name before it is opened.
    ASSERT_TRUE(notAFolder.open());
    auto const previous = qgetenv("TMPDIR");
    // On Unix, Qt takes the temporary folder from TMPDIR, so creating the download file has to
    // fail from here on.
    qputenv("TMPDIR", notAFolder.fileName().toLocal8Bit());
    makeMachine();
    reachOffer();
    bool const selected = machine->selectLatestFirmwareToUpgrade();
    // Put back before the checks, since the variable belongs to the whole process and later tests
    // create temporary files too.
    qputenv("TMPDIR", previous);

    EXPECT_FALSE(selected);
    EXPECT_EQ(log.take(), step(S::AWAIT_FIRMWARE_SELECTION, S::FAILED,
                               QStringLiteral("Failed to create temporary file for download. Permissions?")));
    // Without a file to write to, the download must not be started.
    EXPECT_EQ(downloader->starts, 0);
}

TEST_F(StateMachineDownload, LateSignalsOfAFinishedOrAbortedDownloaderAreIgnored)
{
    reachDownloading();
    emit downloader->finished(false);
    ASSERT_EQ(state(), S::FAILED);
    log.take();
    // The machine has already failed. A second, successful end from the same downloader must not
    // bring it back to life.
    emit downloader->finished(true);
    emit downloader->downloadProgress(99);
    EXPECT_TRUE(log.events.isEmpty());
    // The value 99 occurs nowhere else in this test, so finding it would mean the late signal was
    // taken.
    EXPECT_NE(machine->downloadPercent(), 99);

    makeMachine();
    reachDownloading();
    machine->abortUpdateProcess();
    log.take();
    // An abort must not delete the downloader on the spot: the signal below is emitted through
    // this pointer.
    ASSERT_FALSE(downloader.isNull());
    emit downloader->finished(true);
    EXPECT_TRUE(log.events.isEmpty());
}

// --- Extraction and installation ---------------------------------------------------------------------------

TEST_F(StateMachineFirmware, TheFirstAnsweringExtractorAndTheFirstCapableUpdaterWin)
{
    auto& extractors = fwup::global_firmware_image_extractor_registry();
    auto& updaters = fwup::global_detector_updater_registry();
    // The fixture's own fakes would come first and answer, so they are removed and the order is
    // set by the registrations below.
    extractors.clear();
    updaters.clear();
    auto const declining = register_fake<FakeExtractor>(extractors, false);
    auto const answering = register_fake<FakeExtractor>(extractors, true);
    auto const laterExtractor = register_fake<FakeExtractor>(extractors, true);
    auto const incapable = register_fake<FakeUpdater>(updaters, false);
    auto const capable = register_fake<FakeUpdater>(updaters, true);
    auto const laterUpdater = register_fake<FakeUpdater>(updaters, true);

    reachAwaitingSelection();
    ASSERT_TRUE(machine->selectLatestFirmwareToUpgrade());
    log.take();
    MessageCapture messages;
    machine->poll();
    EXPECT_EQ(log.take(), step(S::EXTRACTING_FIRMWARE, S::INSTALLING_FIRMWARE));
    EXPECT_TRUE(messages.contains(QStringLiteral("Async update process starting")));
    EXPECT_EQ(declining->extractedPaths.size(), 1);
    // The first extractor was tried and had no answer, so the second was tried as well; the third
    // is not asked once there are images.
    EXPECT_EQ(answering->extractedPaths.size(), 1);
    EXPECT_TRUE(laterExtractor->extractedPaths.isEmpty());
    // A refused start counts too: this updater was asked once, found incapable and passed over.
    EXPECT_EQ(incapable->starts, 1);
    EXPECT_EQ(capable->serial, QStringLiteral("S1"));
    EXPECT_EQ(capable->location, QStringLiteral("HID::1"));
    EXPECT_EQ(capable->updateVersions, control_pod({6, 2, 0}));
    EXPECT_EQ(laterUpdater->starts, 0);
}

// The log file keeps no debug messages: what it must tell of a run is logged at info level.
TEST_F(StateMachineFirmware, LogsTheMilestonesOfAnInstallationAtInfoLevel)
{
    // Set up before the machine moves, so the very first state is captured as well.
    MessageCapture messages;
    reachInstalling();
    emit updater->finished(UpdaterStatus::SUCCESS);

    QStringList logged;
    // Leaves out what the log file leaves out; a milestone logged at debug level would be missing
    // from the list and fail the test.
    for (auto const& message : messages.messages())
        if (message.type != QtDebugMsg)
            logged << message.text;
    QString const identified = QStringLiteral("Identified %1 S1 at HID::1")
                                   .arg(fwup::detector_type_display_name(DetectorType::PELLAM_MODEL_1));
    for (auto const& milestone :
         {QStringLiteral("Entering state Searching For Detector"), identified,
          QStringLiteral("The catalog holds 1 firmware for the detector"),
          QStringLiteral("Entering state Awaiting Firmware Selection"),
          QStringLiteral("Selected firmware 8: 6.2.0 /catalog/a.cvb"),
          QStringLiteral("Extracted the images of /catalog/a.cvb"),
          QStringLiteral("Async update process starting on HID::1"),
          QStringLiteral("The installation ended: SUCCESS"), QStringLiteral("Entering state Succeeded")})
        EXPECT_TRUE(logged.contains(milestone)) << milestone.toStdString() << "\n"
                                                << logged.join('\n').toStdString();
}

enum class InstallFault { NO_EXTRACTOR, NO_EXTRACTION, NO_UPDATER, NO_CAPABLE_UPDATER, EXTRACTOR_THROWS };

class StateMachineInstallFault : public StateMachineTest,
                                 public ::testing::WithParamInterface<FaultCase<InstallFault>> {};

TEST_P(StateMachineInstallFault, FailsWithItsReason)
{
    auto const [name, fault, reason] = GetParam();
    // The machine is first brought to the selection in good order; the fault is put in place just
    // before the firmware is chosen.
    reachAwaitingSelection();
    switch (fault) {
    case InstallFault::NO_EXTRACTOR:
        fwup::global_firmware_image_extractor_registry().clear();
        break;
    case InstallFault::NO_EXTRACTION:
        extractor->answers = false;
        break;
    case InstallFault::NO_UPDATER:
        fwup::global_detector_updater_registry().clear();
        break;
    case InstallFault::NO_CAPABLE_UPDATER:
        updater->capable = false;
        break;
    case InstallFault::EXTRACTOR_THROWS:
        // The exception must end in the FAILED state and not leave poll().
        extractor->throws = true;
        break;
    }
    // The selection still succeeds, since extractors and updaters are first needed on the next
    // poll().
    ASSERT_TRUE(machine->selectLatestFirmwareToUpgrade());
    log.take();
    MessageCapture messages;
    machine->poll();
    EXPECT_EQ(log.take(), step(S::EXTRACTING_FIRMWARE, S::FAILED, QString::fromUtf8(reason)));
    // "System Error" is also the reason for a missing or throwing extractor, so the log message is
    // what tells an empty updater registry apart.
    if (fault == InstallFault::NO_UPDATER) {
        EXPECT_TRUE(
            messages.contains(QStringLiteral("There are no detecor updaters in the global registry")));
    }
    if (fault == InstallFault::NO_CAPABLE_UPDATER) {
        EXPECT_TRUE(
            messages.contains(QStringLiteral("There were no updaters capable of updating detector at")));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, StateMachineInstallFault,
    ::testing::Values(
        FaultCase<InstallFault>{"NoExtractor", InstallFault::NO_EXTRACTOR, "System Error"},
        FaultCase<InstallFault>{"NoExtraction", InstallFault::NO_EXTRACTION, "Invalid Firmware File"},
        FaultCase<InstallFault>{"NoUpdater", InstallFault::NO_UPDATER, "System Error"},
        FaultCase<InstallFault>{"NoCapableUpdater", InstallFault::NO_CAPABLE_UPDATER, "No capable updaters"},
        FaultCase<InstallFault>{"ExtractorThrows", InstallFault::EXTRACTOR_THROWS, "System Error"}),
    CaseName());

// One way an installation can end: the status from the updater and the detector type together
// decide the next state. The failure text is empty where the machine does not fail.
struct FinishCase {
    char const* name;
    UpdaterStatus status;
    DetectorType type;
    S next;
    char const* failure;
};

class StateMachineFinish : public StateMachineTest, public ::testing::WithParamInterface<FinishCase> {};

TEST_P(StateMachineFinish, TurnsTheUpdatersStatusIntoTheNextState)
{
    auto const& c = GetParam();
    // Firmware and detector get the same type; otherwise the firmware would not be offered and the
    // installation would not be reached.
    addCatalogFirmware(QStringLiteral("/catalog/a.cvb"), {6, 2, 0}, c.type);
    plugIn(QStringLiteral("HID::1"), QStringLiteral("S1"), c.type);
    machine->initiateUpdateProcess();
    machine->poll();
    ASSERT_TRUE(machine->selectLatestFirmwareToUpgrade());
    machine->poll();
    ASSERT_EQ(state(), S::INSTALLING_FIRMWARE);
    log.take();

    QSignalSpy progress(machine.get(), &fwup::FirmwareUpdateStateMachine::installProgress);
    emit updater->updateProgress(true, 40);
    EXPECT_TRUE(machine->installDeterminate());
    EXPECT_EQ(machine->installPercent(), 40);
    ASSERT_EQ(progress.size(), 1);
    // The signal carries the determinate flag first and the percentage second, so the 40 stands at
    // index 1.
    EXPECT_EQ(progress.at(0).at(1).toInt(), 40);

    emit updater->finished(c.status);
    EXPECT_EQ(log.take(), step(S::INSTALLING_FIRMWARE, c.next, QString::fromUtf8(c.failure)));
}

// The same SUCCESS leads to two outcomes: for the two ULMA types without an app the machine
// searches for the detector again, while PELLAM_MODEL_1 is done and SUCCEEDED.
INSTANTIATE_TEST_SUITE_P(
    Statuses, StateMachineFinish,
    ::testing::Values(FinishCase{"Incomplete", UpdaterStatus::INCOMPLETE, DetectorType::PELLAM_MODEL_1,
                                 S::CONTINUING_INCOMPLETE_UPDATE, ""},
                      FinishCase{"Failure", UpdaterStatus::FAILURE, DetectorType::PELLAM_MODEL_1, S::FAILED,
                                 "Error while updating"},
                      FinishCase{"SuccessOnCbWithoutApp", UpdaterStatus::SUCCESS,
                                 DetectorType::ULMA_CB_NO_APP, S::SEARCHING_FOR_DETECTOR, ""},
                      FinishCase{"SuccessOnUimWithoutApp", UpdaterStatus::SUCCESS,
                                 DetectorType::ULMA_UIM_NO_APP, S::SEARCHING_FOR_DETECTOR, ""},
                      FinishCase{"Success", UpdaterStatus::SUCCESS, DetectorType::PELLAM_MODEL_1,
                                 S::SUCCEEDED, ""}),
    CaseName());

TEST_F(StateMachineFirmware, AbortDuringAnInstallationCutsTheUpdaterOff)
{
    reachInstalling();
    machine->abortUpdateProcess();
    log.take();
    // The updater outlives the abort and may still report; a late success must not move the
    // machine.
    emit updater->finished(UpdaterStatus::SUCCESS);
    EXPECT_TRUE(log.events.isEmpty());
    // The abort also forgets the detector, so nothing stale is shown as connected.
    EXPECT_EQ(machine->systemIdentity(), nullptr);
}

// --- Continuation of an incomplete update ------------------------------------------------------------------

class StateMachineContinuation : public StateMachineTest {
protected:
    // Ends a first installation as INCOMPLETE, which leaves the machine waiting for the detector
    // to come back.
    void reachContinuing()
    {
        reachInstalling();
        emit updater->finished(UpdaterStatus::INCOMPLETE);
        ASSERT_EQ(state(), S::CONTINUING_INCOMPLETE_UPDATE);
        log.take();
    }

    // The detector comes back under a new location, as after a restart.
    void reenumerate(QString const& serial = QStringLiteral("S1"))
    {
        unplug(QStringLiteral("HID::1"));
        plugIn(QStringLiteral("HID::9"), serial);
    }
};

TEST_F(StateMachineContinuation, ResumesWithTheLatestCatalogFirmwareWhenTheDetectorReturns)
{
    reachContinuing();
    // Newer than the 6.2.0 of the first pass: the continuation takes the latest from the catalog,
    // not the firmware chosen at the start.
    addCatalogFirmware(QStringLiteral("/catalog/b.cvb"), {6, 5, 0});
    reenumerate();
    machine->poll();
    EXPECT_EQ(log.take(), step(S::CONTINUING_INCOMPLETE_UPDATE, S::INSTALLING_FIRMWARE));
    // One start for the first pass and one for the continuation, the latter at the new location.
    EXPECT_EQ(updater->starts, 2);
    EXPECT_EQ(updater->location, QStringLiteral("HID::9"));
    EXPECT_EQ(updater->updateVersions, control_pod({6, 5, 0}));

    QSignalSpy progress(machine.get(), &fwup::FirmwareUpdateStateMachine::installProgress);
    emit updater->updateProgress(true, 10);
    // Connecting the same updater again for the second pass would deliver this one signal twice.
    EXPECT_EQ(progress.size(), 1) << "the updater of both passes is connected once";
}

TEST_F(StateMachineContinuation, ADetectorThatIsGoneOrAnotherOneIsNotContinuedOnto)
{
    reachContinuing();
    unplug(QStringLiteral("HID::1"));
    machine->poll();
    // With no detector in reach the machine goes back to searching, and the same poll finds
    // nothing further.
    EXPECT_EQ(log.take(), step(S::CONTINUING_INCOMPLETE_UPDATE, S::SEARCHING_FOR_DETECTOR));

    makeMachine();
    reachContinuing();
    reenumerate(QStringLiteral("S2"));
    machine->poll();
    // One poll takes two steps: S2 is not the detector being updated, so the continuation is
    // dropped, and the search that follows finds S2 and offers it the catalog's firmware as a new
    // update.
    EXPECT_EQ(log.take(), step(S::CONTINUING_INCOMPLETE_UPDATE, S::SEARCHING_FOR_DETECTOR) +
                              step(S::SEARCHING_FOR_DETECTOR, S::AWAIT_FIRMWARE_SELECTION));
    EXPECT_EQ(identifiedSerial(), QStringLiteral("S2"));
    EXPECT_EQ(updater->serial, QStringLiteral("S1")) << "nothing was started on S2";
}

TEST_F(StateMachineContinuation, NoCatalogFirmwareToContinueWithIsAFailure)
{
    reachContinuing();
    // The firmware goes away between the two passes, so the right detector returns but there is
    // nothing to install on it.
    catalog.files.clear();
    reenumerate();
    machine->poll();
    EXPECT_EQ(log.take(), step(S::CONTINUING_INCOMPLETE_UPDATE, S::FAILED,
                               QStringLiteral("No firmware in the catalog to continue the update")));
}

TEST_F(StateMachineContinuation, GivingUpIsAFailureThatStaysShown)
{
    // Shortens the time allowed for the detector's return to 50 ms, so the test can outlast it.
    makeMachine(std::chrono::milliseconds(50));
    reachContinuing();
    machine->poll();
    EXPECT_EQ(state(), S::CONTINUING_INCOMPLETE_UPDATE) << "within the limit it keeps waiting";
    // 60 ms is more than the limit of 50 ms, so the next poll finds the time used up.
    QTest::qWait(60);

    // The detector is back, but too late: the limit counts even when the right serial number could
    // be found.
    reenumerate();
    // Counted before both polls, so the check below shows that neither of them went on to identify
    // a detector.
    auto const identifications = identifier->asked.size();
    machine->poll();
    EXPECT_EQ(log.take(), step(S::CONTINUING_INCOMPLETE_UPDATE, S::FAILED,
                               QStringLiteral("Detector did not return to continue the update")));
    machine->poll();
    EXPECT_EQ(identifier->asked.size(), identifications) << "no search hides the failure";
    EXPECT_EQ(state(), S::FAILED);
}

TEST_F(StateMachineContinuation, TheEarlierUpdaterIsCutOffWhenAnotherOneContinues)
{
    // Registered behind the fixture's updater, so the first pass still goes to that one.
    auto const second = register_fake<FakeUpdater>(fwup::global_detector_updater_registry(), true);
    reachContinuing();
    // The first updater now declines, which makes the machine go on to the second for the
    // continuation.
    updater->capable = false;
    reenumerate();
    machine->poll();
    ASSERT_EQ(state(), S::INSTALLING_FIRMWARE);
    EXPECT_EQ(second->starts, 1);
    log.take();

    // Signals from the updater of the first pass must neither change the progress nor end the
    // installation that the second one is running.
    emit updater->updateProgress(true, 77);
    emit updater->finished(UpdaterStatus::SUCCESS);
    EXPECT_TRUE(log.events.isEmpty());
    EXPECT_NE(machine->installPercent(), 77);

    // The updater now in charge is still connected, and its success ends the update.
    emit second->finished(UpdaterStatus::SUCCESS);
    EXPECT_EQ(log.take(), step(S::INSTALLING_FIRMWARE, S::SUCCEEDED));
}

} // namespace
} // namespace cvu::test
