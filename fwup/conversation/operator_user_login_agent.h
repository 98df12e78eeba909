#pragma once

#include "cvsw/vorlat/control/product_type_id.h"
#include "fwup/conversation/user_login_agent.h"

#include <functional>

namespace fwup {

// Logs the OPERATOR user in or out on a unit: finds the password for the product through the registered
// generators and reports the handshake's end through exactly one of two callbacks, from the agent's poll.
class OperatorUserLoginAgent {
public:
    using Callback = std::function<void()>;

    explicit OperatorUserLoginAgent(cvsw::vorlat::ControlCentre& controlCentre, UserLoginTiming timing = {});

    // Throws std::invalid_argument for an empty callback. Without a password for the product, onFailure
    // runs at once and nothing is sent.
    void start(cvsw::vorlat::ProductTypeId productType, unsigned char productModel, Callback const& onSuccess,
               Callback const& onFailure);
    // For a unit whose product model cannot be read, as in the bootloader.
    void start(cvsw::vorlat::ProductTypeId productType, Callback const& onSuccess, Callback const& onFailure);
    void startLogout(Callback const& onSuccess, Callback const& onFailure);

private:
    void startLogin(cvsw::vorlat::ProductTypeId productType, std::optional<unsigned char> productModel,
                    Callback const& onSuccess, Callback const& onFailure);
    void setCompletion(Callback const& onSuccess, Callback const& onFailure);

    UserLoginAgent agent;
};

} // namespace fwup
