#include "fuzz/virtual_clock.h"

#include <QByteArray>
#include <QtGlobal>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <poll.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

namespace {

// Far from zero, which a timer may read as unset; the same in every run.
constexpr std::int64_t START_NS = 1000LL * 1000 * 1000 * 1000;
constexpr std::int64_t NS_PER_S = 1000LL * 1000 * 1000;

thread_local bool virtualThread = false;
std::int64_t virtualNs = START_NS;

bool is_monotonic(clockid_t clock)
{
    return clock == CLOCK_MONOTONIC || clock == CLOCK_MONOTONIC_RAW || clock == CLOCK_MONOTONIC_COARSE ||
           clock == CLOCK_BOOTTIME;
}

// The kernel's own, without the C library's wrappers, which these definitions replace.
int real_ppoll(pollfd* fds, nfds_t count, timespec const* timeout, sigset_t const* mask)
{
    timespec left{};
    if (timeout)
        left = *timeout;
    return static_cast<int>(::syscall(SYS_ppoll, fds, count, timeout ? &left : nullptr, mask, _NSIG / 8));
}

} // namespace

namespace cvu::fuzz {

void use_virtual_clock()
{
    // Qt's own event dispatcher waits in ppoll; GLib's would wait elsewhere.
    qputenv("QT_NO_GLIB", QByteArrayLiteral("1"));
    virtualThread = true;
}

std::chrono::nanoseconds virtual_time_passed()
{
    return std::chrono::nanoseconds(virtualNs - START_NS);
}

} // namespace cvu::fuzz

// These replace the C library's for the whole program (and the sanitizers' interceptors, which are weak).
extern "C" int clock_gettime(clockid_t clock, timespec* time)
{
    if (!virtualThread || !is_monotonic(clock))
        return static_cast<int>(::syscall(SYS_clock_gettime, clock, time));
    time->tv_sec = virtualNs / NS_PER_S;
    time->tv_nsec = virtualNs % NS_PER_S;
    return 0;
}

// Whatever is ready is reported at once; a wait for nothing moves the clock by the wait instead of
// waiting. A wait without end returns at once too: nothing else in the process could end it.
extern "C" int ppoll(pollfd* fds, nfds_t count, timespec const* timeout, sigset_t const* mask)
{
    if (!virtualThread)
        return real_ppoll(fds, count, timeout, mask);
    timespec const now{};
    int const ready = real_ppoll(fds, count, &now, mask);
    if (ready != 0)
        return ready;
    if (timeout)
        virtualNs += timeout->tv_sec * NS_PER_S + timeout->tv_nsec;
    return 0;
}
