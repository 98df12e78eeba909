#pragma once

#include "fwup/conversation/device_info_getters.h"
#include "fwup/conversation/operator_user_login_agent.h"
#include "fwup/conversation/polling_getters.h"
#include "fwup/firmware/tamber_image_extractors.h"
#include "fwup/identification/tamber_component_identity.h"
#include "fwup/install/component_relocator.h"
#include "fwup/install/component_validity.h"
#include "fwup/install/device_link.h"
#include "fwup/install/tamber_file_putter.h"
#include "fwup/worker/event_pump.h"
#include "fwup/worker/worker_run.h"

#include <QString>

#include <functional>
#include <memory>

namespace fwup {

struct TamberUpdateTiming {
    static constexpr int STEP_WAIT_MS = 1000;
    static constexpr unsigned VALIDITY_POLLS = 45;
    static constexpr std::uint64_t VALIDITY_POLL_INTERVAL_MS = 1000;

    // The pause after each check before the next one starts.
    int stepWaitMs = STEP_WAIT_MS;
    unsigned validityPolls = VALIDITY_POLLS;
    std::uint64_t validityPollIntervalMs = VALIDITY_POLL_INTERVAL_MS;
    TamberFilePutTiming filePut = {};
};

// Updates the Tamber module: its images through the file putter, then, reconnecting for each, its software
// version compared with the target, an operator login and the validity of its components, with one
// progress figure from 0 to 100 and one boolean outcome.
class TamberComponentUpdater {
public:
    static constexpr int PUMP_INTERVAL_MS = 10;
    static constexpr unsigned VERSION_ATTEMPTS = 10;
    static constexpr std::uint64_t VERSION_TIMEOUT_MS = 1000;
    // A module that did not restart after a reset request it did not answer is asked this many more times.
    static constexpr unsigned RESET_REPEATS = TamberFilePutter::CHUNK_ATTEMPTS - 1;

    TamberComponentUpdater(cvsw::vorlat::ProductTypeId productType, unsigned char productModel,
                           std::shared_ptr<IComponentRelocator> relocator, TamberUpdateTiming timing = {});

    // True when the update started: exactly one onFinished follows, later. False when it was refused (an
    // empty image, a run already going on): onFinished(false) has been called. Throws
    // std::invalid_argument for an empty callback.
    bool startUpdate(TamberComponentIdentity const& identity, QString const& location,
                     TamberComponentUpdate const& update, std::function<void(Percent)> const& onProgress,
                     std::function<void(bool)> const& onFinished, QString const& tunnelPrefix);

private:
    using Step = std::function<void()>;

    void waitForEvent(Step tick, Step next);
    bool establishConnection(QString const& location);
    void readVersion(Version target);
    void checkVersionAndLogIn(Version target);
    void resetAgain(Version target);
    void readValidity();
    void judgeValidity();
    void report(int percent);
    // The 1000 ms pauses of the checks, and the figures they report.
    void paceThenSucceed(int from, Step store);
    std::function<void()> failing(char const* reason);
    void finish(bool updated);

    QString location_;
    QString startLocation_;
    QString systemSerial_;
    unsigned resetRepeatsLeft_ = 0;
    EventPump<bool> pump_{PUMP_INTERVAL_MS, EventPump<bool>::Take::ONE_EVENT};
    WorkerRun run_;
    cvsw::vorlat::ProductTypeId productType_;
    unsigned char productModel_;
    TamberUpdateTiming timing_;
    DeviceLink link_;
    std::shared_ptr<IComponentRelocator> relocator_;
    OperatorUserLoginAgent loginAgent_;
    SoftwareVersionGetter versionGetter_;
    UpgradeableComponentValidityGetter validityGetter_;
    TamberFilePutter filePutter_;
    Version receivedVersion_;
    ComponentValidity validity_;
    std::function<void(Percent)> onProgress_;
    std::function<void(bool)> onFinished_;
    Step const poll_ = [this] {
        link_.process();
    };
};

} // namespace fwup
