#pragma once

#include "fwup/contracts/system_identity.h"
#include "fwup/conversation/device_info_getters.h"
#include "fwup/install/component_relocator.h"
#include "fwup/install/device_link.h"
#include "fwup/worker/event_pump.h"
#include "fwup/worker/worker_run.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace fwup {

// What a system found again during an installation must be besides its serial number: where the
// platform reports USB ports, plugged into the port the installation began on, for what a detector says is
// no proof and where it is plugged in is; and agreeing with the identity in every identifying field both
// report. Without either, the serial number alone decides.
struct ExpectedSystem {
    ISystemIdentity const* identity = nullptr;
    QString port;
};

// One search of every connected detector for one system: every registered locator lists its detectors,
// every registered identifier tries each of them. The system is found only where exactly one location
// reports it, so that an image never goes to a detector that merely shares a serial number or to one of
// two that claim the same system. Only the system found leaves its record in the detector record file.
class SystemLocationFinder {
public:
    // A detector on another port than the expected one is not even asked who it is. Why the last one with
    // the wanted serial number was refused is left in `refusal`. Calls exactly one handler before it
    // returns. Throws std::invalid_argument for an empty handler.
    void findLocation(QString const& systemSerial, std::function<void(QString const&)> const& onLocated,
                      std::function<void()> const& onNotFound, ExpectedSystem const& expected = {},
                      QString* refusal = nullptr) const;
};

// Finds a detector system again after its USB device re-enumerated, possibly under another path and
// product id: searches for it by its serial number, one retry interval apart, then opens the location it
// was found at and reports the product type that answers there.
class DirectConnectionComponentRelocator final : public IComponentRelocator {
public:
    static constexpr int PUMP_INTERVAL_MS = 10;
    static constexpr unsigned PRODUCT_TYPE_ATTEMPTS = 10;
    static constexpr std::uint64_t PRODUCT_TYPE_FIRST_TIMEOUT_MS = 250;
    static constexpr std::uint64_t PRODUCT_TYPE_RESEND_TIMEOUT_MS = 1000;

    DirectConnectionComponentRelocator(unsigned retries, std::uint64_t intervalMs);

    // From now on only an identity that agrees with this one in every identifying field both report, on
    // this USB port where one is reported (empty: on any), counts as found.
    void expectSystem(ISystemIdentity const& system, QString const& port)
    {
        expectedSystem_ = system.clone();
        expectedPort_ = port;
    }
    QString const& expectedPort() const { return expectedPort_; }

    // `location` is not used: the detector is searched for everywhere.
    void relocate(QString const& location, QString const& systemSerial, FoundHandler const& onFound,
                  std::function<void()> const& onFailure) override;
    void cancel() override;

private:
    enum Event { SEARCH = 0, LOCATED = 1, PRODUCT_TYPE_RECEIVED = 2, FAILED = 3 };

    void handle(int event, QString const& systemSerial, FoundHandler const& onFound,
                std::function<void()> const& fail);
    void warnExceededRetries(QString const& systemSerial) const;
    void stop();

    DeviceLink link_;
    unsigned retries_;
    int intervalMs_;
    cvsw::vorlat::ProductTypeId lastProductType_ = 0;
    QString locatedLocation_;
    ProductTypeGetter productTypeGetter_;
    EventPump<int> pump_{PUMP_INTERVAL_MS, EventPump<int>::Take::EVERY_EVENT};
    WorkerRun run_;
    unsigned searchCount_ = 0;
    std::unique_ptr<ISystemIdentity> expectedSystem_;
    QString expectedPort_;
    // Why the last detector with the wanted serial number was not taken.
    QString refusal_;
};

} // namespace fwup
