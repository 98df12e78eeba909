#pragma once

#include "cvsw/vorlat/control/installation_commands.h"
#include "fwup/conversation/vorlat_command_exchange.h"
#include "fwup/worker/worker_run.h"

#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>

namespace fwup {

struct UpgradeIndicationTiming {
    unsigned attempts = 5;
    std::uint64_t firstTimeoutMs = 3000;
    std::uint64_t resendTimeoutMs = 1000;
    int retryIntervalMs = 1000;
};

// Shows or removes the upgrade screen on the detector. Before showing it asks whether an upgrade is
// allowed now; after each switch it checks the state the detector reports and tries twice more when it
// is not the one asked for. It sits on its owner's control centre, which the owner keeps processed.
class FirmwareUpgradeIndicator {
public:
    // A detector that refuses the upgrade (a low battery, say) is told apart from one that could not be
    // made to show the screen: the first must not be flashed.
    enum class Failure { UPGRADE_NOT_ALLOWED, NOT_INDICATED };

    using Timing = UpgradeIndicationTiming;
    // Switch requests sent again after the first one showed the wrong state.
    static constexpr int MAX_RETRIES = 2;

    explicit FirmwareUpgradeIndicator(std::shared_ptr<cvsw::vorlat::ControlCentre> const& controlCentre,
                                      Timing timing = {});

    // One outcome follows, from a reply, a time-out or the retry timer; a start while a run goes on is
    // refused at once with NOT_INDICATED. Throws std::invalid_argument for an empty handler.
    void start(bool on, std::function<void()> const& onSuccess,
               std::function<void(Failure)> const& onFailure);

private:
    using Command = cvsw::vorlat::control::IndicateFirmwareUpgradeCommand;

    void query();
    void switchStep();
    void retryStep();
    void request(cvsw::vorlat::control::Mode mode, std::function<void(Command const&)> const& onReply,
                 char const* failureText);
    void succeed();
    void fail(Failure failure);

    VorlatCommandExchange<Command> exchange_;
    int retryCount_ = 0;
    QTimer retryTimer_;
    int retryIntervalMs_;
    WorkerRun run_;
    bool on_ = false;
    std::function<void()> onSuccess_;
    std::function<void(Failure)> onFailure_;
};

} // namespace fwup
