#pragma once

#include "fwup/worker/worker_run.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <utility>

namespace fwup {

// The queue of a worker and the repeating timer that works it. Callbacks of exchanges, getters and other
// workers only post; each tick first runs the worker's tick (pumping its connection) and then hands the
// queued events to the worker, every one or one per tick. A worker may end its run, start the next one or
// be destroyed from inside any handler: the tick touches nothing of an arming that was replaced or of a pump
// that is gone. What a handler throws ends the run through its fail handler.
template <typename Event> class EventPump {
public:
    enum class Take { EVERY_EVENT, ONE_EVENT };
    using Tick = std::function<void()>;
    using Handler = std::function<void(Event)>;
    using Fail = std::function<void()>;

    EventPump(int intervalMs, Take take)
        : take_(take)
    {
        timer_.setInterval(intervalMs);
        // The pump sets the pace of transfers; a coarse timer would lose whole ticks.
        timer_.setTimerType(Qt::PreciseTimer);
        later_.setSingleShot(true);
        later_.setTimerType(Qt::PreciseTimer);
    }
    EventPump(EventPump const&) = delete;
    EventPump& operator=(EventPump const&) = delete;

    // Drops what an earlier run left behind: queued events and a scheduled action. Callbacks wrapped by
    // forThisRun before now do nothing from here on.
    void clear()
    {
        ++run_;
        events_.clear();
        later_.stop();
        QObject::disconnect(&later_, &QTimer::timeout, nullptr, nullptr);
    }
    void post(Event event) { events_.push_back(event); }
    // Wraps a callback handed to a conversation of the current run: once the pump is gone or clear() has
    // begun another run it does nothing, so a late outcome reaches nobody.
    template <typename Callback> auto forThisRun(Callback callback)
    {
        return [this, callback = std::move(callback), run = run_,
                alive = std::weak_ptr<bool>(alive_)](auto&&... args) {
            if (!alive.expired() && run_ == run)
                callback(std::forward<decltype(args)>(args)...);
        };
    }
    // A callback of the current run that posts `event`.
    auto poster(Event event)
    {
        return forThisRun([this, event](auto&&...) { post(event); });
    }
    // A callback of the current run that notes why the run fails, then posts `event`.
    auto failer(WorkerRun& run, Event event, QString reason)
    {
        return forThisRun([this, &run, event, reason = std::move(reason)](auto&&...) {
            run.noteFailure(reason);
            post(event);
        });
    }

    // Starts the timer with this tick and handler, in place of any earlier ones. The first tick comes one
    // interval later.
    void arm(Tick tick, Handler handler, Fail fail)
    {
        disarm();
        fail_ = fail;
        auto const arming = ++arming_;
        QObject::connect(&timer_, &QTimer::timeout, &timer_,
                         [this, arming, tick = std::move(tick), handler = std::move(handler), fail,
                          alive = std::weak_ptr<bool>(alive_)] {
                             failing_on_exception(
                                 "worker tick", [&] { work(arming, alive, tick, handler); },
                                 [&] {
                                     if (!alive.expired())
                                         fail();
                                 });
                         });
        timer_.start();
    }
    // Stops the timer and forgets its tick and handler; events stay queued.
    void disarm()
    {
        ++arming_;
        timer_.stop();
        QObject::disconnect(&timer_, &QTimer::timeout, nullptr, nullptr);
    }
    // Ends a run's pumping: nothing of it is worked, waited for or posted any more.
    void stop()
    {
        disarm();
        clear();
    }

    // Runs `action` once after delayMs, while the timer keeps ticking: the worker's waits never nest an
    // event loop inside a callback. One action at a time; a new one or clear() replaces it.
    void runLater(int delayMs, std::function<void()> action)
    {
        later_.stop();
        QObject::disconnect(&later_, &QTimer::timeout, nullptr, nullptr);
        QObject::connect(&later_, &QTimer::timeout, &later_,
                         [this, action = std::move(action), alive = std::weak_ptr<bool>(alive_)] {
                             failing_on_exception("worker wait", action, [&] {
                                 if (!alive.expired() && fail_)
                                     fail_();
                             });
                         });
        later_.start(delayMs);
    }
    void postLater(int delayMs, Event event)
    {
        runLater(delayMs, [this, event] { post(event); });
    }
    // Reports first, first + 1, ..., last, each followed by a wait of stepMs, then calls `then`. Every
    // report comes from the pump's own timer, so what it throws ends the run.
    void pace(int first, int last, int stepMs, std::function<void(int)> report, std::function<void()> then)
    {
        runLater(0, [this, first, last, stepMs, report = std::move(report), then = std::move(then)] {
            report(first);
            runLater(stepMs, [this, first, last, stepMs, report, then] {
                if (first < last)
                    pace(first + 1, last, stepMs, report, then);
                else
                    then();
            });
        });
    }

private:
    void work(std::uint64_t arming, std::weak_ptr<bool> const& alive, Tick const& tick,
              Handler const& handler)
    {
        auto const current = [&] {
            return !alive.expired() && arming_ == arming;
        };
        if (tick)
            tick();
        while (current() && !events_.empty()) {
            Event const event = events_.front();
            events_.pop_front();
            handler(event);
            if (take_ == Take::ONE_EVENT)
                break;
        }
    }

    Take take_;
    QTimer timer_;
    QTimer later_;
    std::deque<Event> events_;
    std::uint64_t arming_ = 0;
    std::uint64_t run_ = 0;
    Fail fail_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace fwup
