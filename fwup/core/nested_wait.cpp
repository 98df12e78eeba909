/*
 * Keeps events flowing on the calling thread until a condition holds or a deadline passes, with a
 * repeating timer bounding each block.
 */
#include "fwup/core/nested_wait.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

namespace fwup {

bool wait_in_slices(std::function<bool()> const& done, int limitMs, std::function<void()> const& step) {
    // A limit of -1 makes a deadline that never expires.
    QDeadlineTimer const deadline(limitMs);
    // Its ticks end every blocking wait after one slice.
    QTimer slice;
    slice.start(NESTED_WAIT_SLICE_MS);
    for (;;) {
        if (step)
            step();
        // Tested before the deadline, so even a limit of 0 gets one step and one check.
        if (done())
            return true;
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
}

} // namespace fwup
