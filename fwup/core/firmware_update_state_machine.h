#pragma once

#include "fwup/contracts/detector_updater.h"
#include "fwup/contracts/firmware_catalog.h"
#include "fwup/contracts/system_identity.h"
#include "fwup/contracts/system_update.h"
#include "fwup/core/detector_upgrade_readiness_checker.h"
#include "fwup/core/firmware_downloader.h"
#include "fwup/core/global_registries.h"
#include "fwup/core/remote_firmware_locator.h"
#include "fwup/core/updater_status.h"
#include "fwup/core/upgradeable_component.h"

#include <QElapsedTimer>
#include <QMetaType>
#include <QObject>
#include <QPointer>
#include <QSharedPointer>
#include <QStringList>
#include <QTemporaryFile>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace fwup {

class FirmwareIntake;
struct FirmwareTaken;

// The controller of the whole update flow: finds the one connected detector, gathers the firmware known
// for it, takes the user's selection, downloads, extracts and installs it, and reports every step through
// its signals. The window polls it every 100 ms; it never talks to a detector itself but walks the
// global registries.
class FirmwareUpdateStateMachine : public QObject {
    Q_OBJECT

public:
    enum class State : std::uint32_t {
        IDLE = 0,
        SEARCHING_FOR_DETECTOR = 1,
        MULTIPLE_DETECTORS_FOUND = 2,
        SEARCHING_FOR_UPDATES = 3,
        NO_UPDATES_AVAILABLE = 4,
        AWAIT_FIRMWARE_SELECTION = 5,
        DOWNLOADING_FIRMWARE = 6,
        EXTRACTING_FIRMWARE = 7,
        INSTALLING_FIRMWARE = 8,
        SUCCEEDED = 9,
        CONTINUING_INCOMPLETE_UPDATE = 10,
        FAILED = 11,
    };
    Q_ENUM(State)

    // The window's summary of one known firmware.
    struct AvailableFirmware {
        ComponentVersions versions;
        bool requiresDownload = false;
        int downloadSize = -1; // the downloader's size for a remote offer, -1 for catalog firmware
    };

    // One known firmware; copies share the objects.
    struct KnownFirmware {
        std::shared_ptr<IFirmwareCatalogFile const> firmware;
        std::shared_ptr<ISystemUpdate const> update;   // empty until extracted
        QSharedPointer<FirmwareDownloader> downloader; // empty for firmware already in the catalog
    };

    // How long a continued update waits for the detector to come back.
    static constexpr std::chrono::milliseconds CONTINUATION_LIMIT{10001};

    explicit FirmwareUpdateStateMachine(FirmwareCatalog& catalog, QObject* parent = nullptr,
                                        std::chrono::milliseconds continuationLimit = CONTINUATION_LIMIT);
    // On the intake's catalog. A detector found while the intake still reads firmware that may be its own is
    // shown as searching for updates until the intake has settled, and only then offered what the catalog
    // holds.
    explicit FirmwareUpdateStateMachine(FirmwareIntake& intake, QObject* parent = nullptr,
                                        std::chrono::milliseconds continuationLimit = CONTINUATION_LIMIT);

    void poll();
    void initiateUpdateProcess();
    void abortUpdateProcess();

    bool selectLatestFirmwareToUpgrade();
    bool selectFirmwareToUpgrade(ComponentVersions const& versions);
    std::vector<AvailableFirmware> getFirmwareList() const;
    AvailableFirmware getLatestFirmwareVersion() const;
    bool isDectectorSupported(ISystemIdentity const& identity) const;
    bool isFirmwareSupported(AvailableFirmware const& firmware) const;

    State currentState() const { return state_; }
    ISystemIdentity const* systemIdentity() const { return identity_.get(); }
    DetectorUpgradeReadinessChecker::ReadinessStatus readinessStatus() const { return readinessStatus_; }
    int downloadPercent() const { return downloadPercent_; }
    bool installDeterminate() const { return installDeterminate_; }
    int installPercent() const { return installPercent_; }
    // In FAILED after an installation: why it failed, where the updater could tell.
    InstallationFailure installationFailure() const { return installationFailure_; }

signals:
    void stateEntered(unsigned int state, QString message);
    void stateChanged(fwup::FirmwareUpdateStateMachine::State state);
    void stateStepOk(unsigned int leftState);
    void stateStepError(unsigned int leftState);
    void downloadProgress(int percent);
    void installProgress(bool determinate, int percent);

private slots:
    void onSearchForUpdatesFinished();
    void onDownloaderProgressed(int percent);
    void onDownloaderFinished(bool success);
    void onUpdaterProgressed(bool determinate, int percent);
    void onUpdaterFailedBecause(fwup::InstallationFailure cause);
    void onUpdaterFinished(fwup::UpdaterStatus status);
    void onIntakeSettled();

private:
    struct SearchResult;

    void enterNewState(State next, bool ok, QString const& reason);
    void fail(QString const& reason);
    void failWithWarning(QString const& reason);
    // Slots and the poll run registry objects; a throw becomes a failure instead of leaving the event loop.
    void runGuarded(std::function<void()> const& step);
    void releaseActiveObjects();

    void checkForDevices();
    SearchResult identifyConnectedSystem(QStringList const& locations,
                                         Registry<DetectorIdentifier> const& identifiers);
    void takeFoundSystem(SearchResult found);
    void askReadinessCheckers();
    void continueIncompleteUpdate();

    void searchLocalCatalog();
    void searchForUpdates();
    void checkKnownFirmwareListAndAdvanceState();
    void addRemoteOffer(std::unique_ptr<FirmwareDownloader> downloader);
    bool startSelection();
    bool startFirmwareDownload(QSharedPointer<FirmwareDownloader> const& downloader);
    void extractSelectedFirmware();
    void startFirmwareInstallation();
    void takeDownloadIntoCatalog();
    void onDownloadTaken(FirmwareTaken taken);

    QElapsedTimer continuationTimer_;
    std::chrono::milliseconds const continuationLimit_;
    State state_ = State::IDLE;
    std::unique_ptr<ISystemIdentity> identity_;
    QString location_;
    DetectorUpgradeReadinessChecker::ReadinessStatus readinessStatus_{};
    std::vector<KnownFirmware> knownFirmware_;
    KnownFirmware selection_;
    FirmwareCatalog& catalog_;
    QPointer<FirmwareIntake> intake_;
    // The detector's firmware search waits for the intake to settle.
    bool awaitingIntake_ = false;
    // Handed on with the download to the intake, which may outlive the machine's hold on it.
    std::shared_ptr<QTemporaryFile> downloadFile_;
    // The intake's answers about downloads are numbered; 0 while none is awaited.
    std::uint64_t downloadIntakes_ = 0;
    std::uint64_t awaitedDownloadIntake_ = 0;
    QSharedPointer<RemoteFirmwareLocator> activeLocator_;
    QSharedPointer<FirmwareDownloader> activeDownloader_;
    QSharedPointer<DetectorUpdater> activeUpdater_;
    int downloadPercent_ = 0;
    bool installDeterminate_ = false;
    int installPercent_ = 0;
    InstallationFailure installationFailure_ = InstallationFailure::UNKNOWN;
    QStringList rememberedLocations_;
};

// Enumerator name for log texts; "?INVALID_STATE?" out of range.
char const* to_cstr(FirmwareUpdateStateMachine::State state);
// Shown when a state is entered with a failure; "Invalid Firmware Update State" out of range.
char const* display_name(FirmwareUpdateStateMachine::State state);

} // namespace fwup

Q_DECLARE_METATYPE(fwup::FirmwareUpdateStateMachine::AvailableFirmware)
