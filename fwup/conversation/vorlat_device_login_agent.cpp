/*
 * Drives a login as a small state machine inside one blocking call. Starting looks up the password
 * and moves to ISSUE_LOGIN or straight to ERROR; the connection is then pumped while polling
 * issues the handshake and waits for its outcome. The handshake's callback only stores that
 * outcome, and a later poll turns it into a state change, so the transitions after the start all
 * happen while polling.
 */
#include "fwup/conversation/vorlat_device_login_agent.h"

#include "cvsw/vorlat/control_centre.h"
#include "fwup/connection/vorlat_connection.h"
#include "fwup/conversation/blocking_conversation.h"
#include "fwup/conversation/vorlat_password_generator.h"
#include "fwup/worker/state_names.h"

#include <QDebug>
#include <algorithm>

namespace fwup {

char const* to_cstr(VorlatDeviceLoginAgent::StateId state) {
    static constexpr char const* NAMES[] = {"IDLE", "ISSUE_LOGIN", "WAIT_FOR_LOGIN", "COMPLETE", "ERROR"};
    return state_name(NAMES, state);
}

VorlatDeviceLoginAgent::VorlatDeviceLoginAgent(qint64 attemptWindowMs, UserLoginTiming handshakeTiming)
    : controlCentre(std::make_shared<cvsw::vorlat::ControlCentre>())
    , agent(*controlCentre, handshakeTiming)
    , attemptWindowMs(attemptWindowMs) {}

bool VorlatDeviceLoginAgent::login(VorlatConnection& connection, cvsw::vorlat::ProductTypeId const& type) {
    if (isRunning()) {
        qDebug() << "Attempt to start while busy";
        return false;
    }
    productType = type;
    start();
    if (isRunning()) {
        pump_connection_while(
            connection, controlCentre, [this] { return isRunning(); }, [this] { poll(); });
    }
    // Done only here because each restart hands the same password to the handshake again. The
    // zeros replace the bytes but leave the length.
    forgetPassword();
    return hasCompletedSuccessfully();
}

void VorlatDeviceLoginAgent::start() {
    attemptCount = 0;
    result.reset();
    password.clear();
    if (get_operator_password_for_product(productType, password, std::nullopt)) {
        state = ISSUE_LOGIN;
        return;
    }
    // An empty password would only earn a refusal from the unit, five times over.
    qWarning() << "No operator password for product type" << cvsw::vorlat::to_cstr(productType);
    state = ERROR;
}

void VorlatDeviceLoginAgent::poll() {
    switch (state) {
    case ISSUE_LOGIN:
        // Timed from before the handshake starts: with a window of 500 ms, 500 still waits and 501
        // restarts.
        waitTimer.restart();
        agent.password = password;
        agent.onFinished = [this](bool ok) {
            handleUserLogin(ok);
        };
        agent.start(UserLoginAgent::ISSUE_GET_USER_STATUS);
        transitionToState(WAIT_FOR_LOGIN);
        break;
    // While no result is in, the optional equals neither true nor false, so below the restart
    // limit a poll changes nothing until the window runs out.
    case WAIT_FOR_LOGIN:
        if (attemptCount >= MAX_RESTARTS) {
            qWarning() << "Login retry exceeded, giving up";
            transitionToState(ERROR);
        } else if (waitTimer.elapsed() > attemptWindowMs) {
            // A result still to come is taken at the first poll of the next wait.
            restart();
        } else if (result == true) {
            transitionToState(COMPLETE);
        } else if (result == false) {
            // Left in place, this failure would be read again in the next wait and use up another
            // restart.
            result.reset();
            restart();
        }
        break;
    default:
        break;
    }
}

void VorlatDeviceLoginAgent::restart() {
    ++attemptCount;
    transitionToState(ISSUE_LOGIN);
}

void VorlatDeviceLoginAgent::transitionToState(StateId next) {
    log_transition(to_cstr(state), to_cstr(next));
    state = next;
}

void VorlatDeviceLoginAgent::handleUserLogin(bool ok) {
    result = ok;
    if (!ok)
        qDebug() << "Login failed";
}

void VorlatDeviceLoginAgent::forgetPassword() {
    std::fill(password.begin(), password.end(), 0);
}

} // namespace fwup
