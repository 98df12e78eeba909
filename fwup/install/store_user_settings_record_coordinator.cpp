/*
 * Asks a detector whether it can store its settings for a given version and, when wanted, has it
 * do so. Both entry points share begin(): a GET reads the support flag, then a storing run sends a
 * SET and repeats the GET on a timer until the status is final. Each reply handler either sends
 * the next request, starts the timer or ends the run, so one request is under way at a time.
 */
#include "fwup/install/store_user_settings_record_coordinator.h"

#include <QDebug>

namespace fwup {

namespace {

using cvsw::vorlat::control::Mode;

constexpr char WHERE[] = "settings store";

} // namespace

StoreUserSettingsRecordCoordinator::StoreUserSettingsRecordCoordinator(
    std::shared_ptr<cvsw::vorlat::ControlCentre> const& controlCentre, Timing timing)
    : exchange_(controlCentre, timing.attempts, timing.firstTimeoutMs, timing.resendTimeoutMs)
    , pollIntervalMs_(timing.pollIntervalMs)
    , maxPolls_(timing.maxPolls)
{
    // Single shot, so the next poll is scheduled by a reply and a slow answer can't let polls pile
    // up.
    pollTimer_.setSingleShot(true);
    // Protocol timing: a coarse timer may fire 5 % early.
    pollTimer_.setTimerType(Qt::PreciseTimer);
    connect(&pollTimer_, &QTimer::timeout, &pollTimer_, [this] {
        // Qt doesn't support exceptions leaving a slot, so one thrown by the poll becomes a failed
        // run.
        failing_on_exception(
            WHERE, [this] { poll(); }, [this] { fail(); });
    });
}

// onDone(false) means the detector doesn't support the version and no store was requested; a store
// that goes wrong ends in onFailure.
void StoreUserSettingsRecordCoordinator::start(std::function<void(bool const&)> const& onDone,
                                               std::function<void()> const& onFailure, Version version)
{
    begin(onDone, onFailure, version, true);
}

void StoreUserSettingsRecordCoordinator::askSupport(std::function<void(bool const&)> const& onDone,
                                                    std::function<void()> const& onFailure, Version version)
{
    begin(onDone, onFailure, version, false);
}

void StoreUserSettingsRecordCoordinator::begin(std::function<void(bool const&)> const& onDone,
                                               std::function<void()> const& onFailure, Version version,
                                               bool storing)
{
    require_callbacks(HANDLER_FUNCTOR_CAN_NOT_BE_NULL, onDone, onFailure);
    // Comes before the members are set, so a refused start can't replace the callbacks or version
    // of the run in progress.
    if (!run_.begin(onFailure, "Attempt to start while busy"))
        return;
    storing_ = storing;
    version_ = version;
    polls_ = 0;
    onDone_ = onDone;
    onFailure_ = onFailure;
    request(Mode::GET, &StoreUserSettingsRecordCoordinator::checkCapability);
}

void StoreUserSettingsRecordCoordinator::request(
    Mode mode, void (StoreUserSettingsRecordCoordinator::*onReply)(Command const&))
{
    exchange_.start({
        [mode, version = version_] {
            auto command = std::make_unique<Command>();
            command->mode = mode;
            command->version = {version.major, version.minor, version.patch};
            return command;
        },
        [this, onReply](Command const& reply) {
            failing_on_exception(
                WHERE,
                [&] {
                    // A reply that arrives after the run has ended is dropped.
                    if (run_.isBusy())
                        (this->*onReply)(reply);
                },
                [this] { fail(); });
        },
        [this](VorlatCommandExchangeBase::FailureReason) { fail(); },
    });
}

void StoreUserSettingsRecordCoordinator::checkCapability(Command const& reply)
{
    if (!reply.supported) {
        qDebug() << "Device does not support downgrading to" << to_string(version_);
        // The callback is copied out of the member because it runs after the run has ended and may
        // start a new one, which overwrites onDone_.
        finish([onDone = onDone_] { onDone(false); });
        return;
    }
    if (!storing_) {
        finish([onDone = onDone_] { onDone(true); });
        return;
    }
    request(Mode::SET, &StoreUserSettingsRecordCoordinator::checkStatus);
}

void StoreUserSettingsRecordCoordinator::checkStatus(Command const& reply)
{
    switch (reply.status) {
    case Command::IDLE:
        qDebug() << "Unexpected IDLE status reported";
        [[fallthrough]];
    case Command::STORING:
        // The reply to the SET counts too. With maxPolls_ at 3 it makes polls_ 1, two GETs bring
        // it to 3, and a third GET still without a result makes 4 and fails.
        if (++polls_ > maxPolls_) {
            qWarning() << "The detector did not finish storing its settings after" << maxPolls_ << "polls";
            fail();
            return;
        }
        pollTimer_.start(pollIntervalMs_);
        return;
    case Command::STORED:
        qDebug() << "Settings stored for" << to_string(version_);
        finish([onDone = onDone_] { onDone(true); });
        return;
    default:
        // Both branches fail the run; the comparison just separates the known failure codes from
        // unknown values in the log.
        if (reply.status > Command::LAST_FAILURE)
            qWarning() << "Unexpected settings store status" << reply.status;
        else
            qDebug() << "Failed to save settings";
        fail();
    }
}

void StoreUserSettingsRecordCoordinator::poll()
{
    if (run_.isBusy())
        request(Mode::GET, &StoreUserSettingsRecordCoordinator::checkStatus);
}

// The run is ended before the outcome is told, so the callback may start the next one. When end()
// returns false, nothing is told.
void StoreUserSettingsRecordCoordinator::finish(std::function<void()> const& outcome)
{
    pollTimer_.stop();
    if (run_.end())
        tell(WHERE, outcome);
}

} // namespace fwup
