#pragma once

// Free of the command headers: moc cannot parse the concepts they use.
#include "cvsw/vorlat/control/user_role.h"
#include "fwup/worker/event_pump.h"
#include "fwup/worker/reply_wait.h"
#include "fwup/worker/worker_run.h"

#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace cvsw::vorlat {
class ControlCentre;
namespace control {
template <typename T> struct LpdVector;
template <typename Data> struct UserLoginSessionCommand;
template <typename Data> struct UserLoginCommand;
struct UserLoginStatusCommand;
struct UserLogoutCommand;
} // namespace control
} // namespace cvsw::vorlat

namespace fwup {

struct UserLoginTiming {
    static constexpr int POLL_INTERVAL_MS = 10;
    static constexpr qint64 REPLY_TIMEOUT_MS = 1000;

    int pollIntervalMs = POLL_INTERVAL_MS;
    // How long a step waits for its reply before it is issued again.
    qint64 replyTimeoutMs = REPLY_TIMEOUT_MS;
};

// Logs the OPERATOR user in on a unit with the challenge/response of the four login commands, or logs
// a user out. The owner fills the password (or the logout user) and onFinished, then starts; the agent
// works its steps from a poll timer, re-issues a step whose reply is late, and reports once through
// onFinished: true on COMPLETE, false on ERROR. One centre serves one agent at a time.
class UserLoginAgent : public QObject {
    Q_OBJECT
public:
    enum LoginState : std::int32_t {
        IDLE = 0,
        ISSUE_GET_USER_STATUS = 1,
        AWAIT_STATUS = 2,
        ISSUE_GET_SESSION_ID = 3,
        AWAIT_SESSION = 4,
        ISSUE_SET_USER_LOGIN = 5,
        AWAIT_LOGIN_RESULT = 6,
        ISSUE_SET_USER_LOGOUT = 7,
        AWAIT_LOGOUT_RESULT = 8,
        COMPLETE = 9,
        ERROR = 10,
    };

    // Sends of one step before the agent gives up.
    static constexpr int MAX_SENDS_PER_STEP = 10;

    using SessionCommand =
        cvsw::vorlat::control::UserLoginSessionCommand<cvsw::vorlat::control::LpdVector<unsigned char>>;
    using LoginCommand =
        cvsw::vorlat::control::UserLoginCommand<cvsw::vorlat::control::LpdVector<unsigned char>>;

    explicit UserLoginAgent(cvsw::vorlat::ControlCentre& controlCentre, UserLoginTiming timing = {});
    // Withdraws its reply handlers, so that no reply reaches a destroyed agent.
    ~UserLoginAgent() override;

    // Runs from target: ISSUE_GET_USER_STATUS logs in, ISSUE_SET_USER_LOGOUT logs out. A second call
    // restarts the handshake.
    void start(LoginState const& target);

    bool isCompleted() const { return state == COMPLETE; }
    bool isError() const { return state == ERROR; }
    bool isRunning() const;

    // The enumerator's name; empty for a value outside the enumeration.
    static QString stateToString(LoginState state);

    // Set by the owner before start; never logged.
    std::vector<std::uint8_t> password;
    cvsw::vorlat::control::UserRole logoutUser = cvsw::vorlat::control::UserRole::ANONYMOUS;
    std::function<void(bool)> onFinished;

private:
    void poll();
    void enterWaitState(LoginState next);
    void checkReplyTimeout();
    void sendUserLoginRequest();
    void finish(bool ok);

    void handleUserLoginStatus(std::unique_ptr<cvsw::vorlat::control::UserLoginStatusCommand>&& reply);
    void handleUserLoginSession(std::unique_ptr<SessionCommand>&& reply);
    void handleUserLogin(std::unique_ptr<LoginCommand>&& reply);
    void handleUserLogout(std::unique_ptr<cvsw::vorlat::control::UserLogoutCommand>&& reply);

    // The step in hand's wait for its reply, and how often it has been issued again after a time-out.
    ReplyWait replyWait;
    LoginState previousState = IDLE;
    LoginState state = IDLE;
    std::uint8_t sessionId = 0;
    cvsw::vorlat::ControlCentre& controlCentre;
    std::vector<std::uint8_t> sessionBytes;
    // Replies change the state directly; the pump only paces the polls.
    EventPump<int> pump;
    WorkerRun run;
    // Command id and registration of each reply handler.
    std::vector<std::pair<std::uint16_t, std::uint64_t>> handlerTokens;
};

} // namespace fwup
