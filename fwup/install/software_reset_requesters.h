#pragma once

#include "cvsw/vorlat/control/file_transfer_commands.h"
#include "fwup/conversation/vorlat_command_exchange.h"
#include "fwup/worker/worker_run.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace fwup {

// Asks a unit to restart with one command. A unit that restarts before it answers is what a reset looks
// like, so a time-out is a success as much as any answer; only a refusal fails. A time-out may also be a
// request that never arrived, so the owner learns which it was and checks what the unit does next.
template <typename Cmd> class SoftwareResetRequester {
public:
    // One transmission, then a second to answer.
    static constexpr unsigned ATTEMPTS = 0;
    static constexpr std::uint64_t TIMEOUT_MS = 1000;

    explicit SoftwareResetRequester(std::shared_ptr<cvsw::vorlat::ControlCentre> const& controlCentre,
                                    unsigned maxAttempts = ATTEMPTS,
                                    std::uint64_t firstTimeoutMs = TIMEOUT_MS,
                                    std::uint64_t resendTimeoutMs = TIMEOUT_MS)
        : exchange_(controlCentre, maxAttempts, firstTimeoutMs, resendTimeoutMs)
    {
    }

    // Exactly one callback follows; while a request runs only this caller's onFailure, at once.
    void start(std::function<void()> const& onSuccess, std::function<void()> const& onFailure)
    {
        require_callbacks(HANDLER_FUNCTOR_CAN_NOT_BE_NULL, onSuccess, onFailure);
        exchange_.start({
            [] {
                auto command = std::make_unique<Cmd>();
                command->mode = cvsw::vorlat::control::Mode::SET;
                return command;
            },
            [this, onSuccess](Cmd const&) {
                answered_ = true;
                onSuccess();
            },
            [this, onSuccess, onFailure](VorlatCommandExchangeBase::FailureReason reason) {
                answered_ = false;
                if (reason == VorlatCommandExchangeBase::TIMEOUT)
                    onSuccess();
                else
                    onFailure();
            },
        });
    }
    // Whether the last request that succeeded was answered rather than timed out.
    bool wasAnswered() const { return answered_; }

private:
    VorlatCommandExchange<Cmd> exchange_;
    bool answered_ = false;
};

using SoftwareResetToBootloaderRequester =
    SoftwareResetRequester<cvsw::vorlat::control::SoftwareResetToBootloaderCommand>;
using SoftwareResetToApplicationRequester =
    SoftwareResetRequester<cvsw::vorlat::control::SoftwareResetCommand>;

} // namespace fwup
