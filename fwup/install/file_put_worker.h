#pragma once

#include "cvsw/vorlat/control/file_transfer_commands.h"
#include "cvsw/vorlat/control/product_type_id.h"
#include "fwup/conversation/operator_user_login_agent.h"
#include "fwup/install/component_relocator.h"
#include "fwup/install/device_link.h"
#include "fwup/install/file_putter.h"
#include "fwup/worker/event_pump.h"
#include "fwup/worker/worker_run.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

namespace fwup {

// How a worker's file chunks go to its unit.
struct FilePutChunking {
    std::uint16_t size;
    unsigned attempts;
    std::uint64_t firstTimeoutMs;
    std::uint64_t resendTimeoutMs;
};

// What the file putters share: a run on the worker's own link to the unit, whose steps (the operator login,
// the put of one file, the search for the unit after a reset) post the worker's next event or fail the run
// with their reason, and the two ends of every run, which let go of the unit before the owner is told.
class FilePutWorker {
protected:
    // The ends every run posts; a worker numbers its own events from 0.
    static constexpr int FAIL = -1;
    static constexpr int DONE = -2;

    using Done = std::function<void(QString const&)>;
    using Failure = std::function<void()>;
    // The unit found again after a reset: its product type, its location, and whether it was seen to
    // restart (its link broke, or it came back under another location).
    using Found = std::function<void(cvsw::vorlat::ProductTypeId, QString const&, bool restarted)>;

    FilePutWorker(char const* where, int pumpIntervalMs, FilePutChunking chunking, UserLoginTiming login);
    ~FilePutWorker();

    // Where the unit was last opened or found, also after a failed run: a unit that no longer answers
    // there may be back elsewhere, one that does has given its answer.
    QString const& lastSeenLocation() const { return location_; }

protected:
    std::shared_ptr<cvsw::vorlat::ControlCentre> const& centre() const { return link_.centre(); }

    // False while a run goes on: then onFailure alone is told, at once.
    bool beginRun(Failure const& onFailure);
    // Hands the run's events to `work` and its ends to onDone (with the location the unit answers at) and
    // onFailure, then connects to the location; false once the run has failed because it cannot be opened.
    bool connectRun(std::shared_ptr<IComponentRelocator> relocator, QString const& location,
                    Done const& onDone, Failure const& onFailure, std::function<void(int)> work);
    // Opens the unit's location in place of the one held, noting the failure when it cannot be opened.
    bool connectTo(QString const& location);

    void logIn(cvsw::vorlat::ProductTypeId productType, int next);
    void logIn(cvsw::vorlat::ProductTypeId productType, unsigned char productModel, int next);
    void putFile(QString const& path, cvsw::corvane::FileId id, std::function<void()> onPut,
                 std::function<void(Percent)> onProgress);
    // Lets go of the link and looks for the unit by the location and serial the run began with.
    void relocateUnit(QString const& startLocation, QString const& systemSerial, Found onFound,
                      QString const& reason);
    // Ends the run with success at `location`.
    void doneAt(QString const& location);
    std::function<void()> failing(QString const& reason);

    EventPump<int> pump_;
    WorkerRun run_;

private:
    void fail(Failure const& onFailure);
    void finish(Done const& onDone);
    void endRun();

    char const* where_;
    QString location_;
    std::shared_ptr<IComponentRelocator> relocator_;
    DeviceLink link_;
    OperatorUserLoginAgent loginAgent_;
    FilePutter filePutter_;
};

} // namespace fwup
