/*
 * Switches the upgrade screen through requests whose replies carry the detector's state. Switching
 * on sends a GET first and goes on to the SET only if the reply allows an upgrade; switching off
 * begins with the SET. A reply with the wrong state starts the retry timer, which leads through
 * retryStep to another SET, while an exchange that fails ends the run without such a retry.
 * succeed and fail both stop the timer and end the run before the owner is told.
 */
#include "fwup/install/firmware_upgrade_indicator.h"

#include <QDebug>

namespace fwup {

namespace {

using cvsw::vorlat::control::Mode;

constexpr char WHERE[] = "upgrade indication";

} // namespace

FirmwareUpgradeIndicator::FirmwareUpgradeIndicator(
    std::shared_ptr<cvsw::vorlat::ControlCentre> const& controlCentre, Timing timing)
    : exchange_(controlCentre, timing.attempts, timing.firstTimeoutMs, timing.resendTimeoutMs)
    , retryIntervalMs_(timing.retryIntervalMs)
{
    retryTimer_.setSingleShot(true);
    // Protocol timing: a coarse timer may fire 5 % early.
    retryTimer_.setTimerType(Qt::PreciseTimer);
    // An exception must not pass through Qt's event loop, so one thrown in the retry becomes an
    // ordinary failure.
    QObject::connect(&retryTimer_, &QTimer::timeout, &retryTimer_, [this] {
        failing_on_exception(
            WHERE, [this] { retryStep(); }, [this] { fail(Failure::NOT_INDICATED); });
    });
}

void FirmwareUpgradeIndicator::start(bool on, std::function<void()> const& onSuccess,
                                     std::function<void(Failure)> const& onFailure)
{
    require_callbacks("handler functors cannot be null", onSuccess, onFailure);
    // A refused start returns before on_ and the handlers are replaced, so the run that goes on
    // keeps its own.
    if (!run_.begin([onFailure] { onFailure(Failure::NOT_INDICATED); }))
        return;
    retryCount_ = 0;
    retryTimer_.stop();
    on_ = on;
    onSuccess_ = onSuccess;
    onFailure_ = onFailure;
    // Without the query, the screen can be removed even while the detector refuses an upgrade.
    if (on)
        query();
    else
        switchStep();
}

void FirmwareUpgradeIndicator::query()
{
    request(
        Mode::GET,
        [this](Command const& reply) {
            if (reply.upgradeAllowed) {
                switchStep();
                return;
            }
            qWarning() << "firmware cannot currently be upgraded";
            fail(Failure::UPGRADE_NOT_ALLOWED);
        },
        "could not check if upgrade is allowed: ");
}

void FirmwareUpgradeIndicator::switchStep()
{
    retryTimer_.stop();
    request(
        Mode::SET,
        [this](Command const& reply) {
            if (reply.upgradeIndicated != on_) {
                qDebug() << "status is not as expected";
                retryTimer_.start(retryIntervalMs_);
                return;
            }
            succeed();
        },
        "could not indicate firmware upgrade: ");
}

void FirmwareUpgradeIndicator::retryStep()
{
    // The count is compared before it is raised: with MAX_RETRIES at 2, the first two calls see 0
    // and 1 and send again, the third sees 2 and gives up. That makes three SETs a run at most.
    if (retryCount_++ >= MAX_RETRIES) {
        qDebug() << "giving up";
        fail(Failure::NOT_INDICATED);
        return;
    }
    qDebug() << "trying again";
    switchStep();
}

// failureText is kept as a bare pointer and read when the exchange fails, so it must outlive the
// call; the callers pass string literals. The GET carries the wanted state too, and only the mode
// tells the two requests apart.
void FirmwareUpgradeIndicator::request(Mode mode, std::function<void(Command const&)> const& onReply,
                                       char const* failureText)
{
    exchange_.start({
        [mode, on = on_] {
            auto command = std::make_unique<Command>();
            command->mode = mode;
            command->indicate = on;
            return command;
        },
        [this, onReply](Command const& reply) {
            failing_on_exception(
                WHERE, [&] { onReply(reply); }, [this] { fail(Failure::NOT_INDICATED); });
        },
        [this, failureText](VorlatCommandExchangeBase::FailureReason reason) {
            qWarning() << failureText << reason;
            fail(Failure::NOT_INDICATED);
        },
    });
}

void FirmwareUpgradeIndicator::succeed()
{
    retryTimer_.stop();
    // A run that is already over yields no second outcome.
    if (run_.end())
        tell(WHERE, onSuccess_);
}

void FirmwareUpgradeIndicator::fail(Failure failure)
{
    retryTimer_.stop();
    if (run_.end())
        tell(WHERE, onFailure_, failure);
}

} // namespace fwup
