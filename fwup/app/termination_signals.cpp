/*
 * Carries termination signals out of the signal handler into Qt's event loop. The handler writes
 * the signal's number as one byte into one end of a socket pair; a notifier on the other end calls
 * readPending, which emits received for each byte. The handler's descriptor is shared through an
 * atomic, which also tells a second instance that one is already active.
 */
#include "fwup/app/termination_signals.h"

#include <QDebug>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace fwup {

namespace {

struct HandledSignal {
    int number;
    char const* name;
    // Filled in when the handler is installed and put back by the destructor.
    struct sigaction previous;
};

std::array<HandledSignal, 3> handled = {
    {{SIGTERM, "SIGTERM", {}}, {SIGINT, "SIGINT", {}}, {SIGHUP, "SIGHUP", {}}}};

// The only state the handler reads: a lock-free atomic is safe to read in a signal handler.
std::atomic<int> handlerSocket{-1};
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void on_termination_signal(int number)
{
    // write may change errno, which the interrupted code may be about to read.
    int const savedErrno = errno;
    int const socket = handlerSocket.load();
    if (socket >= 0) {
        auto const byte = static_cast<unsigned char>(number);
        // Never blocks: when the socket is full, requests are already waiting to be read.
        [[maybe_unused]] auto const written = ::write(socket, &byte, 1);
    }
    errno = savedErrno;
}

// Both ends need this: the handler must not hang on a full socket, and readPending's loop ends on
// a read that fails instead of waiting. Close-on-exec keeps the descriptors out of programs
// started from here.
bool make_nonblocking(int descriptor)
{
    int const flags = ::fcntl(descriptor, F_GETFL);
    return flags >= 0 && ::fcntl(descriptor, F_SETFL, flags | O_NONBLOCK) == 0 &&
           ::fcntl(descriptor, F_SETFD, FD_CLOEXEC) == 0;
}

} // namespace

TerminationSignals::TerminationSignals(QObject* parent)
    : QObject(parent)
{
    if (handlerSocket.load() >= 0) {
        qWarning() << "Termination signals are handled already; this handler stays idle";
        return;
    }
    // On failure the signals keep their earlier handling, and the destructor closes whatever was
    // opened.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, sockets_) != 0 || !make_nonblocking(sockets_[0]) ||
        !make_nonblocking(sockets_[1])) {
        qWarning() << "No socket pair for termination signals:" << qt_error_string(errno);
        return;
    }
    notifier_ = std::make_unique<QSocketNotifier>(sockets_[1], QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &TerminationSignals::readPending);
    // Published before the handlers are installed, so that the first signal already finds its
    // socket.
    handlerSocket.store(sockets_[0]);

    struct sigaction action {};
    action.sa_handler = on_termination_signal;
    // Interrupted system calls elsewhere go on as if nothing had happened.
    action.sa_flags = SA_RESTART;
    // Blocks all three signals while one is being handled, so the handler does not interrupt
    // itself.
    sigemptyset(&action.sa_mask);
    for (auto const& signal : handled)
        sigaddset(&action.sa_mask, signal.number);
    for (auto& signal : handled)
        ::sigaction(signal.number, &action, &signal.previous);
    installed_ = true;
}

TerminationSignals::~TerminationSignals()
{
    // An idle instance must not undo the handlers or clear the socket of the active one.
    if (installed_) {
        for (auto const& signal : handled)
            ::sigaction(signal.number, &signal.previous, nullptr);
        handlerSocket.store(-1);
    }
    // The notifier must stop watching the descriptor before it is closed.
    notifier_.reset();
    for (int const socket : sockets_)
        if (socket >= 0)
            ::close(socket);
}

QString TerminationSignals::nameOf(int signalNumber)
{
    for (auto const& signal : handled)
        if (signal.number == signalNumber)
            return QString::fromLatin1(signal.name);
    return QStringLiteral("signal %1").arg(signalNumber);
}

void TerminationSignals::readPending()
{
    unsigned char numbers[64];
    for (;;) {
        auto const count = ::read(sockets_[1], numbers, sizeof numbers);
        if (count <= 0)
            return;
        for (ssize_t i = 0; i < count; ++i)
            emit received(numbers[i]);
    }
}

} // namespace fwup
