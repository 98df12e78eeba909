#pragma once

#include "fwup/contracts/detector_identifier.h"
#include "fwup/contracts/detector_updater.h"
#include "fwup/conversation/operator_user_login_agent.h"
#include "fwup/conversation/polling_getters.h"
#include "fwup/firmware/rxa_and_tamber_image_extractor.h"
#include "fwup/identification/rxa_and_tamber_system_identity.h"
#include "fwup/install/component_validity.h"
#include "fwup/install/device_link.h"
#include "fwup/install/direct_connection_component_relocator.h"
#include "fwup/install/firmware_upgrade_indicator.h"
#include "fwup/install/rxa_bootloader_file_putter.h"
#include "fwup/install/software_reset_requesters.h"
#include "fwup/install/tamber_component_updater.h"
#include "fwup/install/user_settings_record_storer.h"
#include "fwup/worker/event_pump.h"
#include "fwup/worker/worker_run.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace fwup {

struct RxaAndTamberUpdateTiming {
    static constexpr int PUMP_INTERVAL_MS = 1000;
    // The last tenth of the bootloader path's bar, one percent every half second while the validity is
    // examined.
    static constexpr int FINAL_STEP_MS = 500;
    static constexpr std::uint64_t CHUNK_FIRST_TIMEOUT_MS = 10000;
    static constexpr unsigned RELOCATION_RETRIES = 30;
    static constexpr std::uint64_t RELOCATION_INTERVAL_MS = 250;
    static constexpr unsigned TAMBER_RELOCATION_ATTEMPTS = 30;
    static constexpr std::uint64_t TAMBER_RELOCATION_FIRST_TIMEOUT_MS = 2000;
    static constexpr unsigned VALIDITY_POLLS = 45;
    static constexpr std::uint64_t VALIDITY_POLL_INTERVAL_MS = 1000;

    int pumpIntervalMs = PUMP_INTERVAL_MS;
    int finalStepMs = FINAL_STEP_MS;
    std::uint64_t chunkFirstTimeoutMs = CHUNK_FIRST_TIMEOUT_MS;
    unsigned relocationRetries = RELOCATION_RETRIES;
    std::uint64_t relocationIntervalMs = RELOCATION_INTERVAL_MS;
    unsigned tamberRelocationAttempts = TAMBER_RELOCATION_ATTEMPTS;
    std::uint64_t tamberRelocationFirstTimeoutMs = TAMBER_RELOCATION_FIRST_TIMEOUT_MS;
    unsigned validityPolls = VALIDITY_POLLS;
    std::uint64_t validityPollIntervalMs = VALIDITY_POLL_INTERVAL_MS;
    UserLoginTiming login = {};
    UpgradeIndicationTiming indication = {};
    BootloaderFilePutTiming filePut = {};
    SettingsMigrationTiming settings = {};
    TamberUpdateTiming tamber = {};
};

// The application path's bar ends its transfers here; the steps after them, which take a while, move it
// on through the last few percent, and 100 comes only with a passing check.
inline constexpr int APPLICATION_TRANSFER_END_PERCENT = 95;

// The installation's bar on the application path: the Tamber images' share of all bytes first, then the
// control pod's files, up to the end of the transfers.
int application_path_percent(std::uint64_t controlPodBytes, std::uint64_t tamberBytes, bool controlPodPhase,
                             Percent workerPercent);
// The bar on the bootloader path: the pod's files to 45, the Tamber module to 90; the rest is the final
// phase.
int bootloader_path_percent(bool tamberPhase, Percent workerPercent);

// The updater of a detector made of an RXA control pod and a Tamber wireless module. It finds the pod
// again by its serial number on the USB port it is plugged into, then runs the application path (whether
// the settings can be kept, upgrade screen, settings, Tamber module, the pod's files through its
// bootloader, login, validity) or, for a pod found in its bootloader, the bootloader path (the pod's files
// first). Each step starts its workers and waits for their outcome on a 1000 ms pump; a step that can no
// longer reach the pod where it was last seen finds the same system again, on the same port, and runs once
// more before the run fails. A failed run takes the upgrade screen away where the pod can still be reached.
// Every accepted run ends in one `finished`, from the event loop, with the step and reason of a failure
// in the log.
class RxaAndTamberUpdater : public DetectorUpdater {
public:
    using FileListBuilder = std::function<bool(FileList&, ISystemUpdate const&)>;

    // The Tamber module's product type and model, and the tunnel that reaches it through the pod.
    static constexpr cvsw::vorlat::ProductTypeId TAMBER_PRODUCT_TYPE = 161;
    static constexpr unsigned char TAMBER_PRODUCT_MODEL = 3;
    static QString const TUNNEL_PREFIX;

    RxaAndTamberUpdater(cvsw::vorlat::ProductTypeId bootloaderProductType,
                        cvsw::vorlat::ProductTypeId applicationProductType, FileListBuilder fileListBuilder,
                        std::shared_ptr<DetectorIdentifier> identifier,
                        SettingsRecordTable const& settingsTable, RxaAndTamberUpdateTiming timing = {});
    ~RxaAndTamberUpdater() override;

    bool startUpdate(ISystemIdentity const& identity, QString const& location,
                     ISystemUpdate const& update) override;
    // Has the detector store its user settings when the step from its installed control-pod software to
    // `target` needs it. Exactly one callback follows; onFailure when the settings had to be stored and
    // were not, or when the installed version is not known.
    virtual void migrateSettings(QString const& systemSerial, Version target,
                                 std::function<void(bool)> onDone, std::function<void()> onFailure);

private:
    using Step = std::function<void()>;

    void dispatch();
    bool startUpdateApplication(ISystemIdentity const& identity, QString const& location,
                                ISystemUpdate const& update);
    bool startUpdateBootloader(ISystemIdentity const& identity, QString const& location,
                               ISystemUpdate const& update);
    // The checks both paths begin with; fills the file list and takes the update's files.
    RxaAndTamberSystemUpdate const* beginPath(ISystemIdentity const& identity, ISystemUpdate const& update);
    // The settings rule needs the installed version; without it the run cannot tell, and notes so.
    std::optional<Version> installedPodVersion();
    Version targetPodVersion() const;

    void applicationCheckSettings();
    void applicationShowScreen();
    void applicationTamberUpdate();
    void applicationStoreSettings();
    void applicationPutControlPodFiles();
    void applicationLogIn();
    void applicationProgress(Percent percent);

    // Both paths: the pod's files through its bootloader, back in its application at the end.
    void putControlPodFiles(std::function<void(Percent)> const& onProgress, Step next);
    // Both paths: a login, then the upgrade screen again, each a step of its own.
    void logInThenShowScreen(char const* login, char const* screen, Step next);
    void logIn(Step next);
    void bootloaderPutControlPodFiles();
    void bootloaderTamberUpdate();
    void bootloaderResetToApplication();
    void bootloaderRelocate();
    void bootloaderValidity();
    void bootloaderProgress(Percent percent);

    // Both paths: the Tamber module's update, once the identity holds its part; false when it does not.
    bool updateTamber(std::function<void(Percent)> const& onProgress, Step next);
    // Reads the validity; `beforeVerdict` runs with the step that stores the reading and goes on, then
    // `verdict` follows on the pump.
    void readValidity(std::function<void(Step)> const& beforeVerdict, Step verdict);
    // Success only for a finished check of named valid components: the screen is removed and the operator
    // logged out. A component reported invalid sends the pod back to its bootloader; a check that did not
    // finish, or named nothing, proves nothing either way and leaves the detector running. Both fail.
    void judgeValidity(Step beforeRemoval);

    // Logs a step and runs it, remembering it: a step that cannot reach the pod runs once more after a
    // re-find.
    void beginStep(char const* name, Step body);
    void stepFailed();
    bool podReachable() const;
    // A failure reason of a search for the pod, naming the port it is searched on.
    QString notFound(char const* what) const;
    // The ending of every failed run: the upgrade screen removed and the operator logged out where the pod
    // can still be reached, whatever either answers.
    void fail();
    // A failure reason for the log, and the callback that notes it and ends the step's wait.
    std::function<void()> failing(QString const& reason);
    void report(int percent);

    void indicateUpgrade(Step next, bool on);
    void waitForEvent(Step next);
    void waitForEvent(Step tick, Step next);
    void waitForEvent(Step tick, Step next, Step fail);
    bool establishConnection(QString const& location);
    void cleanUp();
    void end(UpdaterStatus status);
    void post(bool outcome) { pump_.post(outcome); }

    SettingsRecordTable swVerRangeToUserSettingsVer_;
    cvsw::vorlat::ProductTypeId bootloaderProductType_;
    cvsw::vorlat::ProductTypeId applicationProductType_;
    cvsw::vorlat::ProductTypeId productType_ = 0;
    RxaAndTamberUpdateTiming timing_;
    DeviceLink link_;
    EventPump<bool> pump_;
    WorkerRun run_;
    QString location_;
    FileList files_;
    FileListBuilder fileListBuilder_;
    TamberComponentUpdater tamberUpdater_;
    FirmwareUpgradeIndicator upgradeIndicator_;
    RxaBootloaderFilePutter bootloaderFilePutter_;
    OperatorUserLoginAgent loginAgent_;
    SoftwareResetToBootloaderRequester resetToBootloaderRequester_;
    SoftwareResetToApplicationRequester resetToApplicationRequester_;
    UpgradeableComponentValidityGetter validityGetter_;
    UserSettingsRecordStorer settingsStorer_;
    std::shared_ptr<DirectConnectionComponentRelocator> directRelocator_;
    bool bootloaderPathTamberPhase_ = false;
    bool applicationPathControlPodPhase_ = false;
    ComponentValidity validity_;
    std::shared_ptr<DetectorIdentifier> identifier_;
    std::unique_ptr<RxaAndTamberSystemIdentity> identity_;
    // What the running path reads: the caller keeps both alive until `finished`.
    ISystemIdentity const* runIdentity_ = nullptr;
    ISystemUpdate const* runUpdate_ = nullptr;
    RxaAndTamberSystemUpdate const* update_ = nullptr;
    QString serialNumber_;
    std::uint64_t controlPodBytes_ = 0;
    std::uint64_t tamberBytes_ = 0;
    // The step the run is at, for the log, and how to run it again after the pod was found anew.
    char const* step_ = "";
    Step stepBody_;
    bool refound_ = false;
    // Once a file is put, a refusal of the upgrade screen no longer stops the run.
    bool written_ = false;
    // The upgrade screen may be on: asked for, and the pod not reset since.
    bool screenShown_ = false;
    InstallationFailure cause_ = InstallationFailure::UNKNOWN;
    // The bar never goes back, also when a step runs again.
    int highestPercent_ = 0;
    Step const poll_ = [this] {
        link_.process();
    };
    std::function<void(Percent)> const finishUpProgress_ = [this](Percent percent) {
        report(percent.value());
    };
    Step const onFailure_ = [this] {
        fail();
    };
    Step const onStepFailure_ = [this] {
        stepFailed();
    };
};

} // namespace fwup
