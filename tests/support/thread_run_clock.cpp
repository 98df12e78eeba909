#include "tests/support/thread_run_clock.h"

#include <fstream>

namespace cvu::test {

namespace {

// Linux's scheduler statistics of the calling thread: time on a processor, then time spent waiting for one.
std::uint64_t waited_for_a_processor_ns()
{
    std::ifstream stats("/proc/thread-self/schedstat");
    std::uint64_t running = 0;
    std::uint64_t waiting = 0;
    return stats >> running >> waiting ? waiting : 0;
}

} // namespace

ThreadRunClock::ThreadRunClock()
    : startWaitNs_(waited_for_a_processor_ns())
{
    wall_.start();
}

qint64 ThreadRunClock::elapsedMs() const
{
    auto const waitedMs = static_cast<qint64>((waited_for_a_processor_ns() - startWaitNs_) / 1000000);
    return wall_.elapsed() - waitedMs;
}

} // namespace cvu::test
