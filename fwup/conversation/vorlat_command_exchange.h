/*
 * Ties the untyped request loop to one command class. start hands the base an encoder that builds
 * and encodes a Cmd for each transmission, and registers a handler that passes decoded replies to
 * settle, which picks the callback by the reply's mode.
 */
#pragma once

#include "cvsw/vorlat/control/control_message.h"
#include "cvsw/vorlat/control_centre.h"
#include "fwup/conversation/command_message.h"
#include "fwup/conversation/vorlat_command_exchange_base.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <vector>

namespace fwup {

// The base header only forward-declares ControlCentre and spells out these two types itself; a
// mismatch stops the build here.
static_assert(std::is_same_v<cvsw::vorlat::ControlCentre::HandlerToken, std::uint64_t>);
static_assert(std::is_same_v<cvsw::vorlat::ControlCentre::Message, std::vector<std::uint8_t>>);

template <typename Cmd> class VorlatCommandExchange final : public VorlatCommandExchangeBase {
public:
    struct ExchangeCallbacks {
        // Makes the request afresh for every transmission; null sends nothing this time.
        std::function<std::unique_ptr<Cmd>()> factory;
        std::function<void(Cmd const&)> onResponse;
        FailureHandler onFailure;
    };

    VorlatCommandExchange(std::shared_ptr<cvsw::vorlat::ControlCentre> const& controlCentre,
                          unsigned maxAttempts, std::uint64_t firstTimeoutMs, std::uint64_t resendTimeoutMs)
        : VorlatCommandExchangeBase(controlCentre, maxAttempts, firstTimeoutMs, resendTimeoutMs,
                                    {Cmd::GROUP, Cmd::ID, Cmd::NAME}) {}

    void start(ExchangeCallbacks const& callbacks) {
        if (!callbacks.factory || !callbacks.onResponse || !callbacks.onFailure)
            throw std::invalid_argument("Handler functor can not be null");
        // Comes before the registration, so a refused start leaves the running exchange's reply
        // handler in place.
        if (!begin(callbacks.onFailure, [factory = callbacks.factory]() { return encode(factory()); }))
            return;
        registered(controlCentre().template setHandler<Cmd>([this, callbacks](std::unique_ptr<Cmd>&& reply) {
            // callbacks is the handler's own copy; the inner lambda refers to it and to the reply
            // only while settle runs.
            settle(*reply, callbacks.onFailure, [&callbacks, &reply] { callbacks.onResponse(*reply); });
        }));
        transmit();
    }

private:
    static std::optional<Message> encode(std::unique_ptr<Cmd> const& command) {
        if (!command)
            return std::nullopt;
        return encoded_message(*command);
    }
};

} // namespace fwup
