/*
 * Runs a login or logout handshake as a state machine moved from two sides. poll sends the request
 * of an ISSUE state and enters the AWAIT state after it; the reply handlers move from an AWAIT
 * state to the next ISSUE state, to COMPLETE or to ERROR. A login asks for the user status, then
 * for a session, then sends a digest over session data and password, while a logout is a single
 * request. The handlers only set an end state, and the next poll reports it to the owner.
 */
#include "fwup/conversation/user_login_agent.h"

#include "cvsw/security/sha256.h"
#include "cvsw/vorlat/control/login_commands.h"
#include "cvsw/vorlat/control_centre.h"
#include "fwup/conversation/command_message.h"
#include "fwup/worker/state_names.h"

#include <QDebug>
#include <array>

namespace fwup {

namespace {

using namespace cvsw::vorlat::control;

// Follows the order of the LoginState values 0 to 10; a state without a name here makes isRunning
// abort the program.
constexpr std::array<char const*, 11> STATE_NAMES{
    "IDLE",
    "ISSUE_GET_USER_STATUS",
    "AWAIT_STATUS",
    "ISSUE_GET_SESSION_ID",
    "AWAIT_SESSION",
    "ISSUE_SET_USER_LOGIN",
    "AWAIT_LOGIN_RESULT",
    "ISSUE_SET_USER_LOGOUT",
    "AWAIT_LOGOUT_RESULT",
    "COMPLETE",
    "ERROR",
};

constexpr char WHERE[] = "user login agent";

} // namespace

// The first send of a step is no resend, so 10 sends per step leave 9 resends for the wait.
UserLoginAgent::UserLoginAgent(cvsw::vorlat::ControlCentre& controlCentre, UserLoginTiming timing)
    : replyWait(timing.replyTimeoutMs, MAX_SENDS_PER_STEP - 1)
    , controlCentre(controlCentre)
    , pump(timing.pollIntervalMs, EventPump<int>::Take::EVERY_EVENT) {
    // One generic lambda serves all four commands: Cmd is deduced from the parameter of the member
    // function passed in. The token is kept with the command id because removal needs both.
    auto const registerHandler =
        [this]<typename Cmd>(void (UserLoginAgent::*handler)(std::unique_ptr<Cmd> &&)) {
            auto const token = this->controlCentre.setHandler<Cmd>(
                [this, handler](std::unique_ptr<Cmd>&& reply) { (this->*handler)(std::move(reply)); });
            handlerTokens.emplace_back(Cmd::ID, token);
        };
    registerHandler(&UserLoginAgent::handleUserLoginStatus);
    registerHandler(&UserLoginAgent::handleUserLoginSession);
    registerHandler(&UserLoginAgent::handleUserLogin);
    registerHandler(&UserLoginAgent::handleUserLogout);
}

UserLoginAgent::~UserLoginAgent() {
    // The registered handlers capture this. The centre is held only by reference, so it must
    // outlive the agent for this call.
    for (auto const& [id, token] : handlerTokens)
        controlCentre.removeHandler(COMMAND_GROUP, id, token);
}

void UserLoginAgent::start(LoginState const& target) {
    // A start while a handshake runs restarts it (a device login agent restarts a slow one): the
    // handshake it replaces ends without an outcome of its own.
    run.end();
    run.begin({});
    state = target;
    // A restart may come in the middle of a step, so the new handshake must not inherit the
    // resends already used up.
    replyWait.refill();
    previousState = IDLE;
    pump.arm([this] { poll(); }, [](int) {}, [this] { finish(false); });
}

bool UserLoginAgent::isRunning() const {
    if (!state_name(STATE_NAMES, state, nullptr))
        qFatal("Out of bounds value for StateId enum");
    // Relies on the numbering: 1 to 8 are exactly the ISSUE and AWAIT states. At COMPLETE or ERROR
    // this is already false, even if the poll that tells the owner is still to come.
    return state >= ISSUE_GET_USER_STATUS && state <= AWAIT_LOGOUT_RESULT;
}

QString UserLoginAgent::stateToString(LoginState state) {
    auto const name = state_name(STATE_NAMES, state, nullptr);
    return name ? QString::fromLatin1(name) : QString();
}

void UserLoginAgent::poll() {
    switch (state) {
    case ISSUE_GET_USER_STATUS:
        qDebug() << "Issue get user status";
        queue_command(controlCentre, request_in<UserLoginStatusCommand>(Mode::GET));
        enterWaitState(AWAIT_STATUS);
        break;
    case ISSUE_GET_SESSION_ID: {
        qDebug() << "Issue get session id";
        auto session = request_in<SessionCommand>(Mode::GET);
        session.hashAlgorithm = HASH_ALGORITHM_SHA256;
        queue_command(controlCentre, session);
        enterWaitState(AWAIT_SESSION);
        break;
    }
    case ISSUE_SET_USER_LOGIN:
        qDebug() << "Issue set user login";
        sendUserLoginRequest();
        enterWaitState(AWAIT_LOGIN_RESULT);
        break;
    case ISSUE_SET_USER_LOGOUT: {
        qDebug() << "Issue set user logout";
        auto logout = request_in<UserLogoutCommand>(Mode::SET);
        logout.users = user_mask(logoutUser);
        queue_command(controlCentre, logout);
        enterWaitState(AWAIT_LOGOUT_RESULT);
        break;
    }
    case AWAIT_STATUS:
    case AWAIT_SESSION:
    case AWAIT_LOGIN_RESULT:
    case AWAIT_LOGOUT_RESULT:
        checkReplyTimeout();
        break;
    case COMPLETE:
        finish(true);
        break;
    case ERROR:
        finish(false);
        break;
    case IDLE:
        break;
    }
}

void UserLoginAgent::sendUserLoginRequest() {
    // The response proves the password without sending it: SHA-256 of the session data, then the password.
    auto const digest = cvsw::security::Sha256::of({sessionBytes, password});
    auto login = request_in<LoginCommand>(Mode::SET);
    login.sessionId = sessionId;
    login.user = UserRole::OPERATOR;
    login.response.bytes.assign(digest.begin(), digest.end());
    queue_command(controlCentre, login);
}

// Must be called while state still holds the ISSUE state, which is remembered here so that a
// time-out can return to it.
void UserLoginAgent::enterWaitState(LoginState next) {
    previousState = state;
    state = next;
    replyWait.restart();
}

// Called on each poll of an AWAIT state. With the default 1000 ms and 10 sends, a step that gets
// no answer fails after about ten seconds.
void UserLoginAgent::checkReplyTimeout() {
    if (!replyWait.hasExpired())
        return;
    qDebug() << "Command response timed out" << stateToString(state);
    if (!replyWait.takeResend()) {
        state = ERROR;
        replyWait.refill();
        return;
    }
    // Only turns the state back; the next poll sends the request again. The resends are not
    // refilled, so repeated time-outs of one step add up.
    state = previousState;
    previousState = IDLE;
}

void UserLoginAgent::finish(bool ok) {
    // Stopped before the callback: if the owner restarts the agent from inside it, a later stop
    // would halt the new handshake.
    pump.stop();
    // The owner may replace the callback, restart or destroy the agent from inside it.
    if (run.end())
        tell(WHERE, onFinished, ok);
}

void UserLoginAgent::handleUserLoginStatus(std::unique_ptr<UserLoginStatusCommand>&& reply) {
    // A late reply is dropped while the step waits to be sent again. Once the resend is out, it
    // counts like the resend's own reply.
    if (state != AWAIT_STATUS)
        return;
    // ERR is not final in this step, unlike in the other three: the state stays, and the time-out
    // asks again.
    if (reply->mode != Mode::INF) {
        qDebug() << "Received non-inf user login status";
    } else if (reply->hashAlgorithm != HASH_ALGORITHM_SHA256) {
        qDebug() << "Device does not use SHA2 256 for hash alg";
        state = ERROR;
    } else if ((reply->loggedInUsers & user_mask(UserRole::OPERATOR)) != 0) {
        qDebug() << "Already logged in as user OPERATOR.";
        // Nothing is left to do, so the session request and the password digest are skipped.
        state = COMPLETE;
    } else {
        state = ISSUE_GET_SESSION_ID;
        // Each new step starts with its full number of sends, whatever the step before has used.
        replyWait.refill();
        qDebug() << "Got Status, Awaiting Session...";
    }
}

void UserLoginAgent::handleUserLoginSession(std::unique_ptr<SessionCommand>&& reply) {
    if (state != AWAIT_SESSION)
        return;
    if (reply->mode == Mode::INF) {
        if (reply->hashAlgorithm != HASH_ALGORITHM_SHA256) {
            qDebug() << "Device now indicating that it doesn't use SHA2 256 for login, after it said it did.";
            state = ERROR;
            return;
        }
        // Id and data belong together: the digest is made from the data and sent with this id.
        // Both are kept, so a resent login uses the same session.
        sessionId = reply->sessionId;
        sessionBytes = std::move(reply->sessionData.bytes);
        state = ISSUE_SET_USER_LOGIN;
        replyWait.refill();
        qDebug() << "Got Session, Awaiting Result...";
    } else if (reply->mode == Mode::ERR) {
        qDebug() << "Received err response";
        state = ERROR;
    } else {
        qDebug() << "Received non-INF user login session";
    }
}

void UserLoginAgent::handleUserLogin(std::unique_ptr<LoginCommand>&& reply) {
    if (state != AWAIT_LOGIN_RESULT)
        return;
    // An INF for another session is ignored and the wait goes on, whereas ERR ends the login
    // whatever session it carries.
    if (reply->mode == Mode::INF && reply->sessionId == sessionId) {
        qDebug() << "Got Login for user:" << static_cast<unsigned>(reply->user);
        state = COMPLETE;
    } else if (reply->mode == Mode::ERR) {
        qDebug() << "Received err login response";
        state = ERROR;
    }
}

void UserLoginAgent::handleUserLogout(std::unique_ptr<UserLogoutCommand>&& reply) {
    if (state != AWAIT_LOGOUT_RESULT)
        return;
    if (reply->mode == Mode::INF) {
        qDebug() << "Got Logout for user:" << to_cstr(logoutUser);
        state = COMPLETE;
    } else if (reply->mode == Mode::ERR) {
        qDebug() << "Received err login response";
        state = ERROR;
    }
}

} // namespace fwup
