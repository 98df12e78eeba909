#pragma once

#include "fwup/contracts/system_identity.h"
#include "fwup/contracts/system_update.h"
#include "fwup/core/upgradeable_component.h"
#include "fwup/identification/rxa_component_identity.h"
#include "fwup/install/direct_connection_component_relocator.h"
#include "fwup/install/rxa_bootloader_file_putter.h"
#include "fwup/install/user_settings_record_storer.h"
#include "fwup/worker/event_pump.h"
#include "fwup/worker/worker_run.h"

#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace fwup {

inline constexpr char NOT_ONE_MODULE_VERSION[] =
    "Either both Software versions are invalid or present which is not acceptable";

// The one module an update of an older pod-and-detector system is for: the pod or the detector,
// whichever its map holds with a version other than 0.0.0; nothing when it holds both or neither.
std::optional<UpgradeableComponent> the_module_updated(ComponentVersions const& versions);

struct LegacyRxaUpdateTiming {
    static constexpr unsigned RELOCATION_RETRIES = 30;
    static constexpr std::uint64_t RELOCATION_INTERVAL_MS = 1000;

    unsigned relocationRetries = RELOCATION_RETRIES;
    std::uint64_t relocationIntervalMs = RELOCATION_INTERVAL_MS;
    BootloaderFilePutTiming put = {};
    SettingsMigrationTiming settings = {};
};

// Updates one module of an older pod-and-detector system: has the detector store its user settings when
// the step down in software needs it, then puts the module's firmware file through its bootloader, which
// restarts it into its application and finds it again.
class VorlatRxaDetectorUpdater {
public:
    static constexpr int PUMP_INTERVAL_MS = 10;

    using Timing = LegacyRxaUpdateTiming;

    VorlatRxaDetectorUpdater(SettingsRecordTable table, cvsw::vorlat::ProductTypeId bootloaderProductType,
                             cvsw::vorlat::ProductTypeId applicationProductType,
                             std::chrono::milliseconds chunkFirstTimeout, Timing timing = {});

    // True when the run began: then exactly one of onDone (with the location the module answers at in
    // its application) and onFailure follows, from the event loop. False, with nothing to follow, for an
    // update of another kind, a missing firmware file, an update for neither or both modules, or while a
    // run goes on. After its restarts the module is found again only in the same physical system as
    // `system`. Throws std::invalid_argument for an empty callback.
    bool startUpdate(ISystemIdentity const& system, RxaComponentIdentity const& module,
                     QString const& location, ISystemUpdate const& update,
                     std::function<void(unsigned char)> const& onProgress,
                     std::function<void(QString const&)> const& onDone,
                     std::function<void()> const& onFailure);

    SettingsRecordTable const& settingsTable() const { return table_; }

private:
    enum Event : int { PUT_FIRMWARE, DONE, FAIL };
    struct Run {
        QString serialNumber;
        QString location;
        QString firmwarePath;
        std::function<void(unsigned char)> onProgress;
        std::function<void(QString const&)> onDone;
        std::function<void()> onFailure;
    };

    void work(int event, Run const& run);
    void cleanUp();

    EventPump<int> pump_{PUMP_INTERVAL_MS, EventPump<int>::Take::EVERY_EVENT};
    WorkerRun run_;
    SettingsRecordTable table_;
    std::shared_ptr<DirectConnectionComponentRelocator> relocator_;
    RxaBootloaderFilePutter bootloaderFilePutter_;
    UserSettingsRecordStorer settingsStorer_;
    QString foundLocation_;
};

} // namespace fwup
