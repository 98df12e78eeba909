#pragma once

#include "fwup/install/component_relocator.h"
#include "fwup/install/file_put_worker.h"
#include "fwup/install/software_reset_requesters.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

namespace fwup {

struct TamberFilePutTiming {
    // The module takes about 35 s to restart: 91 reports 388 ms apart, then 11 more 100 ms apart once it
    // answers again.
    static constexpr int RESTART_STEP_MS = 388;
    static constexpr int ARRIVAL_STEP_MS = 100;

    int restartStepMs = RESTART_STEP_MS;
    int arrivalStepMs = ARRIVAL_STEP_MS;
    UserLoginTiming login = {};
};

// Puts the two CPU images of the Tamber module through the pod's tunnel, restarts the module, waits while
// it restarts and finds it again, reporting each phase's own percentage.
class TamberFilePutter : private FilePutWorker {
public:
    static constexpr int PUMP_INTERVAL_MS = 10;
    static constexpr std::uint16_t CHUNK_SIZE = 1024;
    static constexpr unsigned CHUNK_ATTEMPTS = 3;
    static constexpr std::uint64_t CHUNK_TIMEOUT_MS = 1000;
    static constexpr int RESTART_LAST_PERCENT = 90;

    using Progress = std::function<void(Percent)>;

    TamberFilePutter(cvsw::vorlat::ProductTypeId productType, unsigned char productModel,
                     TamberFilePutTiming timing = {});

    // Exactly one of onDone (with the location the module answers at) and onFailure follows; a start while
    // a run goes on calls this onFailure at once, and so does a location that cannot be opened. An empty
    // image path skips that image. Throws std::invalid_argument for an empty callback.
    void start(std::shared_ptr<IComponentRelocator> relocator, QString const& cpuAppPath,
               QString const& cpuNetPath, QString const& systemSerial, QString const& location,
               std::function<void(QString const&)> const& onDone, Progress const& onCpuAppProgress,
               Progress const& onCpuNetProgress, Progress const& onFinishingProgress,
               std::function<void()> const& onFailure);
    // Whether the module answered the last run's reset request rather than letting it time out.
    bool resetWasAnswered() const { return resetRequester_.wasAnswered(); }

private:
    enum Event : int {
        LOGGED_IN = 0,
        PUT_CPUAPP = 1,
        PUT_CPUNET = 2,
        RESET = 3,
        RELOCATE = 4,
        RESTARTING = 5,
        ARRIVED = 6,
    };
    struct Run {
        QString cpuAppPath;
        QString cpuNetPath;
        QString systemSerial;
        QString startLocation;
        Progress onCpuAppProgress;
        Progress onCpuNetProgress;
        Progress onFinishingProgress;
    };

    void work(int event, Run const& run);
    void put(QString const& path, cvsw::corvane::FileId id, Event next, Progress const& onProgress);

    cvsw::vorlat::ProductTypeId productType_;
    unsigned char productModel_;
    TamberFilePutTiming timing_;
    QString foundLocation_;
    SoftwareResetToApplicationRequester resetRequester_;
};

} // namespace fwup
