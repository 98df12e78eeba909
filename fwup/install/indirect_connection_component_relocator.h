#pragma once

#include "fwup/conversation/device_info_getters.h"
#include "fwup/install/component_relocator.h"
#include "fwup/install/device_link.h"
#include "fwup/worker/event_pump.h"
#include "fwup/worker/worker_run.h"

#include <cstdint>

namespace fwup {

// Finds a unit again at a location that stays the same across its reset, such as a tunnel through the
// control pod: reopens it and asks for the product type until the unit answers.
class IndirectConnectionComponentRelocator final : public IComponentRelocator {
public:
    static constexpr int PUMP_INTERVAL_MS = 10;
    static constexpr std::uint64_t RESEND_TIMEOUT_MS = 1000;

    IndirectConnectionComponentRelocator(unsigned maxAttempts, std::uint64_t firstTimeoutMs);

    // The system serial is not used: the location names the unit.
    void relocate(QString const& location, QString const& systemSerial, FoundHandler const& onFound,
                  std::function<void()> const& onFailure) override;
    void cancel() override;

private:
    enum Event { PRODUCT_TYPE_RECEIVED = 0, FAILED = 1 };

    void stop();

    DeviceLink link_;
    ProductTypeGetter productTypeGetter_;
    EventPump<int> pump_{PUMP_INTERVAL_MS, EventPump<int>::Take::EVERY_EVENT};
    WorkerRun run_;
    cvsw::vorlat::ProductTypeId lastProductType_ = 0;
};

} // namespace fwup
