#pragma once

#include <QDebug>
#include <QElapsedTimer>

namespace fwup {

// A polling worker's wait for the reply to what it sent, and the resends it may still make: the wait is
// restarted at every send, and once it has expired the worker sends again while resends are left.
class ReplyWait {
public:
    ReplyWait(qint64 timeoutMs, int maxResends)
        : timeoutMs_(timeoutMs)
        , maxResends_(maxResends)
    {
    }

    void restart() { timer_.restart(); }
    bool hasExpired() const { return timer_.elapsed() >= timeoutMs_; }

    // Counts one resend; false, with the warning logged, once none is left and the worker gives up.
    bool takeResend()
    {
        if (resends_ >= maxResends_) {
            qWarning() << "Command retry exceeded, giving up";
            return false;
        }
        ++resends_;
        return true;
    }
    // Every resend is left again.
    void refill() { resends_ = 0; }

private:
    QElapsedTimer timer_;
    qint64 timeoutMs_;
    int maxResends_;
    int resends_ = 0;
};

} // namespace fwup
