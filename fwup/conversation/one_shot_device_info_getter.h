#pragma once

#include "fwup/conversation/vorlat_command_exchange.h"
#include "fwup/conversation/vorlat_device_info_getter.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace fwup {

// Reads one value with one GET of Cmd: the exchange resends on its own, and every failure reaches the
// owner as a bare onFailure. Derived supplies
//   static std::optional<Value> valueOf(Cmd const& reply);
// which logs what was received and gives nothing for a value it refuses.
template <typename Derived, typename Cmd, typename Param>
class OneShotDeviceInfoGetter : public IVorlatDeviceInfoGetter {
public:
    using ResultHandler = std::function<void(Param)>;
    using FailureHandler = std::function<void()>;

    OneShotDeviceInfoGetter(std::shared_ptr<cvsw::vorlat::ControlCentre> const& controlCentre,
                            unsigned maxAttempts, std::uint64_t firstTimeoutMs, std::uint64_t resendTimeoutMs)
        : exchange_(controlCentre, maxAttempts, firstTimeoutMs, resendTimeoutMs) {}

    // A start while a read runs fails at once, before it returns; the running read goes on.
    void start(ResultHandler const& onResult, FailureHandler const& onFailure) {
        require_handler_functors(onResult, onFailure);
        exchange_.start({
            [] { return std::make_unique<Cmd>(); },
            [onResult, onFailure](Cmd const& reply) {
                if (auto const value = Derived::valueOf(reply))
                    onResult(*value);
                else
                    onFailure();
            },
            [onFailure](VorlatCommandExchangeBase::FailureReason) { onFailure(); },
        });
    }

    void cancel() override { exchange_.cancel(); }

protected:
    ~OneShotDeviceInfoGetter() = default;

private:
    VorlatCommandExchange<Cmd> exchange_;
};

} // namespace fwup
