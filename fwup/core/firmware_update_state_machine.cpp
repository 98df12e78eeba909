/*
 * Drives a detector from discovery to installed firmware around one state variable, which
 * enterNewState() alone changes. poll() does the recurring work: it looks for detectors, gives up
 * an overdue continuation and starts extraction. A newly identified detector leads through the
 * readiness checkers, the catalog and the remote locators to a list to select from; the selection
 * then goes by way of a download, or directly, to extraction and an updater. Remote searches,
 * downloads and installations report back through signals, connected only while the machine holds
 * the object as its active one. Work on registry objects begun by a poll or a finished signal is
 * guarded, so that an exception ends in FAILED.
 */
#include "fwup/core/firmware_update_state_machine.h"

#include "fwup/contracts/detector_identifier.h"
#include "fwup/contracts/detector_locator.h"
#include "fwup/contracts/firmware_file_parser.h"
#include "fwup/contracts/firmware_image_extractor.h"
#include "fwup/core/firmware_intake.h"
#include "fwup/core/legacy_firmware_catalog_file.h"
#include "fwup/core/version_checker.h"

#include <QDebug>

#include <algorithm>
#include <array>
#include <exception>
#include <utility>

namespace fwup {

namespace {

using State = FirmwareUpdateStateMachine::State;

struct StateNames {
    char const* enumerator;
    char const* display;
};

// Indexed by the numeric value of State, so the rows must keep the order of the enum: value 5
// gives AWAIT_FIRMWARE_SELECTION and "Awaiting Firmware Selection". The lookups below check only
// the size, so two swapped rows would go unnoticed and put wrong names into the log.
constexpr std::array<StateNames, 12> STATE_NAMES{{
    {"IDLE", "Idle"},
    {"SEARCHING_FOR_DETECTOR", "Searching For Detector"},
    {"MULTIPLE_DETECTORS_FOUND", "Multiple Detectors Found"},
    {"SEARCHING_FOR_UPDATES", "Searching For Updates"},
    {"NO_UPDATES_AVAILABLE", "No Updates Available"},
    {"AWAIT_FIRMWARE_SELECTION", "Awaiting Firmware Selection"},
    {"DOWNLOADING_FIRMWARE", "Downloading Firmware"},
    {"EXTRACTING_FIRMWARE", "Extracting Firmware"},
    {"INSTALLING_FIRMWARE", "Installing Firmware"},
    {"SUCCEEDED", "Succeeded"},
    {"CONTINUING_INCOMPLETE_UPDATE", "Continuing Incomplete Update"},
    {"FAILED", "Failed"},
}};

// These texts are the reasons handed to fail() and failWithWarning(); they reach the log and, as
// the message of stateEntered, whoever listens to the machine.
QString const SYSTEM_ERROR = QStringLiteral("System Error");
QString const DOWNLOAD_FILE_NOT_CREATED =
    QStringLiteral("Failed to create temporary file for download. Permissions?");
QString const DOWNLOAD_FAILED = QStringLiteral("Download Failed");
QString const NO_PARSER = QStringLiteral("No firmware file parser registered");
QString const NOTHING_DOWNLOADED = QStringLiteral("No firmwares found in the downloaded file");
QString const CATALOG_REFUSED_DOWNLOAD = QStringLiteral("Failed to add downloaded firmware to catalog");
QString const DOWNLOAD_NOT_IN_CATALOG =
    QStringLiteral("Firmware downloaded for detector is not available in catalog");
QString const INVALID_FIRMWARE_FILE = QStringLiteral("Invalid Firmware File");
QString const NO_CAPABLE_UPDATERS = QStringLiteral("No capable updaters");
QString const ERROR_WHILE_UPDATING = QStringLiteral("Error while updating");
QString const DETECTOR_DID_NOT_RETURN = QStringLiteral("Detector did not return to continue the update");
QString const NO_FIRMWARE_TO_CONTINUE = QStringLiteral("No firmware in the catalog to continue the update");

// The states in which the poll looks for detectors.
bool is_searched_state(State state)
{
    // While updates are searched, downloaded, extracted or installed, plugging and unplugging goes
    // unseen by the poll. rememberedLocations_ keeps its last value meanwhile, so a difference
    // shows at the first poll in one of the states listed here.
    switch (state) {
    case State::SEARCHING_FOR_DETECTOR:
    case State::MULTIPLE_DETECTORS_FOUND:
    case State::NO_UPDATES_AVAILABLE:
    case State::AWAIT_FIRMWARE_SELECTION:
    case State::CONTINUING_INCOMPLETE_UPDATE:
        return true;
    default:
        return false;
    }
}

template <typename Sender>
void disconnect_and_release(QSharedPointer<Sender>& sender, QObject const* receiver)
{
    // Nothing is held before the first use, hence the test. Naming only the receiver cuts every
    // connection from the sender to it. The reset gives up this one reference; the object lives on
    // while another holder shares it.
    if (sender)
        sender->disconnect(receiver);
    sender.reset();
}

// The earlier sender is cut off first, so that its late signals cannot drive the receiver.
template <typename Sender>
void adopt(QSharedPointer<Sender>& held, QSharedPointer<Sender> const& next, QObject const* receiver)
{
    // Connect after this call, not before: if `next` is the object already held, its existing
    // connections are cut here. `next` must also be a different variable from `held`, because the
    // release would otherwise empty it before the assignment.
    disconnect_and_release(held, receiver);
    held = next;
}

// The element with the highest version map; ties keep the earlier one. The range must not be empty.
template <typename Item, typename VersionsOf>
Item const& latest_of(std::vector<Item> const& items, VersionsOf versionsOf)
{
    // The result points into `items` and lasts only while the vector is unchanged, so callers copy
    // it before they touch the list again.
    auto const* latest = &items.front();
    for (auto const& item : items)
        if (compare_component_versions(versionsOf(item), versionsOf(*latest)) > 0)
            latest = &item;
    return *latest;
}

// The downloader alone tells a remote offer from catalog firmware; without one the size stays at
// its default of -1.
FirmwareUpdateStateMachine::AvailableFirmware
summary_of(FirmwareUpdateStateMachine::KnownFirmware const& known)
{
    FirmwareUpdateStateMachine::AvailableFirmware summary;
    summary.versions = known.firmware->versions();
    if (known.downloader) {
        summary.requiresDownload = true;
        summary.downloadSize = known.downloader->downloadSize();
    }
    return summary;
}

} // namespace

char const* to_cstr(FirmwareUpdateStateMachine::State state)
{
    // The enum has a fixed underlying type, so a cast can give a State outside the enumerators. A
    // value of 12 equals the table's size and yields the fallback text instead of a read past the
    // end.
    auto const index = static_cast<std::size_t>(state);
    return index < STATE_NAMES.size() ? STATE_NAMES[index].enumerator : "?INVALID_STATE?";
}

char const* display_name(FirmwareUpdateStateMachine::State state)
{
    auto const index = static_cast<std::size_t>(state);
    return index < STATE_NAMES.size() ? STATE_NAMES[index].display : "Invalid Firmware Update State";
}

// Carries three outcomes: an identity with its location for exactly one system, no identity when
// nothing was recognised, and severalSystems, again without an identity, when two different ones
// were seen. Test severalSystems first, since the last two both have an empty identity.
struct FirmwareUpdateStateMachine::SearchResult {
    std::unique_ptr<ISystemIdentity> identity;
    QString location;
    bool severalSystems = false;
};

// Without an intake, searches never wait and a download is read into the catalog on the calling
// thread. The catalog is held by reference and must outlive the machine. Registering the two types
// lets them travel through queued connections.
FirmwareUpdateStateMachine::FirmwareUpdateStateMachine(FirmwareCatalog& catalog, QObject* parent,
                                                       std::chrono::milliseconds continuationLimit)
    : QObject(parent)
    , continuationLimit_(continuationLimit)
    , catalog_(catalog)
{
    qRegisterMetaType<State>();
    qRegisterMetaType<AvailableFirmware>();
}

FirmwareUpdateStateMachine::FirmwareUpdateStateMachine(FirmwareIntake& intake, QObject* parent,
                                                       std::chrono::milliseconds continuationLimit)
    : FirmwareUpdateStateMachine(intake.catalog(), parent, continuationLimit)
{
    // Set in the body because a delegating constructor can't initialise members itself. intake_
    // turns null by itself when the intake is destroyed; catalog_, taken from the intake above, is
    // a plain reference and does not.
    intake_ = &intake;
    connect(&intake, &FirmwareIntake::settled, this, &FirmwareUpdateStateMachine::onIntakeSettled);
}

// --- States and the poll ---------------------------------------------------------------------------------

void FirmwareUpdateStateMachine::enterNewState(State next, bool ok, QString const& reason)
{
    // Entering the current state again does nothing: no signal is sent and the waits cleared below
    // are kept. A second failure while in FAILED therefore leaves the first reason standing, and
    // repeated searches without a result stay silent.
    if (next == state_)
        return;
    auto const left = static_cast<unsigned int>(state_);
    // The cause an updater reported during the installation has to survive the step into FAILED,
    // where it is read. Entering another state forgets it, so that it can't be shown for a later
    // run.
    if (next != State::FAILED)
        installationFailure_ = InstallationFailure::UNKNOWN;
    // At info level, so that the log file tells what a run did.
    if (ok) {
        qInfo().noquote() << "Entering state" << display_name(next);
        emit stateStepOk(left);
    } else {
        qInfo().noquote() << "Failed to enter state" << display_name(next) << "because:" << reason;
        emit stateStepError(left);
    }
    // The step signals above go out while currentState() still gives the state being left; the two
    // below go out with the new one. Both waits are cleared on each change, so a wait can't
    // outlast the state it began in. Code that wants to wait must therefore set its flag or ticket
    // after entering the state.
    state_ = next;
    awaitingIntake_ = false;
    awaitedDownloadIntake_ = 0;
    emit stateEntered(static_cast<unsigned int>(next), reason);
    emit stateChanged(next);
}

void FirmwareUpdateStateMachine::fail(QString const& reason)
{
    enterNewState(State::FAILED, false, reason);
}

// The extra line puts the reason into the log at warning level, even when the machine is in FAILED
// already and enterNewState() would log nothing.
void FirmwareUpdateStateMachine::failWithWarning(QString const& reason)
{
    qWarning().noquote() << reason;
    fail(reason);
}

void FirmwareUpdateStateMachine::runGuarded(std::function<void()> const& step)
{
    try {
        step();
    } catch (std::exception const& error) {
        qWarning() << "Update step stopped by an exception:" << error.what();
        // Released before the failure is announced, so that a download or installation still under
        // way can't send its result into the failed machine. The exception's own text goes only to
        // the log; listeners get the general reason.
        releaseActiveObjects();
        fail(SYSTEM_ERROR);
    }
}

// Cuts the signals and drops the references; no object is told to stop. The selection's downloader
// goes too, while the entry in knownFirmware_ keeps its own.
void FirmwareUpdateStateMachine::releaseActiveObjects()
{
    disconnect_and_release(activeUpdater_, this);
    disconnect_and_release(activeDownloader_, this);
    selection_.downloader.reset();
    disconnect_and_release(activeLocator_, this);
}

void FirmwareUpdateStateMachine::poll()
{
    runGuarded([this] {
        // Selecting firmware only enters the extracting state; the work waits for the next poll,
        // so the state is announced before the extractors run. The time limit is tested before the
        // search: with the default of 10001 ms, a poll at 10000 ms still searches and one at 10001
        // ms gives up.
        if (state_ == State::EXTRACTING_FIRMWARE) {
            extractSelectedFirmware();
        } else if (state_ == State::CONTINUING_INCOMPLETE_UPDATE &&
                   continuationTimer_.elapsed() >= continuationLimit_.count()) {
            // Giving up is a failure the user must see, and it must stay shown: no search follows.
            failWithWarning(DETECTOR_DID_NOT_RETURN);
        } else if (is_searched_state(state_)) {
            checkForDevices();
        }
    });
}

// Other states ignore the request, so a run under way isn't restarted, and SUCCEEDED is left
// through abortUpdateProcess(). Coming from MULTIPLE_DETECTORS_FOUND or NO_UPDATES_AVAILABLE the
// remembered locations are kept, so the search acts only once the connected locations change.
void FirmwareUpdateStateMachine::initiateUpdateProcess()
{
    switch (state_) {
    case State::FAILED:
        // Identify whatever is connected, even if nothing was re-plugged.
        rememberedLocations_.clear();
        [[fallthrough]];
    case State::IDLE:
    case State::MULTIPLE_DETECTORS_FOUND:
    case State::NO_UPDATES_AVAILABLE:
        enterNewState(State::SEARCHING_FOR_DETECTOR, true, {});
        break;
    default:
        break;
    }
}

// Works from any state. The active objects are cut off first, so none of their signals arrives
// after the change; entering IDLE then ends a wait for the intake. With the remembered locations
// gone, the next search identifies a detector that stayed plugged in. Until
// initiateUpdateProcess() is called, poll() does nothing.
void FirmwareUpdateStateMachine::abortUpdateProcess()
{
    releaseActiveObjects();
    identity_.reset();
    rememberedLocations_.clear();
    readinessStatus_ = {};
    qDebug() << "Aborting update process - going idle.";
    enterNewState(State::IDLE, true, {});
}

// --- Detector search -------------------------------------------------------------------------------------

void FirmwareUpdateStateMachine::checkForDevices()
{
    auto const locators = global_detector_locator_registry();
    // With an empty registry no search could ever succeed, so this fails at once instead of
    // searching forever. The same holds for the identifiers below.
    if (locators.isEmpty()) {
        qDebug() << "No locators available in global registry";
        fail(SYSTEM_ERROR);
        return;
    }
    auto const identifiers = global_detector_identifier_registry();
    if (identifiers.isEmpty()) {
        qDebug() << "No identifiers available in global registry";
        fail(SYSTEM_ERROR);
        return;
    }

    // The answers of all locators are joined in registry order and compared as a whole, order
    // included. With nothing plugged in at the start, an empty list meets an empty list and the
    // poll ends early.
    QStringList current;
    for (auto const& locator : locators)
        current += locator->getConnectedDetectors();
    // Stored before identifying: identifiers pump events, and a poll nested in them must find no change.
    QStringList const previous = std::exchange(rememberedLocations_, current);
    // Identification thus runs once per change rather than at each poll. A location that no
    // identifier recognised is not tried again until the list changes or is cleared.
    if (current == previous)
        return;

    auto found = identifyConnectedSystem(current, identifiers);
    // A nested call (an abort, a selection) has moved the machine on; this search is stale.
    if (!is_searched_state(state_))
        return;
    takeFoundSystem(std::move(found));
}

FirmwareUpdateStateMachine::SearchResult
FirmwareUpdateStateMachine::identifyConnectedSystem(QStringList const& locations,
                                                    Registry<DetectorIdentifier> const& identifiers)
{
    SearchResult found;
    // Each location is put to each identifier, since one system may show up at several locations
    // or be known to several identifiers. Two matches for the same system keep the first identity
    // and location; the first match for a different system ends the search with no identity at
    // all.
    for (auto const& location : locations) {
        for (auto const& identifier : identifiers) {
            auto identity = identifier->identifyDetector(location);
            if (!identity)
                continue;
            if (!found.identity) {
                found.identity = std::move(identity);
                found.location = location;
            } else if (!found.identity->isSameSystem(*identity)) {
                return {nullptr, {}, true};
            }
        }
    }
    return found;
}

void FirmwareUpdateStateMachine::takeFoundSystem(SearchResult found)
{
    if (found.severalSystems) {
        identity_.reset();
        enterNewState(State::MULTIPLE_DETECTORS_FOUND, true, {});
        return;
    }
    if (!found.identity) {
        identity_.reset();
        enterNewState(State::SEARCHING_FOR_DETECTOR, true, {});
        return;
    }

    // A user's choice and a continued installation belong to one detector; another one starts afresh.
    bool const holdsChosenSystem =
        state_ == State::AWAIT_FIRMWARE_SELECTION || state_ == State::CONTINUING_INCOMPLETE_UPDATE;
    // A different detector moves the machine to searching first, so that the test for a
    // continuation further down fails and it is treated as new. The same detector during a
    // selection only updates its location, and the offered list stands. The same detector during a
    // continuation goes on below and replaces the stored identity.
    if (holdsChosenSystem && !(identity_ && identity_->isSameSystem(*found.identity))) {
        qInfo() << "A different detector was found at" << found.location;
        enterNewState(State::SEARCHING_FOR_DETECTOR, true, {});
    } else if (state_ == State::AWAIT_FIRMWARE_SELECTION) {
        location_ = found.location;
        return;
    }

    // Has to be stored before the calls that follow: the checkers, the catalog search and the
    // continuation all read identity_ without testing it, and the checkers also need the location.
    identity_ = std::move(found.identity);
    location_ = found.location;
    qInfo().noquote() << "Identified" << detector_type_display_name(identity_->detectorType())
                      << identity_->serialNumber() << "at" << location_;
    if (state_ == State::CONTINUING_INCOMPLETE_UPDATE) {
        continueIncompleteUpdate();
        return;
    }
    askReadinessCheckers();
    searchForUpdates();
}

void FirmwareUpdateStateMachine::askReadinessCheckers()
{
    auto const checkers = global_detector_upgrade_status_checker_registry();
    if (checkers.isEmpty()) {
        qDebug() << "No detector readiness checker available in global registry";
        return;
    }
    // When several checkers accept the type, the last one in registry order decides. Having no
    // checker at all is not a failure, unlike having no locator.
    for (auto const& checker : checkers)
        if (checker->accepts(identity_->detectorType()))
            readinessStatus_ = checker->status(location_);
}

// Goes on without asking the user. Only the catalog is searched, so the latest firmware never
// needs a download, and startSelection() returns true without changing the state. Extraction is
// therefore called directly; the state stays a continuation until the installation starts or a
// step fails.
void FirmwareUpdateStateMachine::continueIncompleteUpdate()
{
    searchLocalCatalog();
    if (knownFirmware_.empty() || !selectLatestFirmwareToUpgrade()) {
        failWithWarning(NO_FIRMWARE_TO_CONTINUE);
        return;
    }
    extractSelectedFirmware();
}

// --- Firmware offers -------------------------------------------------------------------------------------

void FirmwareUpdateStateMachine::searchLocalCatalog()
{
    // Built anew for each search, which also drops the remote offers of an earlier one. Needs an
    // identified detector.
    knownFirmware_.clear();
    for (auto& file : catalog_.firmwareForDetector(*identity_))
        knownFirmware_.push_back({std::move(file), {}, {}});
    qInfo().noquote() << "The catalog holds" << knownFirmware_.size() << "firmware for the detector";
}

void FirmwareUpdateStateMachine::searchForUpdates()
{
    // A conclusion from a catalog still being filled would stand until the detector is plugged in again.
    if (intake_ && intake_->isBusy()) {
        qInfo() << "Waiting for the firmware being read before searching the catalog";
        // The flag is set after the state is entered, because entering clears it. When the intake
        // settles, this whole function runs again from the top.
        enterNewState(State::SEARCHING_FOR_UPDATES, true, {});
        awaitingIntake_ = true;
        return;
    }
    searchLocalCatalog();
    auto const locators = global_remote_firmware_locator_registry();
    // The first locator that starts a search is the only one used; the others are not asked. The
    // slot is connected after the start, so the result has to arrive later, not from within the
    // start call. If none starts, the catalog's firmware alone decides the next state.
    for (auto const& locator : locators) {
        if (!locator->startSearchForLatestVersion(*identity_))
            continue;
        adopt(activeLocator_, locator, this);
        connect(locator.data(), &RemoteFirmwareLocator::searchFinished, this,
                &FirmwareUpdateStateMachine::onSearchForUpdatesFinished);
        enterNewState(State::SEARCHING_FOR_UPDATES, true, {});
        return;
    }
    checkKnownFirmwareListAndAdvanceState();
}

void FirmwareUpdateStateMachine::onIntakeSettled()
{
    // The wait is taken back before searching, so one settling triggers at most one search. If the
    // intake is busy again by then, searchForUpdates() finds the state unchanged and simply sets
    // the wait once more.
    if (std::exchange(awaitingIntake_, false) && state_ == State::SEARCHING_FOR_UPDATES)
        runGuarded([this] { searchForUpdates(); });
}

void FirmwareUpdateStateMachine::checkKnownFirmwareListAndAdvanceState()
{
    enterNewState(knownFirmware_.empty() ? State::NO_UPDATES_AVAILABLE : State::AWAIT_FIRMWARE_SELECTION,
                  true, {});
}

void FirmwareUpdateStateMachine::onSearchForUpdatesFinished()
{
    runGuarded([this] {
        // The result is fetched while the locator is still held, since the next line lets it go. A
        // null downloader means that the search found nothing, and the catalog's firmware alone is
        // offered.
        std::unique_ptr<FirmwareDownloader> downloader = activeLocator_->latestVersionDownloader();
        disconnect_and_release(activeLocator_, this);
        if (downloader)
            addRemoteOffer(std::move(downloader));
        else
            qInfo() << "Search for updates yielded no results";
        checkKnownFirmwareListAndAdvanceState();
    });
}

void FirmwareUpdateStateMachine::addRemoteOffer(std::unique_ptr<FirmwareDownloader> downloader)
{
    // An offer counts as known by its detector software alone.
    auto const detectorVersion = downloader->detectorVersion();
    bool const alreadyKnown =
        std::any_of(knownFirmware_.cbegin(), knownFirmware_.cend(), [&](KnownFirmware const& known) {
            return known.firmware->versions().value(UpgradeableComponent::DETECTOR) == detectorVersion;
        });
    // For example, if the catalog holds detector version 2.1 with pod 1.0, an offer of detector
    // 2.1 with pod 1.3 is dropped here together with its downloader.
    if (alreadyKnown)
        return;
    ComponentVersions const versions{
        {UpgradeableComponent::POD, downloader->podVersion()},
        {UpgradeableComponent::DETECTOR, detectorVersion},
        {UpgradeableComponent::GROUND_PENETRATING_RADAR, downloader->gprVersion()}};
    // Stands in for a catalog entry until the download has been read, so that listing and
    // selecting treat remote and local firmware alike. The downloader passes to shared ownership
    // because the list, the selection and the active download each hold it.
    auto offer = std::make_shared<LegacyFirmwareCatalogFile>(QString(), identity_->detectorType(), versions);
    knownFirmware_.push_back(
        {std::move(offer), {}, QSharedPointer<FirmwareDownloader>(downloader.release())});
}

std::vector<FirmwareUpdateStateMachine::AvailableFirmware> FirmwareUpdateStateMachine::getFirmwareList() const
{
    std::vector<AvailableFirmware> summaries;
    summaries.reserve(knownFirmware_.size());
    std::transform(knownFirmware_.cbegin(), knownFirmware_.cend(), std::back_inserter(summaries), summary_of);
    return summaries;
}

FirmwareUpdateStateMachine::AvailableFirmware FirmwareUpdateStateMachine::getLatestFirmwareVersion() const
{
    auto const summaries = getFirmwareList();
    // The empty default stands both for no known firmware and for firmware that can't be ranked;
    // callers can't tell the two apart.
    if (summaries.empty())
        return {};
    auto const& latest =
        latest_of(summaries, [](AvailableFirmware const& summary) { return summary.versions; });
    // A firmware without any ranked component does not beat the empty default.
    return compare_component_versions(latest.versions, {}) > 0 ? latest : AvailableFirmware{};
}

// --- Selection and download ------------------------------------------------------------------------------

bool FirmwareUpdateStateMachine::selectLatestFirmwareToUpgrade()
{
    // A continuation is allowed as well, because continueIncompleteUpdate() selects through here
    // without the user.
    if (state_ != State::AWAIT_FIRMWARE_SELECTION && state_ != State::CONTINUING_INCOMPLETE_UPDATE) {
        qDebug() << "Rejecting selection of latest firmware when in" << to_cstr(state_);
        return false;
    }
    if (knownFirmware_.empty()) {
        qInfo() << "Can't select latest firmware, because we don't know of any firmware";
        return false;
    }
    // Copies the whole entry, so an update extracted for an earlier selection is replaced along
    // with the firmware.
    selection_ =
        latest_of(knownFirmware_, [](KnownFirmware const& known) { return known.firmware->versions(); });
    qDebug() << "Fulfilling request to select latest version";
    return startSelection();
}

bool FirmwareUpdateStateMachine::selectFirmwareToUpgrade(ComponentVersions const& versions)
{
    if (state_ != State::AWAIT_FIRMWARE_SELECTION) {
        qDebug() << "Rejecting selection of firmware when not in" << to_cstr(state_);
        return false;
    }
    // The complete version maps must be equal: naming only the detector version does not find an
    // entry that also lists a pod version. Of equal entries the first is taken.
    auto const chosen =
        std::find_if(knownFirmware_.cbegin(), knownFirmware_.cend(),
                     [&](KnownFirmware const& known) { return known.firmware->versions() == versions; });
    if (chosen == knownFirmware_.cend()) {
        qInfo() << "Rejecting selecting FW version as we don't know about it";
        return false;
    }
    selection_ = *chosen;
    return startSelection();
}

bool FirmwareUpdateStateMachine::startSelection()
{
    qInfo().noquote() << "Selected firmware" << to_string(selection_.firmware->versions())
                      << (selection_.downloader ? QStringLiteral("from the update service")
                                                : selection_.firmware->path());
    // True means that the selection was accepted and its next step begun, not that it succeeded;
    // later failures show only as a state change.
    if (selection_.downloader)
        return startFirmwareDownload(selection_.downloader);
    // A continuation extracts at once, without passing through the extracting state.
    if (state_ != State::CONTINUING_INCOMPLETE_UPDATE)
        enterNewState(State::EXTRACTING_FIRMWARE, true, {});
    return true;
}

bool FirmwareUpdateStateMachine::startFirmwareDownload(QSharedPointer<FirmwareDownloader> const& downloader)
{
    // One file per download: the intake may still be reading the one before.
    downloadFile_ = std::make_shared<QTemporaryFile>();
    // A QTemporaryFile exists on disk and has a name only once it has been opened. Closing it
    // below leaves the file in place for the downloader to write by path; it is removed when the
    // last shared holder lets go.
    if (!downloadFile_->open()) {
        fail(DOWNLOAD_FILE_NOT_CREATED);
        return false;
    }
    downloadFile_->close();

    adopt(activeDownloader_, downloader, this);
    connect(downloader.data(), &FirmwareDownloader::downloadProgress, this,
            &FirmwareUpdateStateMachine::onDownloaderProgressed);
    connect(downloader.data(), &FirmwareDownloader::finished, this,
            &FirmwareUpdateStateMachine::onDownloaderFinished);
    // The path and both connections are in place before the start, so the downloader knows where
    // to write and no early signal is lost.
    downloader->targetPath = downloadFile_->fileName();
    downloader->startDownloadImpl();
    enterNewState(State::DOWNLOADING_FIRMWARE, true, {});
    return true;
}

void FirmwareUpdateStateMachine::onDownloaderProgressed(int percent)
{
    downloadPercent_ = percent;
    emit downloadProgress(percent);
}

void FirmwareUpdateStateMachine::onDownloaderFinished(bool success)
{
    runGuarded([this, success] {
        disconnect_and_release(activeDownloader_, this);
        if (!selection_.downloader)
            qCritical()
                << "Logic error. Selected firmware doesn't have associated downloader, when it should";
        // From here on the selection counts as catalog firmware. The entry in knownFirmware_ still
        // shares the downloader, so it is not destroyed in the middle of its own signal.
        selection_.downloader.reset();

        if (!success) {
            failWithWarning(DOWNLOAD_FAILED);
            return;
        }
        takeDownloadIntoCatalog();
    });
}

void FirmwareUpdateStateMachine::takeDownloadIntoCatalog()
{
    // Tested separately, because without parsers the file would seem to hold no firmware and the
    // failure would give the wrong reason.
    if (global_firmware_file_parser_registry().isEmpty()) {
        failWithWarning(NO_PARSER);
        return;
    }
    if (!intake_) {
        onDownloadTaken(add_firmware_from_file(downloadFile_->fileName(), catalog_));
        return;
    }
    // Read where dropped files are, so that a large or crafted download leaves the window answering; the
    // machine stays in its downloading state until the answer, and takes only the answer it waits for.
    auto const ticket = ++downloadIntakes_;
    // Tickets count from 1, which leaves 0 free to mean that no answer is awaited. The state
    // doesn't change here, so the wait stays in force.
    awaitedDownloadIntake_ = ticket;
    // The callback holds its own reference to the temporary file; otherwise a new download
    // replacing downloadFile_ could delete the file before the intake has read it.
    intake_->takeDownload(downloadFile_->fileName(), this,
                          [this, ticket, file = downloadFile_](FirmwareTaken taken) {
                              if (ticket != std::exchange(awaitedDownloadIntake_, 0))
                                  return;
                              // The answer arrives after onDownloaderFinished() has returned,
                              // outside its guard, and so needs one of its own.
                              runGuarded([this, taken] { onDownloadTaken(taken); });
                          });
}

void FirmwareUpdateStateMachine::onDownloadTaken(FirmwareTaken taken)
{
    // Nothing found and something refused are told apart: 0 found fails here, while 3 found with
    // one refused fails below, even though the catalog may hold the other two.
    if (taken.found == 0) {
        failWithWarning(NOTHING_DOWNLOADED);
        return;
    }
    qInfo().noquote() << "The download holds" << taken.found << "firmware";
    if (!taken.allTaken) {
        failWithWarning(CATALOG_REFUSED_DOWNLOAD);
        return;
    }
    auto inCatalog = catalog_.firmwareForDetector(*identity_);
    if (inCatalog.empty()) {
        failWithWarning(DOWNLOAD_NOT_IN_CATALOG);
        return;
    }
    // Extraction works on the catalog's copy of the offer.
    auto const offered = selection_.firmware->versions();
    auto const copy = std::find_if(inCatalog.begin(), inCatalog.end(),
                                   [&](auto const& file) { return file->versions() == offered; });
    if (copy != inCatalog.end())
        selection_.firmware = std::move(*copy);
    enterNewState(State::EXTRACTING_FIRMWARE, true, {});
}

// --- Extraction and installation -------------------------------------------------------------------------

void FirmwareUpdateStateMachine::extractSelectedFirmware()
{
    auto const extractors = global_firmware_image_extractor_registry();
    if (extractors.isEmpty()) {
        fail(SYSTEM_ERROR);
        return;
    }
    // The first extractor to return an update wins, and the installation starts within the same
    // call. selection_ keeps the update alive meanwhile, as no new selection is accepted during an
    // installation.
    for (auto const& extractor : extractors) {
        selection_.update = extractor->extractFirmware(*selection_.firmware);
        if (selection_.update) {
            qInfo().noquote() << "Extracted the images of" << selection_.firmware->path();
            startFirmwareInstallation();
            return;
        }
    }
    fail(INVALID_FIRMWARE_FILE);
}

void FirmwareUpdateStateMachine::startFirmwareInstallation()
{
    auto const updaters = global_detector_updater_registry();
    if (updaters.isEmpty()) {
        qDebug() << "There are no detecor updaters in the global registry. Config error?";
        fail(SYSTEM_ERROR);
        return;
    }
    for (auto const& updater : updaters) {
        // False means that this updater does not take the job, and the next one is asked.
        if (!updater->startUpdate(*identity_, location_, *selection_.update))
            continue;
        qInfo().noquote() << "Async update process starting on" << location_;
        // After an incomplete installation the same updater may still be held and connected.
        // Adopting it cuts those connections first; otherwise the connects below would make each
        // slot run twice per signal.
        adopt(activeUpdater_, updater, this);
        connect(updater.data(), &DetectorUpdater::finished, this,
                &FirmwareUpdateStateMachine::onUpdaterFinished);
        connect(updater.data(), &DetectorUpdater::updateProgress, this,
                &FirmwareUpdateStateMachine::onUpdaterProgressed);
        connect(updater.data(), &DetectorUpdater::failedBecause, this,
                &FirmwareUpdateStateMachine::onUpdaterFailedBecause);
        enterNewState(State::INSTALLING_FIRMWARE, true, {});
        return;
    }
    qWarning() << "There were no updaters capable of updating detector at" << location_;
    fail(NO_CAPABLE_UPDATERS);
}

void FirmwareUpdateStateMachine::onUpdaterProgressed(bool determinate, int percent)
{
    installDeterminate_ = determinate;
    installPercent_ = percent;
    emit installProgress(determinate, percent);
}

void FirmwareUpdateStateMachine::onUpdaterFailedBecause(InstallationFailure cause)
{
    // The cause has to arrive before the finished signal, which moves the machine out of this
    // state. It is only stored here; the failure itself comes with the finished signal.
    if (state_ == State::INSTALLING_FIRMWARE)
        installationFailure_ = cause;
}

void FirmwareUpdateStateMachine::onUpdaterFinished(UpdaterStatus status)
{
    // An updater of an abandoned continuation may still be connected; only an installation ends here.
    if (state_ != State::INSTALLING_FIRMWARE) {
        qWarning() << "Ignoring an updater that finished outside an installation";
        return;
    }
    qInfo().noquote() << "The installation ended:" << to_cstr(status);
    runGuarded([this, status] {
        if (status == UpdaterStatus::INCOMPLETE) {
            // Started before the state is entered, because poll() reads the timer as soon as the
            // machine is in the continuing state. The updater stays adopted on this path, unlike
            // on the two that follow.
            continuationTimer_.start();
            enterNewState(State::CONTINUING_INCOMPLETE_UPDATE, true, {});
            return;
        }
        disconnect_and_release(activeUpdater_, this);
        if (status == UpdaterStatus::FAILURE) {
            qWarning() << "The firmware installation process failed";
            fail(ERROR_WHILE_UPDATING);
            return;
        }
        // These types come back as another detector system, which the search picks up again.
        auto const type = identity_->detectorType();
        bool const searchAgain =
            type == DetectorType::ULMA_CB_NO_APP || type == DetectorType::ULMA_UIM_NO_APP;
        // The remembered locations are kept, so the new search acts once the list differs from the
        // one last seen before the installation.
        enterNewState(searchAgain ? State::SEARCHING_FOR_DETECTOR : State::SUCCEEDED, true, {});
    });
}

// --- Support verdicts ------------------------------------------------------------------------------------

bool FirmwareUpdateStateMachine::isDectectorSupported(ISystemIdentity const& identity) const
{
    auto const checkers = global_detector_version_checker_registry();
    // Only an explicit refusal counts: any other verdict, or no registered checker at all, leaves
    // the detector supported.
    return std::none_of(checkers.cbegin(), checkers.cend(), [&](auto const& checker) {
        return checker->checkSupport(identity) == SupportResult::NOT_SUPPORTED;
    });
}

bool FirmwareUpdateStateMachine::isFirmwareSupported(AvailableFirmware const& firmware) const
{
    // Without an identified detector there is no type to judge for; no checker can refuse.
    if (!identity_)
        return true;
    auto const checkers = global_firmware_version_checker_registry();
    // Judged like the detector above, but for the pair of detector type and firmware: one refusal
    // is enough, and silence means support.
    return std::none_of(checkers.cbegin(), checkers.cend(), [&](auto const& checker) {
        return checker->checkSupport(identity_->detectorType(), firmware) == SupportResult::NOT_SUPPORTED;
    });
}

} // namespace fwup
