#pragma once

#include "cvsw/vorlat/control/installation_commands.h"
#include "fwup/conversation/vorlat_command_exchange.h"
#include "fwup/core/version.h"
#include "fwup/worker/worker_run.h"

#include <QObject>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>

namespace fwup {

struct SettingsStoreTiming {
    unsigned attempts = 10;
    std::uint64_t firstTimeoutMs = 1000;
    std::uint64_t resendTimeoutMs = 1000;
    int pollIntervalMs = 1000;
    // A detector that reports the store in progress for ever must not hold the installation.
    unsigned maxPolls = 120;
};

// Has the detector store its user settings in the record layout of a software version: asks whether it
// can, orders the store and polls how far it got. It sits on its owner's control centre; the owner has
// logged in and keeps the connection processed.
class StoreUserSettingsRecordCoordinator : public QObject {
public:
    using Timing = SettingsStoreTiming;

    explicit StoreUserSettingsRecordCoordinator(
        std::shared_ptr<cvsw::vorlat::ControlCentre> const& controlCentre, Timing timing = {});

    // onDone(true): stored; onDone(false): the detector cannot store a record for `version`; onFailure:
    // the store failed or the conversation broke down. Exactly one follows; while a run goes on only this
    // caller's onFailure, at once. Throws std::invalid_argument for an empty callback.
    void start(std::function<void(bool const&)> const& onDone, std::function<void()> const& onFailure,
               Version version);
    // Only the first question of a store: onDone(true) when the detector can store a record for
    // `version`, onDone(false) when it cannot; nothing is stored.
    void askSupport(std::function<void(bool const&)> const& onDone, std::function<void()> const& onFailure,
                    Version version);

private:
    using Command = cvsw::vorlat::control::StoreUserSettingsRecordCommand;

    void begin(std::function<void(bool const&)> const& onDone, std::function<void()> const& onFailure,
               Version version, bool storing);
    void request(cvsw::vorlat::control::Mode mode,
                 void (StoreUserSettingsRecordCoordinator::*onReply)(Command const&));
    void checkCapability(Command const& reply);
    void checkStatus(Command const& reply);
    void poll();
    void finish(std::function<void()> const& outcome);
    void fail() { finish(onFailure_); }

    QTimer pollTimer_;
    WorkerRun run_;
    VorlatCommandExchange<Command> exchange_;
    int pollIntervalMs_;
    unsigned maxPolls_;
    unsigned polls_ = 0;
    bool storing_ = true;
    Version version_;
    std::function<void(bool const&)> onDone_;
    std::function<void()> onFailure_;
};

} // namespace fwup
