#pragma once

#include "fwup/conversation/device_info_getters.h"
#include "fwup/conversation/operator_user_login_agent.h"
#include "fwup/core/version.h"
#include "fwup/install/component_relocator.h"
#include "fwup/install/device_link.h"
#include "fwup/install/software_reset_requesters.h"
#include "fwup/install/store_user_settings_record_coordinator.h"
#include "fwup/worker/event_pump.h"
#include "fwup/worker/worker_run.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <utility>

namespace fwup {

// Software-version range to the version of the user-settings record layout that software keeps.
using SettingsRecordTable = QList<std::pair<VersionRange, int>>;

struct SettingsMigrationTiming {
    SettingsStoreTiming store = {};
    UserLoginTiming login = {};
};

// Before software with an older settings record layout is installed, has the detector store its user
// settings in that layout: brings the control pod into its application where needed, logs in and lets the
// coordinator order the store. Settings that must be stored and are not are a failure, never a silent loss.
class UserSettingsRecordStorer {
public:
    enum Action : int {
        RELOCATE = 0,
        STORE_RECORD = 1,
        LOG_IN = 2,
        RESET_TO_APPLICATION = 3,
        FINISH_NOT_STORED = 4,
        FINISH_STORED = 5,
        FAIL = 6,
    };

    static constexpr int PUMP_INTERVAL_MS = 10;
    static constexpr unsigned PRODUCT_TYPE_ATTEMPTS = 10;
    static constexpr std::uint64_t PRODUCT_TYPE_FIRST_TIMEOUT_MS = 250;
    static constexpr std::uint64_t PRODUCT_TYPE_RESEND_TIMEOUT_MS = 1000;

    using Timing = SettingsMigrationTiming;

    UserSettingsRecordStorer(cvsw::vorlat::ProductTypeId bootloaderProductType,
                             cvsw::vorlat::ProductTypeId applicationProductType, Timing timing = {});
    ~UserSettingsRecordStorer();

    // onDone(true): stored; onDone(false): no need to store, told before start returns; onFailure: the
    // settings had to be stored and were not. A start while a run goes on that needs to store gets
    // onFailure at once. Throws std::invalid_argument for an empty callback.
    void start(SettingsRecordTable const& table, Version const& fromVersion, Version const& toVersion,
               QString const& systemSerial, QString const& location,
               std::shared_ptr<IComponentRelocator>&& relocator, std::function<void(bool)> const& onDone,
               std::function<void()> const& onFailure);
    // Asks, storing nothing, whether the settings can be kept: onDone(true) when no store is needed or the
    // detector can store them, onDone(false) when they must be stored and the detector says it cannot;
    // onFailure when the question could not be asked, also of a pod in its bootloader, which would have to
    // be restarted to answer.
    void check(SettingsRecordTable const& table, Version const& fromVersion, Version const& toVersion,
               QString const& location, std::function<void(bool)> const& onDone,
               std::function<void()> const& onFailure);

    // Storing is needed when the record version of `fromVersion` is above that of `toVersion`; a version
    // in no range of the table has record version 0, and the first range holding a version decides.
    static bool needToStore(SettingsRecordTable const& table, Version const& fromVersion,
                            Version const& toVersion);

private:
    struct Run {
        Version toVersion;
        QString systemSerial;
        QString location;
        std::function<void(bool)> onDone;
        std::function<void()> onFailure;
        bool checking;
    };

    void begin(Run const& run);
    std::function<void()> failing(QString const& reason);
    bool establishConnection(QString const& location);
    void perform(int action, Run const& run);
    void cleanUp();
    void failWith(std::function<void()> const& onFailure);

    EventPump<int> pump_{PUMP_INTERVAL_MS, EventPump<int>::Take::EVERY_EVENT};
    WorkerRun run_;
    cvsw::vorlat::ProductTypeId bootloaderProductType_;
    cvsw::vorlat::ProductTypeId applicationProductType_;
    QString location_;
    std::shared_ptr<IComponentRelocator> relocator_;
    DeviceLink link_;
    OperatorUserLoginAgent loginAgent_;
    StoreUserSettingsRecordCoordinator coordinator_;
    ProductTypeGetter productTypeGetter_;
    SoftwareResetToApplicationRequester resetToApplicationRequester_;
};

} // namespace fwup
