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

// One search of every connected detector for one system: every registered locator lists its detectors,
// every registered identifier tries each of them. The system is found only where exactly one location
// reports it, so that an image never goes to a detector that merely shares a serial number or to one of
// two that claim the same system.
class SystemLocationFinder {
public:
    // With `sameSystemAs`, a found identity must also agree with it in every identifying field both report;
    // what differed in one that did not is left in `refusal`. Calls exactly one handler before it returns.
    // Throws std::invalid_argument for an empty handler.
    void findLocation(QString const& systemSerial, std::function<void(QString const&)> const& onLocated,
                      std::function<void()> const& onNotFound, ISystemIdentity const* sameSystemAs = nullptr,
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

    // From now on only an identity that agrees with this one in every identifying field both report counts
    // as found.
    void expectSystem(ISystemIdentity const& system) { expectedSystem_ = system.clone(); }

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
    // Why the last detector with the wanted serial number was not taken.
    QString refusal_;
};

} // namespace fwup
