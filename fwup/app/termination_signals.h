#pragma once

#include <QObject>
#include <QSocketNotifier>

#include <memory>

namespace fwup {

// SIGTERM, SIGINT and SIGHUP (a desktop logout, kill, Ctrl-C, a closed terminal) reach the event loop as
// `received`, so that a request to end from outside ends the run as the user's close does instead of as
// a crash. The handler only writes the signal's number to a socket pair that a notifier watches. One
// instance at a time; its destruction gives the signals back their earlier handling.
class TerminationSignals : public QObject {
    Q_OBJECT

public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

    // "SIGTERM", "SIGINT" or "SIGHUP"; "signal <n>" for any other.
    static QString nameOf(int signalNumber);

signals:
    void received(int signalNumber);

private:
    void readPending();

    int sockets_[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> notifier_;
    bool installed_ = false;
};

} // namespace fwup
