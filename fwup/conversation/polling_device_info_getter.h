#pragma once

#include "fwup/conversation/vorlat_command_exchange.h"
#include "fwup/conversation/vorlat_device_info_getter.h"

#include <QDebug>
#include <QObject>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <memory>

namespace fwup {

// Reads a value the unit reports only once it is ready: asks with a GET of Cmd, and after each
// not-ready answer asks again pollIntervalMs later, up to maxPolls answers per start. Derived judges
// each reply with handleReply, which ends the read with succeed or fail, or calls pollAgain.
template <typename Cmd, typename... Result>
class PollingDeviceInfoGetter : public QObject, public IVorlatDeviceInfoGetter {
public:
    using ResultHandler = std::function<void(Result...)>;
    using FailureHandler = std::function<void()>;

    // Each request may take EXCHANGE_ATTEMPTS transmissions, EXCHANGE_TIMEOUT_MS apart.
    static constexpr unsigned EXCHANGE_ATTEMPTS = 10;
    static constexpr std::uint64_t EXCHANGE_TIMEOUT_MS = 1000;

    PollingDeviceInfoGetter(std::shared_ptr<cvsw::vorlat::ControlCentre> const& controlCentre,
                            unsigned maxPolls, std::uint64_t pollIntervalMs)
        : exchange_(controlCentre, EXCHANGE_ATTEMPTS, EXCHANGE_TIMEOUT_MS, EXCHANGE_TIMEOUT_MS)
        , maxPolls_(maxPolls)
        , pollIntervalMs_(pollIntervalMs) {
        pollTimer_.setSingleShot(true);
        connect(&pollTimer_, &QTimer::timeout, this, [this] {
            if (polling_)
                poll();
        });
    }

    // Every start has the whole budget of maxPolls answers: an owner that keeps its getter for many
    // reads must not run out early.
    void start(ResultHandler const& onResult, FailureHandler const& onFailure) {
        require_handler_functors(onResult, onFailure);
        if (polling_) {
            qDebug() << "Attempt to start while busy";
            onFailure();
            return;
        }
        polling_ = true;
        pollCount_ = 0;
        onResult_ = onResult;
        onFailure_ = onFailure;
        poll();
    }

    // A request that is out ends in onFailure; a wait between polls ends without a callback.
    void cancel() override {
        // The failure path stops the getter before its callback, which may destroy it.
        if (exchange_.isBusy())
            exchange_.cancel();
        else
            stop();
    }

protected:
    virtual void handleReply(Cmd const& reply) = 0;

    // Counts a not-ready answer; false when that was the last one allowed, and the read must end.
    bool pollAgain() {
        ++pollCount_;
        if (pollCount_ >= maxPolls_)
            return false;
        pollTimer_.start(timer_interval_ms(pollIntervalMs_));
        return true;
    }
    void succeed(Result... result) {
        ResultHandler const onResult = onResult_;
        stop();
        onResult(result...);
    }
    void fail() {
        FailureHandler const onFailure = onFailure_;
        stop();
        onFailure();
    }

private:
    void poll() {
        exchange_.start({
            [] { return std::make_unique<Cmd>(); },
            [this](Cmd const& reply) {
                if (polling_)
                    handleReply(reply);
            },
            [this](VorlatCommandExchangeBase::FailureReason) {
                if (polling_)
                    fail();
            },
        });
    }
    void stop() {
        pollTimer_.stop();
        polling_ = false;
    }

    bool polling_ = false;
    QTimer pollTimer_;
    unsigned pollCount_ = 0;
    VorlatCommandExchange<Cmd> exchange_;
    unsigned maxPolls_;
    std::uint64_t pollIntervalMs_;
    ResultHandler onResult_;
    FailureHandler onFailure_;
};

} // namespace fwup
