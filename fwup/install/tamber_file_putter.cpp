/*
 * Puts the images, restarts the module and finds it again as a chain of events: work() handles one
 * event, and the end of that step posts the next. The order is login, CPUAPP, CPUNET, reset,
 * restart wait, relocation and arrival, which is not the numeric order of the enum. The paths and
 * callbacks of a run travel in a Run copied into the event handler; only the location found is
 * kept in a member.
 */
#include "fwup/install/tamber_file_putter.h"

#include <utility>

namespace fwup {

namespace {

constexpr char WHERE[] = "The Tamber module's file transfer";

} // namespace

// resetRequester_ can use centre() here because the base class, which provides it, is constructed
// before the members.
TamberFilePutter::TamberFilePutter(cvsw::vorlat::ProductTypeId productType, unsigned char productModel,
                                   TamberFilePutTiming timing)
    : FilePutWorker(WHERE, PUMP_INTERVAL_MS, {CHUNK_SIZE, CHUNK_ATTEMPTS, CHUNK_TIMEOUT_MS, CHUNK_TIMEOUT_MS},
                    timing.login)
    , productType_(productType)
    , productModel_(productModel)
    , timing_(timing)
    , resetRequester_(centre())
{
}

void TamberFilePutter::start(std::shared_ptr<IComponentRelocator> relocator, QString const& cpuAppPath,
                             QString const& cpuNetPath, QString const& systemSerial, QString const& location,
                             std::function<void(QString const&)> const& onDone,
                             Progress const& onCpuAppProgress, Progress const& onCpuNetProgress,
                             Progress const& onFinishingProgress, std::function<void()> const& onFailure)
{
    require_callbacks(HANDLER_FUNCTOR_CAN_NOT_BE_NULL, onDone, onCpuAppProgress, onCpuNetProgress,
                      onFinishingProgress, onFailure);
    if (!beginRun(onFailure))
        return;
    Run const run{cpuAppPath,       cpuNetPath,       systemSerial,       location,
                  onCpuAppProgress, onCpuNetProgress, onFinishingProgress};
    // The handler holds its own copy of run, since the caller's references need not outlive
    // start() while the events come later. When this returns false, onFailure has already been
    // dealt with.
    if (!connectRun(std::move(relocator), location, onDone, onFailure,
                    [this, run](int event) { work(event, run); }))
        return;
    logIn(productType_, productModel_, LOGGED_IN);
}

void TamberFilePutter::work(int event, Run const& run)
{
    switch (event) {
    case LOGGED_IN:
        pump_.post(PUT_CPUAPP);
        break;
    case PUT_CPUAPP:
        put(run.cpuAppPath, cvsw::corvane::file_id::TAMBER_CPUAPP_IMAGE, PUT_CPUNET, run.onCpuAppProgress);
        break;
    case PUT_CPUNET:
        put(run.cpuNetPath, cvsw::corvane::file_id::TAMBER_CPUNET_IMAGE, RESET, run.onCpuNetProgress);
        break;
    case RESET:
        // A request that times out does not fail the run: it goes on to RESTARTING as well, and
        // resetWasAnswered() lets the owner tell the two cases apart.
        resetRequester_.start(pump_.poster(RESTARTING),
                              failing(QStringLiteral("the module refused the reset")));
        break;
    // From 0 to RESTART_LAST_PERCENT makes 91 reports, at 388 ms each about 35.3 s. Relocation
    // starts only after that.
    case RESTARTING:
        // The link stays open and pumped while the module restarts.
        pump_.pace(
            0, RESTART_LAST_PERCENT, timing_.restartStepMs,
            [run](int percent) { run.onFinishingProgress(Percent(static_cast<unsigned char>(percent))); },
            [this] { pump_.post(RELOCATE); });
        break;
    case RELOCATE:
        relocateUnit(
            run.startLocation, run.systemSerial,
            [this](cvsw::vorlat::ProductTypeId, QString const& location, bool) {
                // Kept in a member because ARRIVED is handled in a later call of work(), whose run
                // is const.
                foundLocation_ = location;
                pump_.post(ARRIVED);
            },
            QStringLiteral("the module was not found again after its reset"));
        break;
    // Covers the remaining 90 to 100 quickly, now that the module has been found; onDone follows
    // only after the last report.
    case ARRIVED:
        pump_.pace(
            RESTART_LAST_PERCENT, 100, timing_.arrivalStepMs,
            [run](int percent) { run.onFinishingProgress(Percent(static_cast<unsigned char>(percent))); },
            [this] { doneAt(foundLocation_); });
        break;
    default:
        break;
    }
}

// An empty path goes straight to the next event without any progress report. With both paths empty
// the run still resets and relocates the module.
void TamberFilePutter::put(QString const& path, cvsw::corvane::FileId id, Event next,
                           Progress const& onProgress)
{
    if (path.isEmpty()) {
        pump_.post(next);
        return;
    }
    putFile(
        path, id, [this, next] { pump_.post(next); }, onProgress);
}

} // namespace fwup
