#pragma once

#include "cvsw/vorlat/control/product_type_id.h"
#include "fwup/conversation/user_login_agent.h"

#include <QElapsedTimer>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace fwup {

class VorlatConnection;

// Logs the OPERATOR user in with one blocking call on an open connection: runs the login handshake with
// the password the registered generators give for the product type, restarts it when it fails or takes
// longer than the attempt window, and gives up after MAX_RESTARTS restarts.
class VorlatDeviceLoginAgent {
public:
    enum StateId : std::int32_t {
        IDLE = 0,
        ISSUE_LOGIN = 1,
        WAIT_FOR_LOGIN = 2,
        COMPLETE = 3,
        ERROR = 4,
    };

    static constexpr qint64 ATTEMPT_WINDOW_MS = 500;
    static constexpr int MAX_RESTARTS = 4;

    explicit VorlatDeviceLoginAgent(qint64 attemptWindowMs = ATTEMPT_WINDOW_MS,
                                    UserLoginTiming handshakeTiming = {});

    // True when the OPERATOR user is logged in. Fails at once, sending nothing, when no generator has a
    // password for the product type. Runs the event loop meanwhile.
    bool login(VorlatConnection& connection, cvsw::vorlat::ProductTypeId const& productType);

    // Looks the password up; without one the agent is in ERROR, otherwise ready to issue the login.
    void start();
    void poll();

    bool hasCompletedSuccessfully() const { return state == COMPLETE; }
    bool isRunning() const { return state == ISSUE_LOGIN || state == WAIT_FOR_LOGIN; }
    // What the agent still holds of the password: all zeros once a login has ended.
    std::vector<unsigned char> const& passwordCopy() const { return password; }

private:
    void transitionToState(StateId next);
    void handleUserLogin(bool ok);
    void restart();
    void forgetPassword();

    std::shared_ptr<cvsw::vorlat::ControlCentre> controlCentre;
    StateId state = IDLE;
    UserLoginAgent agent;
    std::optional<bool> result;
    cvsw::vorlat::ProductTypeId productType = 0;
    // Kept intact for every attempt of a login and overwritten with zeros when the login ends.
    std::vector<unsigned char> password;
    int attemptCount = 0;
    QElapsedTimer waitTimer;
    qint64 attemptWindowMs;
};

char const* to_cstr(VorlatDeviceLoginAgent::StateId state);

} // namespace fwup
