#pragma once

#include "fwup/worker/guarded_call.h"

#include <QDebug>
#include <QString>

#include <exception>
#include <functional>
#include <stdexcept>

namespace fwup {

inline constexpr char HANDLER_FUNCTOR_CAN_NOT_BE_NULL[] = "Handler functor can not be null";

// An empty callback is the caller's programming error; each worker names it in its own words.
template <typename... Callbacks> void require_callbacks(char const* text, Callbacks const&... callbacks)
{
    if (!(static_cast<bool>(callbacks) && ...))
        throw std::invalid_argument(text);
}

// Calls a copy of the callback: it may start its worker again or destroy it, and what it throws stops here.
template <typename Callback, typename... Args>
void tell(char const* where, Callback const& callback, Args const&... args)
{
    Callback const copy = callback;
    guarded(where, [&] { copy(args...); });
}

// Runs a step of a worker from a timer or a reply; what it throws is logged and ends the run through fail,
// so that no exception crosses the event loop and no run is left without its outcome.
template <typename Body, typename Fail> void failing_on_exception(char const* where, Body&& body, Fail&& fail)
{
    try {
        body();
    } catch (std::exception const& error) {
        qWarning() << "Exception in" << where << ":" << error.what();
        guarded(where, fail);
    }
}

// One run at a time: a start while a run goes on is refused to the new caller alone, and a run ends once,
// idle again before its outcome is told.
class WorkerRun {
public:
    bool isBusy() const { return busy_; }

    // False while a run goes on: then `busyMessage` (when given) is logged and onRefused told at once.
    bool begin(std::function<void()> const& onRefused, char const* busyMessage = nullptr)
    {
        if (busy_) {
            if (busyMessage)
                qDebug() << busyMessage;
            tell("refusal while busy", onRefused);
            return false;
        }
        busy_ = true;
        failureReason_.clear();
        return true;
    }
    // False when no run was going: the outcome it was about to tell is a late one and is dropped.
    bool end()
    {
        bool const wasBusy = busy_;
        busy_ = false;
        return wasBusy;
    }

    // Why the running run fails; the first reason given counts, since what follows is its consequence.
    void noteFailure(QString const& reason)
    {
        if (busy_ && failureReason_.isEmpty())
            failureReason_ = reason;
    }
    QString const& failureReason() const { return failureReason_; }
    void forgetFailure() { failureReason_.clear(); }
    // The crash log and the log files must say why an installation stopped, so a failure is a warning.
    void warnFailure(char const* worker) const
    {
        if (failureReason_.isEmpty())
            qWarning().noquote() << worker << "failed";
        else
            qWarning().noquote() << worker << "failed:" << failureReason_;
    }

private:
    bool busy_ = false;
    QString failureReason_;
};

} // namespace fwup
