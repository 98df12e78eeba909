#pragma once

// Free of the command headers: moc cannot parse the concepts they use.
#include <QObject>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace cvsw::vorlat {
class ControlCentre;
namespace control {
struct CommandRecord;
}
} // namespace cvsw::vorlat

namespace fwup {

// QTimer takes whole milliseconds as an int; the protocol's waits are far below that.
int timer_interval_ms(std::uint64_t milliseconds);

// One request and its reply: send, wait, resend on time-out, give up after a set number of
// transmissions, and end with exactly one callback, after the exchange is idle again. The loop is here
// once; VorlatCommandExchange<Cmd> adds only what depends on the command class.
class VorlatCommandExchangeBase : public QObject {
    Q_OBJECT
public:
    enum FailureReason {
        ABORTED = 0,
        BUSY = 1,
        VORLAT_ERROR = 2,
        TIMEOUT = 3,
        UNAUTHORISED = 4,
    };
    Q_ENUM(FailureReason)

    using FailureHandler = std::function<void(FailureReason)>;

    ~VorlatCommandExchangeBase() override;

    // Ends a running exchange with ABORTED; does nothing when idle. A later reply is dropped.
    void cancel();
    bool isBusy() const { return busy_; }

protected:
    using Message = std::vector<std::uint8_t>;
    using RequestEncoder = std::function<std::optional<Message>()>;

    struct CommandIdentity {
        std::uint8_t group;
        std::uint16_t id;
        char const* logName;
    };

    // maxAttempts counts transmissions, 0 counting as 1.
    VorlatCommandExchangeBase(std::shared_ptr<cvsw::vorlat::ControlCentre> const& controlCentre,
                              unsigned maxAttempts, std::uint64_t firstTimeoutMs,
                              std::uint64_t resendTimeoutMs, CommandIdentity command);

    // Refuses with BUSY (through the given handler) while busy; otherwise keeps the handler and the
    // request and turns busy. The caller then registers its reply handler and transmits.
    bool begin(FailureHandler const& onFailure, RequestEncoder request);
    void registered(std::uint64_t token) { handlerToken_ = token; }
    // Sends the request, when the encoder gives one, and starts the reply timer either way.
    void transmit();
    // A decoded reply: INF ends the exchange through deliver, ERR through onFailure; a reply while idle
    // and a GET or SET reply change nothing. Touches nothing of the exchange after the callback.
    void settle(cvsw::vorlat::control::CommandRecord const& reply, FailureHandler const& onFailure,
                std::function<void()> const& deliver);

    cvsw::vorlat::ControlCentre& controlCentre() const { return *controlCentre_; }

private:
    void timedOut();
    // Idle again, timer stopped, before any outcome is told.
    void reset();

    bool busy_ = false;
    unsigned retries_ = 0;
    QTimer timer_;
    FailureHandler onFailure_;
    RequestEncoder request_;
    std::shared_ptr<cvsw::vorlat::ControlCentre> controlCentre_;
    unsigned maxAttempts_;
    std::uint64_t firstTimeoutMs_;
    std::uint64_t resendTimeoutMs_;
    CommandIdentity command_;
    std::optional<std::uint64_t> handlerToken_;
};

} // namespace fwup
