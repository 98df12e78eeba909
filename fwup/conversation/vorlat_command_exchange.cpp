/*
 * Runs the send, wait and resend loop of one request on a single-shot timer. begin stores the
 * request and turns busy, transmit sends it and arms the timer, and then a reply, the last
 * time-out or a cancel ends the exchange. These endings reset first and call back second, so a
 * callback can start the next exchange at once. The reply handler stays registered while idle, and
 * the busy flag is what drops replies then.
 */
#include "fwup/conversation/vorlat_command_exchange.h"

#include "fwup/worker/guarded_call.h"

#include <QDebug>
#include <QString>
#include <algorithm>
#include <limits>
#include <utility>

namespace fwup {

// Clamps instead of wrapping: 3000000000 would turn negative in a 32-bit int and gives 2147483647.
int timer_interval_ms(std::uint64_t milliseconds) {
    return static_cast<int>(std::min<std::uint64_t>(milliseconds, std::numeric_limits<int>::max()));
}

VorlatCommandExchangeBase::VorlatCommandExchangeBase(
    std::shared_ptr<cvsw::vorlat::ControlCentre> const& controlCentre, unsigned maxAttempts,
    std::uint64_t firstTimeoutMs, std::uint64_t resendTimeoutMs, CommandIdentity command)
    : controlCentre_(controlCentre)
    , maxAttempts_(maxAttempts)
    , firstTimeoutMs_(firstTimeoutMs)
    , resendTimeoutMs_(resendTimeoutMs)
    , command_(command) {
    timer_.setSingleShot(true);
    // The give-up time is part of the protocol; a coarse timer may fire 5 % early.
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &VorlatCommandExchangeBase::timedOut);
}

VorlatCommandExchangeBase::~VorlatCommandExchangeBase() {
    // Another exchange of the same command on this centre may have registered since: leave its handler.
    if (handlerToken_)
        controlCentre_->removeHandler(command_.group, command_.id, *handlerToken_);
}

bool VorlatCommandExchangeBase::begin(FailureHandler const& onFailure, RequestEncoder request) {
    if (busy_) {
        qDebug() << "Attempt to start while busy";
        guarded(command_.logName, [&onFailure] { onFailure(BUSY); });
        return false;
    }
    onFailure_ = onFailure;
    request_ = std::move(request);
    busy_ = true;
    return true;
}

void VorlatCommandExchangeBase::transmit() {
    if (!busy_)
        return;
    guarded(command_.logName, [this] {
        if (std::optional<Message> message = request_())
            controlCentre_->queueMessage(std::move(*message));
    });
    // retries_ is 0 only for the first transmission. A turn in which the encoder gave no message
    // also runs into this time-out and uses up one attempt.
    timer_.start(timer_interval_ms(retries_ == 0 ? firstTimeoutMs_ : resendTimeoutMs_));
}

void VorlatCommandExchangeBase::settle(cvsw::vorlat::control::CommandRecord const& reply,
                                       FailureHandler const& onFailure,
                                       std::function<void()> const& deliver) {
    using cvsw::vorlat::control::ErrorCode;
    using cvsw::vorlat::control::Mode;
    if (!busy_)
        return;
    if (reply.mode == Mode::ERR) {
        qDebug() << QString("Received error %1 to %2")
                        .arg(QString::fromLatin1(cvsw::vorlat::control::to_cstr(reply.errorCode)),
                             QString::fromLatin1(command_.logName));
        reset();
        FailureReason const reason = reply.errorCode == ErrorCode::UNAUTHORISED ? UNAUTHORISED : VORLAT_ERROR;
        guarded(command_.logName, [&onFailure, reason] { onFailure(reason); });
    } else if (reply.mode == Mode::INF) {
        reset();
        guarded(command_.logName, deliver);
    }
}

void VorlatCommandExchangeBase::cancel() {
    if (!busy_)
        return;
    // Copied because a callback that starts a new exchange overwrites onFailure_ while it is still
    // running.
    FailureHandler const onFailure = onFailure_;
    reset();
    guarded(command_.logName, [&onFailure] { onFailure(ABORTED); });
}

void VorlatCommandExchangeBase::timedOut() {
    qDebug() << "Timed out waiting for reseponse to" << command_.logName;
    ++retries_;
    // With maxAttempts_ 3, the first two time-outs resend and the third gives up, after three
    // transmissions. With 0 or 1, the first time-out already ends it.
    if (retries_ >= maxAttempts_) {
        qDebug() << "Giving Up.";
        FailureHandler const onFailure = onFailure_;
        reset();
        guarded(command_.logName, [&onFailure] { onFailure(TIMEOUT); });
        return;
    }
    qDebug() << "Resending.";
    transmit();
}

void VorlatCommandExchangeBase::reset() {
    timer_.stop();
    busy_ = false;
    retries_ = 0;
}

} // namespace fwup
